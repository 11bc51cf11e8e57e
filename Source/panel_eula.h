#pragma once

#include "ClickableArea.h"
#include "CloseMark.h"
#include "TextPanel.h"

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
        eulaEditor = TextPanel::makeTextArea (*this, agreement, "License agreement");
        closeButton = makeTransparentButton (*this, *this, "X", "Close", "Close the license agreement");
    }

    ~panel_eula() override = default;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colorDark1);
        TextPanel::drawTitle (g, "LICENSE AGREEMENT", scale);
        drawCloseMark (g, *closeButton, scale);
    }

    void paintOverChildren (juce::Graphics& g) override { drawFocusMarkOnFocused (g, focusOrder(), focusMarkVisible, scale); }

    void resized() override
    {
        eulaEditor->setBounds (TextPanel::textAreaBounds (scale));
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
    std::unique_ptr<juce::TextEditor> eulaEditor;
    std::unique_ptr<juce::TextButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_eula)
};
