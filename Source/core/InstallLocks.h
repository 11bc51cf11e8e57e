#pragma once

#include "FileOps.h"

#include <atomic>
#include <functional>
#include <vector>

// Runs on one install folder take turns: a run holds a lock for each install folder
// it works in. The locks are files in a folder of this user's own, one per install
// folder (keyed by its real path), so a folder shared with other users can be
// locked by no one else, and nothing lies where a plug-in host looks.
namespace InstallLocks
{
// How long a run waits for another run working in the same install folder.
constexpr int defaultTimeoutMs = 60000;

// $XDG_RUNTIME_DIR/om_installer when that is a folder of this user's that no one
// else may enter, else "locks" in the state folder (beside the install log).
juce::File folderFor (const juce::File& home);

// The lock file of an install folder in a lock folder.
juce::File fileFor (const juce::File& installFolder, const juce::File& lockFolder);

// How a run waits for the locks it needs.
struct Waiting
{
    juce::File lockFolder = folderFor (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    int timeoutMs = defaultTimeoutMs;

    // Told once, with the install folder, when another run holds one of the locks.
    std::function<void (const juce::File&)> onWait;

    // Once true, a wait ends at once (nothing has been changed yet).
    const std::atomic<bool>* stop = nullptr;
};

// The locks of some install folders, taken together and held for its lifetime.
class Held
{
public:
    Held (std::vector<juce::File> installFolders, const Waiting& waiting);
    ~Held();

    // Failed when a lock could not be taken: another run held it too long, the wait
    // was stopped, or the lock file could not be made.
    FileOps::Result result;

private:
    std::vector<int> descriptors;
    JUCE_DECLARE_NON_COPYABLE (Held)
};
} // namespace InstallLocks
