#pragma once

#include "core/Settings.h"

#include <optional>
#include <vector>

// Where a pass works, and where its log and locks go: the per-user folders of the
// shared settings file (the window's), the system-wide folders every account's
// hosts scan, either of them under a staging root (a package being built), and a
// folder given for one format.
namespace Layout
{
struct Choice
{
    bool system = false;
    juce::File root;                                             // none: the real file system
    std::array<std::optional<juce::String>, numFormats> folders; // a folder given for a format
    bool readOnly = false;                                       // nothing may be written, the settings file included
};

struct Places
{
    Settings::Locations settings;        // the install folders and why a format has none
    juce::File home;                     // written "~" when shown; none for the system-wide layout
    juce::File log;                      // none under a root: nothing is written outside it
    std::vector<juce::File> lockFolders; // none under a root, which is locked itself
    juce::File madeWithin;               // where an install folder's missing parents may be made
};

// The folders hosts scan for every account's plug-ins. CLAP's is not under
// /usr/local: CLAP hosts scan no system folder there.
Settings::InstallFolders systemInstallFolders();

// A path of the layout as it lies under a staging root.
juce::File underRoot (const juce::File& root, const juce::File& path);

// The places of a choice. The per-user layout on the real file system is the
// window's (it reads the settings file, and writes it when missing unless the
// choice is read-only); under a root
// it is the default folders of the home folder there, and nothing is read or
// written outside the root. A folder given for a format is refused as a setting's
// value is (the reason in settings.problems, and no folder).
Places placesFor (const Choice& choice, const juce::File& home);
} // namespace Layout
