#pragma once

#include "core/Sandboxes.h"

#include <functional>
#include <vector>

// What the command line tells of the hosts that run in a sandbox: which of the
// installed bundles each sees, and what would let it see the others.
namespace SandboxedHosts
{
struct Installed
{
    int format;
    juce::File bundle, installFolder;
};

using Shown = std::function<juce::String (const juce::File&)>;

struct Told
{
    juce::StringArray lines; // for a person
    juce::var hosts;         // the same as data: one object for each host
    juce::StringArray passedOver;
};

// status: every host found (for this user and for the system, or for the system only
// when systemWide) and what it sees of each installed bundle.
Told status (const std::vector<Installed>& installed, bool systemWide, const juce::File& home, const Shown& shown);

// After an install for every account: a line for each bundle a host installed for
// every account will not see, with what to do. Reads no account's home.
juce::StringArray unseenAfterSystemInstall (const std::vector<Installed>& installed, const Shown& shown);
} // namespace SandboxedHosts
