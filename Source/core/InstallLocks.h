#pragma once

#include "core/FileDescriptor.h"
#include "core/FileOps.h"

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

// Every place a run of this user's takes its locks: "om_installer" in the runtime
// folder ($XDG_RUNTIME_DIR, and /run/user/<user id>) where that is a folder of this
// user's that no one else may enter, and "locks" in the state folder, both the one
// the environment names (beside the install log) and the account's own. A run
// takes its locks in every one of them it can use, so two runs of one user meet in
// at least one whatever their environment (a desktop, a terminal without a session,
// cron, sudo -u).
std::vector<juce::File> foldersFor (const juce::File& home);

// The lock file of an install folder in a lock folder.
juce::File fileFor (const juce::File& installFolder, const juce::File& lockFolder);

// How a run waits for the locks it needs.
struct Waiting
{
    // None: the caller holds a lock of its own that covers every folder (HeldFolder).
    // A pass takes its request's; made without them, a Waiting touches no file.
    std::vector<juce::File> lockFolders;
    int timeoutMs = defaultTimeoutMs;

    // Told once, with the install folder, when another run holds one of the locks.
    std::function<void (const juce::File&)> onWait;

    // Once true, a wait ends at once (nothing has been changed yet).
    const std::atomic<bool>* stop = nullptr;
};

// The lock folders of the user whose home folder the framework names: how the
// entry points without a request (a single bundle's install, a bare pass) wait.
Waiting usualWaiting();

// The locks of some install folders, taken together and held for its lifetime.
class Held
{
public:
    Held (std::vector<juce::File> installFolders, const Waiting& waiting);

    // Failed when a lock could not be taken: another run held it too long, the wait
    // was stopped, or no lock folder could hold its lock file.
    FileOps::Result result;

private:
    std::vector<FileDescriptor> descriptors;
    JUCE_DECLARE_NON_COPYABLE (Held)
};

// A lock on a folder itself (on the open folder, which it creates when missing),
// waited for as Held waits: for a staging root of a package, which only its owner's
// runs use and where no lock file may be left.
class HeldFolder
{
public:
    HeldFolder (const juce::File& folder, const Waiting& waiting);

    FileOps::Result result;

private:
    FileDescriptor fd;
    JUCE_DECLARE_NON_COPYABLE (HeldFolder)
};
} // namespace InstallLocks
