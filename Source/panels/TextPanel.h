#pragma once

#include "look/Palette.h"
#include "panels/OverlayPanel.h"

// A panel that shows a text, laid over the whole page (the licence agreement, the
// details of a failure): a title at the top left, the text in a scrolling,
// word-wrapped area below it that merges with the panel, and a close mark.
class TextPanel : public OverlayPanel
{
public:
    TextPanel (const juce::String& title, const juce::String& text, const juce::String& areaTitle, const juce::String& closeHelp)
        : panelTitle (title)
    {
        textArea = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
        addAndMakeVisible (*textArea);
        textArea->setMultiLine (true, true);
        textArea->setText (text, true);
        textArea->applyColourToAllText (colorLight2, true);
        textArea->setColour (juce::TextEditor::outlineColourId, colorDark1);
        textArea->setColour (juce::TextEditor::focusedOutlineColourId, colorDark1);
        textArea->moveCaretToTop (false);
        textArea->setEscapeAndReturnKeysConsumed (false); // Escape closes the panel
        textArea->setTitle (areaTitle);
        addCloseButton (closeHelp);
    }

    ~TextPanel() override = default;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colorDark1);
        g.setColour (colorLight1);
        g.setFont (titleHeight * scale);
        g.drawSingleLineText (panelTitle, (int) (titleX * scale), (int) (titleBaseline * scale));
        paintCloseMark (g);
    }

    void resized() override
    {
        OverlayPanel::resized();
        textArea->setBounds ((textAreaBounds * scale).toNearestInt());
    }

    std::vector<juce::Component*> focusOrder() const override { return { textArea.get(), closeButton.get() }; }

    juce::String getText() const { return textArea->getText(); }

protected:
    std::unique_ptr<juce::TextEditor> textArea;

private:
    // In units of scale.
    static constexpr float titleX = 4.0f, titleBaseline = 6.0f, titleHeight = 4.0f;
    static inline const juce::Rectangle<float> textAreaBounds { 4.0f, 12.0f, 92.0f, 80.0f };

    juce::String panelTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextPanel)
};
