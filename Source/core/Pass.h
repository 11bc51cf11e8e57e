#pragma once

#include "core/InstallLog.h"
#include "core/Layout.h"
#include "core/Plan.h"

#include <functional>

// One install or uninstall pass as both programs run it: the selected formats
// processed with the installer's safety steps, a format without an install folder
// failing with the reason its setting was refused, then the pass in the install log.
namespace Pass
{
struct Request
{
    std::array<bool, numFormats> selected {};
    bool uninstallMode = false;
    Settings::InstallFolders installFolders;
    std::array<juce::String, numFormats> folderProblems; // why a format has no install folder
    juce::String productName;
    Installer::Archives archives;
    juce::File log;                        // none: the pass is not logged
    std::vector<juce::File> lockFolders;   // none: the caller holds a lock that covers the folders
    juce::File madeWithin;                 // where an install folder's missing parents may be made (none: anywhere)
    juce::File home;                       // written "~" in the log, as the window shows paths (none: in full)
    std::optional<Plan::Policy> policy {}; // none: every install replaces what is there
};

// The request for a pass over the selected formats in a layout's places: their
// install folders (and why one has none), log, locks, home and where folders may be
// made, with the carried archives. Every request of both programs is made here.
Request requestFor (const Layout::Places& places, const std::array<bool, numFormats>& selected, bool uninstallMode);

// Runs the pass on this thread and unselects its formats. formatDone, when given,
// hears each format as it finishes, on the thread that processed it.
Installer::PassOutcome run (Request& request, InstallLocks::Waiting waiting, const Installer::FormatDone& formatDone = {});

// What run would do, without writing anything or taking a lock: each selected
// format's action under the request's policy (or the usual one), its result
// failed where it has no install folder.
Installer::PassOutcome plan (const Request& request);

// Adds the pass to the request's install log; a request without one logs nothing.
FileOps::Result log (const Request& request, const Installer::PassOutcome& outcome);
} // namespace Pass
