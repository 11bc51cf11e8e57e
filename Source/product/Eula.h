#pragma once

#include <juce_core/juce_core.h>

// The licence agreement the installer shows (the window's panel, the command line's
// "licence"): plain ASCII, paragraphs separated by an empty line.
extern const juce::String om_eula;
