#pragma once

#include <juce_graphics/juce_graphics.h>

// The ten colours of the installer, made once at start-up and never changed.
inline const juce::Colour colorDark1 = juce::Colour::fromString ("ff111111");      // backgrounds, text on format tiles
inline const juce::Colour colorDark2 = juce::Colour::fromString ("ff171717");      // icon ink, text on the pressed SELECT ALL tile
inline const juce::Colour colorLight1 = juce::Colour::fromString ("fff5f5f5");     // bright text and outlines
inline const juce::Colour colorLight2 = juce::Colour::fromString ("ffaaa6a6");     // the grey of text, rules and idle tiles
inline const juce::Colour colorHighlight1 = juce::Colour::fromString ("ff86cf7a"); // green of pressed tiles
inline const juce::Colour colorHighlight2 = juce::Colour::fromString ("ff0094d8"); // blue of the top band and of installed formats
inline const juce::Colour colorHighlight3 = juce::Colour::fromString ("ffd3c55f"); // yellow selection outline
// The shadows belong to the maker's palette, which its other installers share; this
// page draws none of them.
inline const juce::Colour shadow1 = juce::Colour::fromString ("ff393e44");
inline const juce::Colour shadow2 = juce::Colour::fromString ("ff101316");
inline const juce::Colour shadow3 = juce::Colour::fromString ("ff21272c");
