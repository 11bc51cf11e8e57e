#pragma once

#include "core/Inspect.h"

#include <optional>

// What an install does with a bundle that is already there, decided by reading it
// first: nothing when it is the carried bundle as carried, nothing when it is a
// newer version (unless a downgrade is asked for), otherwise an update, a repair or
// a replacement. A run that only asks what it would do reads the same way.
namespace Plan
{
struct Policy
{
    juce::String carriedVersion = OM_PLUGIN_VERSION;
    // The umask every install in these folders runs under (a system-wide install's
    // 022): none where each run has its own, and any run's permissions are as installed.
    std::optional<mode_t> umask;
    bool reinstall = false;      // replace a bundle that is as carried
    bool allowDowngrade = false; // replace a newer version
};

// Dotted numbers compared number by number ("1.0.10" is after "1.0.9"; "1.0" and
// "1.0.0" are equal): below, at or above zero. None when either is not dotted numbers.
std::optional<int> compareVersions (const juce::String& a, const juce::String& b);

// Sets the action for the format's bundle (and the version found there), reading
// only; nothing is opened that could hang or lead out of the bundle. A comparison
// the caller has made already is used instead of reading the bundle again.
void decide (Installer::FormatOutcome& format, const Installer::Archive& archive, const Policy& policy, bool uninstallMode,
             const Inspect::Comparison* compared = nullptr);

// Whether the action changes what is installed.
bool changes (Installer::Action action);

// The action's name in a plan and in the JSON document: "install", "update", "repair",
// "replace", "reinstall", "downgrade", "unchanged", "keep", "remove", "absent".
juce::String nameOf (Installer::Action action);
} // namespace Plan
