#pragma once

#include "look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The circled "X" that the licence and support panels draw under their
// transparent close button; brighter while the pointer is over it.
inline void drawCloseMark (juce::Graphics& g, const juce::Button& closeButton, float scale)
{
    const auto area = closeButton.getBounds().toFloat().reduced (2.0f * scale);

    g.setColour (closeButton.isMouseOver() ? colorLight2 : colorLight2.withAlpha (0.5f));
    g.drawEllipse (area, 0.25f * scale);
    g.setFont (3.0f * scale);
    g.drawText ("X", area, juce::Justification::centred, true);
}

// The overlay panels' close button sits at the same place on every panel.
inline juce::Rectangle<int> closeButtonBounds (float scale)
{
    return (juce::Rectangle<float> (88.0f, 1.5f, 8.0f, 8.0f) * scale).toNearestInt();
}
