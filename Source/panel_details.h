#pragma once

#include "ClickableArea.h"
#include "CloseMark.h"
#include "TextPanel.h"

// What went wrong, in full, laid over the whole page like the licence agreement:
// every format of the last pass with its outcome, full path, cause and remedy,
// where the install log is, and the settings file's trouble. The text can be
// selected and copied, not changed. Closing takes the panel off the page; its
// owner keeps it.
class panel_details
    : public juce::Component
    , public juce::Button::Listener
{
public:
    float scale = 9.0f;
    bool focusMarkVisible = false;

    explicit panel_details (const juce::String& story)
    {
        detailsEditor = TextPanel::makeTextArea (*this, story, "Details");
        detailsEditor->setReadOnly (true);
        closeButton = makeTransparentButton (*this, *this, "X", "Close", "Close the details");
    }

    ~panel_details() override = default;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colorDark1);
        TextPanel::drawTitle (g, "DETAILS", scale);
        drawCloseMark (g, *closeButton, scale);
    }

    void paintOverChildren (juce::Graphics& g) override { drawFocusMarkOnFocused (g, focusOrder(), focusMarkVisible, scale); }

    void resized() override
    {
        detailsEditor->setBounds (TextPanel::textAreaBounds (scale));
        closeButton->setBounds (closeButtonBounds (scale));
    }

    void buttonClicked (juce::Button*) override
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    }

    // The controls Tab moves through while the panel is open; the first takes the focus.
    std::vector<juce::Component*> focusOrder() const { return { detailsEditor.get(), closeButton.get() }; }

    void takeFocus (bool markVisible)
    {
        focusMarkVisible = markVisible;
        detailsEditor->grabKeyboardFocus();
    }

    juce::String getText() const { return detailsEditor->getText(); }

private:
    std::unique_ptr<juce::TextEditor> detailsEditor;
    std::unique_ptr<juce::TextButton> closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_details)
};
