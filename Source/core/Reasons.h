#pragma once

#include <juce_core/juce_core.h>

// What the window says about a pass, in words a person can act on.
namespace Reasons
{
// A path as the window shows it: the home folder written "~".
juce::String shownPath (const juce::File& path, const juce::File& home);

// The help line while a pass waits for another installer working in a folder.
juce::String waitingFor (const juce::File& installFolder, const juce::File& home);
} // namespace Reasons
