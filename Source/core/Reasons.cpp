#include "Reasons.h"

namespace Reasons
{
juce::String shownPath (const juce::File& path, const juce::File& home)
{
    if (path == home)
        return "~";

    return path.isAChildOf (home) ? "~/" + path.getRelativePathFrom (home) : path.getFullPathName();
}

juce::String waitingFor (const juce::File& installFolder, const juce::File& home)
{
    return "Waiting for another installer to finish in " + shownPath (installFolder, home);
}
} // namespace Reasons
