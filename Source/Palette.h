/*
 * Gives the drawing code one shared set of named colours, each parsed from eight hex digits: alpha
 * first, then red, green and blue, with ff meaning opaque. They are built during static
 * initialisation, so another file's static objects must not rely on them being ready.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The ten colours of the installer, made once at start-up and never changed.
inline const juce::Colour colorDark1 = juce::Colour::fromString ("ff111111");
inline const juce::Colour colorDark2 = juce::Colour::fromString ("ff171717");
inline const juce::Colour colorLight1 = juce::Colour::fromString ("fff5f5f5");
inline const juce::Colour colorLight2 = juce::Colour::fromString ("ffaaa6a6");
inline const juce::Colour colorHighlight1 = juce::Colour::fromString ("ff86cf7a");
inline const juce::Colour colorHighlight2 = juce::Colour::fromString ("ff0094d8");
inline const juce::Colour colorHighlight3 = juce::Colour::fromString ("ffd3c55f");
inline const juce::Colour shadow1 = juce::Colour::fromString ("ff393e44");
inline const juce::Colour shadow2 = juce::Colour::fromString ("ff101316");
inline const juce::Colour shadow3 = juce::Colour::fromString ("ff21272c");
