#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A clickable area: an invisible button that only catches the pointer. Its owner
// draws what the user sees under it and tells its buttons apart by name.
inline std::unique_ptr<juce::TextButton> makeTransparentButton (juce::Component& owner, juce::Button::Listener& listener,
                                                                const juce::String& name)
{
    auto button = std::make_unique<juce::TextButton>();
    owner.addAndMakeVisible (*button);
    button->setName (name);
    button->setAlpha (0.0f);
    button->addListener (&listener);
    return button;
}
