#pragma once

#include "ClickableArea.h"
#include "CloseMark.h"

// The licence agreement shown by the EULA panel: plain ASCII, paragraphs
// separated by an empty line.
extern const juce::String om_eula;

// The licence agreement laid over the whole page, in a scrolling text area, with
// a close mark. Closing takes the panel off the page; its owner keeps it.
class panel_eula
    : public juce::Component
    , public juce::Button::Listener
{
public:
    float scale = 9.0f;
    bool focusMarkVisible = false;

    explicit panel_eula (juce::String agreement)
    {
        eulaEditor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
        addAndMakeVisible (*eulaEditor);
        eulaEditor->setMultiLine (true, true);
        eulaEditor->setText (agreement, true);
        eulaEditor->applyColourToAllText (colorLight2, true);
        eulaEditor->setColour (juce::TextEditor::outlineColourId, colorDark1);
        eulaEditor->setColour (juce::TextEditor::focusedOutlineColourId, colorDark1);
        eulaEditor->moveCaretToTop (false);
        eulaEditor->setEscapeAndReturnKeysConsumed (false); // Escape closes the panel
        eulaEditor->setTitle ("License agreement");

        closeButton = makeTransparentButton (*this, *this, "X", "Close", "Close the license agreement");
    }

    ~panel_eula() override = default;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colorDark1);
        g.setColour (colorLight1);
        g.setFont (titleHeight * scale);
        g.drawSingleLineText ("LICENSE AGREEMENT", (int) (titleX * scale), (int) (titleBaseline * scale));
        drawCloseMark (g, *closeButton, scale);
    }

    void paintOverChildren (juce::Graphics& g) override { drawFocusMarkOnFocused (g, focusOrder(), focusMarkVisible, scale); }

    void resized() override
    {
        eulaEditor->setBounds ((editorArea * scale).toNearestInt());
        closeButton->setBounds (closeButtonBounds (scale));
    }

    void buttonClicked (juce::Button*) override
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }

    // The controls Tab moves through while the panel is open; the first takes the focus.
    std::vector<juce::Component*> focusOrder() const { return { eulaEditor.get(), closeButton.get() }; }

    void takeFocus (bool markVisible)
    {
        focusMarkVisible = markVisible;
        eulaEditor->grabKeyboardFocus();
    }

private:
    // In units of scale.
    static constexpr float titleX = 4.0f, titleBaseline = 6.0f, titleHeight = 4.0f;
    static inline const juce::Rectangle<float> editorArea { 4.0f, 12.0f, 92.0f, 80.0f };

    std::unique_ptr<juce::TextEditor> eulaEditor;
    std::unique_ptr<juce::TextButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_eula)
};
