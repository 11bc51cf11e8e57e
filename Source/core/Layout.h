#pragma once

#include "core/Settings.h"

#include <optional>
#include <vector>

// Where a pass works, and where its log and locks go: the per-user folders of the
// shared settings file (the window's), the system-wide folders every account's
// hosts scan, a distribution's folders under a prefix (DIR/lib/vst3...), either of
// the last two under a staging root (a package being built), and a folder given
// for one format.
namespace Layout
{
struct Choice
{
    bool system = false;
    juce::File prefix;                                           // none: the system-wide or per-user folders
    juce::File root;                                             // none: the real file system
    std::array<std::optional<juce::String>, numFormats> folders; // a folder given for a format
    bool readOnly = false;                                       // nothing may be written, the settings file included
};

struct Places
{
    Settings::Locations settings;        // the install folders and why a format has none
    juce::File home;                     // written "~" when shown; none for the system-wide layout
    juce::File log;                      // none under a root: nothing is written outside it
    std::vector<juce::File> lockFolders; // none under a root or a prefix of one's own, which is locked itself
    juce::File lockedItself;             // that root or prefix, or none
    juce::File madeWithin;               // where an install folder's missing parents may be made
};

// The folders hosts scan for every account's plug-ins. CLAP's is not under
// /usr/local: CLAP hosts scan no system folder there.
Settings::InstallFolders systemInstallFolders();

// The folders of a distribution's packages under a prefix: DIR/lib/vst3, DIR/lib/clap,
// DIR/lib/lv2 (with /usr, where the distributions' own hosts look first).
Settings::InstallFolders prefixFolders (const juce::File& prefix);

// A path of the layout as it lies under a staging root.
juce::File underRoot (const juce::File& root, const juce::File& path);

// The places of a choice. The per-user layout is the window's (it reads the
// settings file, and writes it when missing unless the choice is read-only). The
// system-wide layout keeps root's log and locks; a prefix without it, or a staging
// root, is locked itself, and nothing is read or written outside it. A staging
// root takes the system-wide layout or a prefix: a person's folders under it
// would make a package for no one. A folder given for a format is refused as a
// setting's value is (the reason in settings.problems, and no folder).
Places placesFor (const Choice& choice, const juce::File& home);
} // namespace Layout
