#pragma once

#include "look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A clickable area: an invisible button that only catches the pointer. Its owner
// draws what the user sees under it and tells its buttons apart by name.
inline std::unique_ptr<juce::TextButton> makeTransparentButton (juce::Component& owner, juce::Button::Listener& listener,
                                                                const juce::String& name, const juce::String& title = {},
                                                                const juce::String& description = {})
{
    auto button = std::make_unique<juce::TextButton>();
    owner.addAndMakeVisible (*button);
    button->setName (name);
    button->setTitle (title);
    button->setDescription (description);
    button->setHelpText (description);
    button->setAlpha (0.0f);
    button->addListener (&listener);
    return button;
}

// The face an owner draws under a clickable area: green while pressed, brighter
// grey while the pointer is over it, dim grey otherwise.
inline juce::Colour faceColour (const juce::Button& button)
{
    if (button.isMouseButtonDown())
        return colorHighlight1;

    return colorLight2.withAlpha (button.isMouseOver() ? 0.75f : 0.5f);
}

// The keyboard's focus mark: a thin ring just inside a clickable area, in the bright
// text colour, unlike the yellow selection outline and the hover brightening.
inline void drawFocusMark (juce::Graphics& g, juce::Rectangle<float> area, float scale)
{
    constexpr float inset = 0.75f, corner = 0.75f, thickness = 0.25f; // units of scale
    g.setColour (colorLight1);
    g.drawRoundedRectangle (area.reduced (inset * scale), corner * scale, thickness * scale);
}

// Draws the focus mark on whichever of the controls has the keyboard focus, while
// the keyboard is in use.
inline void drawFocusMarkOnFocused (juce::Graphics& g, const std::vector<juce::Component*>& controls, bool markVisible, float scale)
{
    if (markVisible)
        for (auto* control : controls)
            if (control->hasKeyboardFocus (true))
                drawFocusMark (g, control->getBounds().toFloat(), scale);
}

// An SVG icon from the catalogue with its pure black turned into the dark ink;
// other colours in its artwork are kept.
inline std::unique_ptr<juce::Drawable> loadInkedIcon (const char* data, int size)
{
    auto icon = juce::Drawable::createFromImageData (data, (size_t) size);
    icon->replaceColour (juce::Colours::black, colorDark2);
    return icon;
}
