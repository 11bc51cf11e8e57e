#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the panels that show a text share (the licence agreement, the details of a
// failure): a title at the top left, and the text in a scrolling, word-wrapped area
// below it that merges with the panel.
namespace TextPanel
{
// In units of scale.
constexpr float titleX = 4.0f, titleBaseline = 6.0f, titleHeight = 4.0f;
inline const juce::Rectangle<float> textArea { 4.0f, 12.0f, 92.0f, 80.0f };

inline std::unique_ptr<juce::TextEditor> makeTextArea (juce::Component& panel, const juce::String& text, const juce::String& title)
{
    auto editor = std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0);
    panel.addAndMakeVisible (*editor);
    editor->setMultiLine (true, true);
    editor->setText (text, true);
    editor->applyColourToAllText (colorLight2, true);
    editor->setColour (juce::TextEditor::outlineColourId, colorDark1);
    editor->setColour (juce::TextEditor::focusedOutlineColourId, colorDark1);
    editor->moveCaretToTop (false);
    editor->setEscapeAndReturnKeysConsumed (false); // Escape closes the panel
    editor->setTitle (title);
    return editor;
}

inline void drawTitle (juce::Graphics& g, const juce::String& title, float scale)
{
    g.setColour (colorLight1);
    g.setFont (titleHeight * scale);
    g.drawSingleLineText (title, (int) (titleX * scale), (int) (titleBaseline * scale));
}

inline juce::Rectangle<int> textAreaBounds (float scale) { return (textArea * scale).toNearestInt(); }
} // namespace TextPanel
