#pragma once

#include "core/FileOps.h"
#include "core/InstallLocks.h"
#include "core/Settings.h"

#include <functional>
#include <vector>

// Installing and removing the plug-in's bundles. An install never leaves a
// half-written bundle at the bundle path: the archive is checked, unpacked into a
// hidden staging folder beside the bundle, verified, and swapped in with one rename.
// Runs on one install folder take turns (InstallLocks), so two copies of the
// installer never work in the same folder at once.
namespace Installer
{
struct Archive
{
    const void* data = nullptr;
    size_t size = 0;
};

using Archives = std::array<Archive, numFormats>;

// The three archives compiled into the program, in format order.
Archives embeddedArchives();

// One bundle's install and removal with their folder's locks, outside any pass:
// the entry points of the tests and the test driver (both programs run passes).
// Replaces whatever is at bundlePath with the archive's one top-level item, which
// must carry bundlePath's file name. On failure the old bundle is left as it was.
FileOps::Result installBundle (const juce::File& bundlePath, const Archive& archive,
                               const InstallLocks::Waiting& waiting = InstallLocks::usualWaiting());

// Removes the bundle without following symbolic links; succeeds when nothing is
// left of it, also when nothing was there.
FileOps::Result uninstallBundle (const juce::File& bundlePath, const InstallLocks::Waiting& waiting = InstallLocks::usualWaiting());

// What a pass does with a format's bundle. A pass that is not told to look first
// installs (or removes) whatever is there.
enum class Action
{
    install,   // nothing was there
    update,    // an older version was there
    repair,    // the carried version was there, with differences
    replace,   // a bundle whose version was not (or cannot be) compared was there
    reinstall, // the carried bundle, as carried, was there and is replaced all the same
    downgrade, // a newer version was there and is replaced, as asked
    unchanged, // the carried bundle was there as carried: nothing written
    keepNewer, // a newer version was there and is kept: nothing written
    remove,    // a bundle was there to remove
    absent     // nothing was there to remove
};

struct FormatOutcome
{
    int format;
    juce::File bundlePath;
    FileOps::Result result;
    Action action = Action::install;
    juce::String before {}; // the version that was there, when it was read
    size_t differences = 0;
};

struct PassOutcome
{
    std::vector<FormatOutcome> formats; // the processed formats, in format order

    // At least one format was processed and every processed format succeeded.
    bool succeeded() const;

    // The first processed format that failed, or null.
    const FormatOutcome* firstFailure() const;
};

// Refuses a format's install folder that lies inside another format's bundle (of
// the same install folders): that bundle would take this one with it whenever it is
// replaced or removed, whatever order the formats go in, there yet or not.
FileOps::Result checkOutsideOtherBundles (const FormatOutcome& format, const Settings::InstallFolders& installFolders,
                                          const juce::String& productName);

// Told of one processed format as soon as it is done, on the thread that did it.
using FormatDone = std::function<void (const FormatOutcome&)>;

// Looks at a format's bundle, with its folder's lock held, before anything is
// written, and sets its action; a pass writes nothing for "unchanged" or "keepNewer".
using Decide = std::function<void (FormatOutcome&)>;

// Clears the selection of every format a pass processed: the pass's own copy, and
// the page's when the pass ends.
void unselect (std::array<bool, numFormats>& selected, const PassOutcome& outcome);

// The INSTALL click: processes each selected format (installing, or removing in
// uninstall mode) and unselects it. Formats whose folders are apart are processed
// at the same time, each with the same safety steps; formats that share a folder,
// or whose folder lies inside another's folder or bundle, go one after the other
// in format order, and wait for other runs together. A missing install folder is
// made when its parent exists; missing parents are made only inside madeWithin
// (none: anywhere). decide, when given, chooses each format's action first.
PassOutcome runPass (std::array<bool, numFormats>& selected, bool uninstallMode, const Settings::InstallFolders& installFolders,
                     const juce::String& productName, const Archives& archives,
                     const InstallLocks::Waiting& waiting = InstallLocks::usualWaiting(), const FormatDone& formatDone = {},
                     const juce::File& madeWithin = {}, const Decide& decide = {});
} // namespace Installer
