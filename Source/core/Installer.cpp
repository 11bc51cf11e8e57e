#include "core/Installer.h"

#include "BinaryData.h"
#include "core/FileDescriptor.h"
#include "core/FileOps.h"
#include "core/Unpacker.h"
#include "core/Vst3Machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace Installer
{
namespace
{
    // Hidden, and without the bundle's extension, so no plug-in host takes a
    // staging folder (or a bundle inside it, one level further down) for a bundle.
    juce::String stagingPrefix (const juce::File& bundlePath)
    {
        return "." + bundlePath.getFileNameWithoutExtension() + ".staging-" + bundlePath.getFileExtension().substring (1) + "-";
    }

    // Inside a staging folder: the new bundle, the old bundle while it is moved aside
    // (put back by the next run if this one stops there), and a bundle being removed.
    const char* const payloadFolder = "payload";
    const char* const asideFolder = "old";
    const char* const removedFolder = "removed";

    // A folder of the kernel's (/proc, /sys): it looks like any other, but no file can be made in it.
    bool isKernelFolder (const juce::File& folder)
    {
        struct statfs info;
        return ::statfs (folder.getFullPathName().toRawUTF8(), &info) == 0
            && (info.f_type == PROC_SUPER_MAGIC || info.f_type == SYSFS_MAGIC || info.f_type == DEBUGFS_MAGIC);
    }

    // A new staging folder with a name no other run has, made by this run.
    FileOps::Result makeStagingFolder (const juce::File& bundlePath, juce::File& staging)
    {
        const auto folder = bundlePath.getParentDirectory();
        auto pattern = folder.getChildFile (stagingPrefix (bundlePath) + "XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
        {
            if (isKernelFolder (folder))
                return FileOps::Result::fail (
                    folder.getFullPathName() + " is a folder of the kernel (/proc or /sys), not one that can hold plug-ins", 0, folder);

            return FileOps::failure ("cannot create a staging folder in", folder, errno);
        }

        staging = juce::File (juce::String::fromUTF8 (pattern.c_str()));
        return FileOps::Result::ok();
    }

    // A staging folder in use is locked (flock on the open folder) while its run works
    // in it: clearing leftovers passes over one that is, so no run removes another's
    // live work, even a run that works without the install folder's lock.
    struct LiveMark
    {
        explicit LiveMark (const juce::File& folder)
            : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
            , held (fd.isOpen() && ::flock (fd.get(), LOCK_EX | LOCK_NB) == 0)
        {
        }

        const FileDescriptor fd;
        const bool held;
        JUCE_DECLARE_NON_COPYABLE (LiveMark)
    };

    // Every entry of the archive is in the staged bundle, as what it is: nothing
    // incomplete is ever swapped in.
    FileOps::Result checkWhole (const ZipArchive& zip, const juce::File& payload)
    {
        for (const auto& entry : zip.getEntries())
        {
            const auto path = payload.getChildFile (entry.name);
            struct stat info;

            if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0
                || (entry.isFolder ? ! S_ISDIR (info.st_mode) : ! S_ISREG (info.st_mode)))
                return FileOps::Result::fail ("the new bundle is incomplete: " + path.getFullPathName() + " is missing", ENOENT, path);
        }

        return FileOps::Result::ok();
    }

    bool moveTo (const juce::File& from, const juce::File& to)
    {
        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    // Staging folders of this user's earlier runs that stopped (no live run has one:
    // the caller holds the folder's lock). An old bundle that one moved aside is put
    // back only when that run stopped between its two moves: its new bundle is still
    // staged and nothing took the old one's place. An old copy whose run had moved its
    // new bundle in is stale and goes. A leftover whose old bundle cannot be put back
    // stays (it holds the only copy) and the failure says so; the next run tries again.
    FileOps::Result clearLeftovers (const juce::File& bundlePath)
    {
        auto result = FileOps::Result::ok();
        const auto leftovers =
            bundlePath.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, stagingPrefix (bundlePath) + "*");

        for (const auto& leftover : leftovers)
        {
            // Only a staging folder this user made may be used: a real folder (not a
            // link) of this user's. A folder others may write in can hold theirs.
            if (FileOps::checkOwnFolder (leftover).failed())
                continue;

            const LiveMark mark (leftover);

            if (! mark.held)
                continue; // another run's, at work

            const auto aside = leftover.getChildFile (asideFolder).getChildFile (bundlePath.getFileName());
            const auto staged = leftover.getChildFile (payloadFolder).getChildFile (bundlePath.getFileName());

            if (FileOps::existsNoFollow (aside) && FileOps::existsNoFollow (staged) && ! FileOps::existsNoFollow (bundlePath)
                && ! moveTo (aside, bundlePath))
            {
                result = FileOps::failure ("cannot put back the old bundle", bundlePath, errno)
                             .withMore ("; it is kept in " + aside.getFullPathName());
                continue;
            }

            if (const auto removed = FileOps::removeTree (leftover); removed.failed() && result.wasOk())
                result = removed;
        }

        return result;
    }

    // Puts the staged bundle at the bundle path with one rename: the path holds the
    // old bundle or the new one, never a mixture, whenever the process stops.
    // keepStaging is set when the staging folder holds the only copy of the old bundle.
    FileOps::Result swapIn (const juce::File& staged, const juce::File& bundlePath, const juce::File& staging, bool& keepStaging)
    {
        if (! FileOps::existsNoFollow (bundlePath))
            return moveTo (staged, bundlePath) ? FileOps::Result::ok()
                                               : FileOps::failure ("cannot move the new bundle to", bundlePath, errno);

        const auto from = staged.getFullPathName().toRawUTF8();
        const auto to = bundlePath.getFullPathName().toRawUTF8();

        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
            return FileOps::Result::ok();

        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return FileOps::failure ("cannot move the new bundle to", bundlePath, errno);

        // No exchange on this file system (NFS, SMB, some FUSE): the old bundle moves
        // into the staging folder first, where the next run puts it back should this
        // one stop before the new bundle is in place.
        const auto aside = staging.getChildFile (asideFolder);
        const auto old = aside.getChildFile (bundlePath.getFileName());

        if (! FileOps::makeFolder (aside) || ! moveTo (bundlePath, old))
            return FileOps::failure ("cannot move the old bundle away from", bundlePath, errno);

        if (moveTo (staged, bundlePath))
            return FileOps::Result::ok();

        const auto failed = FileOps::failure ("cannot move the new bundle to", bundlePath, errno);

        if (moveTo (old, bundlePath))
            return failed;

        keepStaging = true;
        return failed.withMore ("; the old bundle could not be put back either (" + juce::String (std::strerror (errno))
                                + "): it is kept in " + old.getFullPathName() + ", and the next run puts it back");
    }

    // An install, with the install folder's lock held.
    FileOps::Result install (const juce::File& bundlePath, const Archive& archive, Unpacker& unpacker, const juce::File& madeWithin)
    {
        if (bundlePath == juce::File())
            return FileOps::Result::fail ("no install folder");

        ZipArchive zip;
        FileOps::Result result = zip.open (archive.data, archive.size);

        if (result.wasOk())
            result = zip.checkLayout (bundlePath.getFileName());

        Vst3Machine::placeForHere (zip, bundlePath.getFileName());
        const auto folder = bundlePath.getParentDirectory();

        if (result.wasOk())
            result = FileOps::makeFoldersWithin (folder, madeWithin);

        if (result.failed())
            return result;

        // A remainder that cannot be removed stays hidden; it does not stop the install.
        const auto leftovers = clearLeftovers (bundlePath);

        juce::File staging;
        result = makeStagingFolder (bundlePath, staging);

        if (result.failed())
            return result;

        const LiveMark live (staging);
        const auto payload = staging.getChildFile (payloadFolder);
        const auto staged = payload.getChildFile (bundlePath.getFileName());
        result = FileOps::makeFolder (payload) ? unpacker.unpack (zip, payload) : FileOps::failure ("cannot create", payload, errno);
        bool keepStaging = false;

        if (result.wasOk())
            result = checkWhole (zip, payload);

        if (result.wasOk())
            result = swapIn (staged, bundlePath, staging, keepStaging);

        if (! keepStaging)
            FileOps::removeTree (staging);

        FileOps::syncFolder (folder);

        // An old bundle that could not be put back is part of the story of a failure.
        if (result.failed() && leftovers.failed() && ! FileOps::existsNoFollow (bundlePath))
            result = result.withMore ("; " + leftovers.getErrorMessage());

        // A failure names the file as the user knows it, not its place in the staging folder.
        return result.withPlaceRenamed (payload.getFullPathName() + "/", folder.getFullPathName() + "/");
    }

    // An uninstall, with the install folder's lock held.
    FileOps::Result uninstall (const juce::File& bundlePath)
    {
        if (bundlePath == juce::File())
            return FileOps::Result::fail ("no install folder");

        const auto folder = bundlePath.getParentDirectory();

        if (! folder.isDirectory())
            return FileOps::Result::ok();

        // What an earlier run could not remove is retried, and fails this run while it stays.
        auto result = clearLeftovers (bundlePath);

        if (! FileOps::existsNoFollow (bundlePath))
            return result;

        // Moved aside first, so the bundle disappears at once rather than file by file.
        juce::File staging;
        auto removed = makeStagingFolder (bundlePath, staging);
        const std::optional<LiveMark> live = removed.wasOk() ? std::make_optional<LiveMark> (staging) : std::nullopt;

        if (removed.wasOk())
        {
            const auto doomed = staging.getChildFile (removedFolder);

            if (FileOps::makeFolder (doomed) && moveTo (bundlePath, doomed.getChildFile (bundlePath.getFileName())))
                removed = FileOps::removeTree (staging);
            else
                removed = FileOps::failure ("cannot move away", bundlePath, errno);
        }

        // When it cannot be moved (a folder that may not change), what can go goes in
        // place, and the failure tells what remains.
        if (removed.failed() && FileOps::existsNoFollow (bundlePath))
        {
            if (staging != juce::File())
                FileOps::removeTree (staging);

            removed = FileOps::removeTree (bundlePath);

            if (removed.failed() && bundlePath.isDirectory() && bundlePath.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                removed = FileOps::Result::fail ("removed what was inside " + bundlePath.getFullPathName()
                                                     + ", but the empty folder itself remains: " + removed.getErrorMessage(),
                                                 removed.getError(), removed.getPath());
        }

        FileOps::syncFolder (folder);
        return result.failed() ? result : removed;
    }
} // namespace

Archives embeddedArchives()
{
    return { Archive { BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize },
             Archive { BinaryData::clap_zip, (size_t) BinaryData::clap_zipSize },
             Archive { BinaryData::lv2_zip, (size_t) BinaryData::lv2_zipSize } };
}

FileOps::Result installBundle (const juce::File& bundlePath, const Archive& archive, const InstallLocks::Waiting& waiting)
{
    Unpacker unpacker (Unpacker::workersForThisMachine());
    const InstallLocks::Held lock ({ bundlePath.getParentDirectory() }, waiting);
    return lock.result.failed() ? lock.result : install (bundlePath, archive, unpacker, {});
}

FileOps::Result uninstallBundle (const juce::File& bundlePath, const InstallLocks::Waiting& waiting)
{
    const InstallLocks::Held lock ({ bundlePath.getParentDirectory() }, waiting);
    return lock.result.failed() ? lock.result : uninstall (bundlePath);
}

FileOps::Result checkOutsideOtherBundles (const FormatOutcome& format, const Settings::InstallFolders& installFolders,
                                          const juce::String& productName)
{
    if (format.bundlePath == juce::File())
        return FileOps::Result::ok();

    const auto folder = format.bundlePath.getParentDirectory();
    const juce::File realFolder (FileOps::realPath (folder));

    for (int other = 0; other < numFormats; ++other)
    {
        const auto otherBundle = bundlePathFor (installFolders[(size_t) other], productName, other);

        if (other == format.format || otherBundle == juce::File())
            continue;

        const juce::File realBundle (FileOps::realPath (otherBundle));

        if (realFolder == realBundle || realFolder.isAChildOf (realBundle))
            return FileOps::Result::fail ("the " + format_names[format.format] + " folder " + folder.getFullPathName() + " lies inside the "
                                              + format_names[other] + " bundle " + otherBundle.getFullPathName()
                                              + ", which is replaced or removed whole: choose a folder outside it",
                                          EINVAL, folder);
    }

    return FileOps::Result::ok();
}

bool PassOutcome::succeeded() const { return ! formats.empty() && firstFailure() == nullptr; }

const FormatOutcome* PassOutcome::firstFailure() const
{
    const auto failed =
        std::find_if (formats.begin(), formats.end(), [] (const FormatOutcome& outcome) { return outcome.result.failed(); });
    return failed != formats.end() ? &*failed : nullptr;
}

namespace
{
    // Two install folders that must not be worked in at once: the same, or one inside
    // the other (where a swap of the outer folder's bundle would take the inner one along).
    bool overlap (const juce::File& a, const juce::File& b)
    {
        const juce::File realA (FileOps::realPath (a)), realB (FileOps::realPath (b));
        return realA == realB || realA.isAChildOf (realB) || realB.isAChildOf (realA);
    }

    using Group = std::vector<size_t>; // indexes into the pass's formats, in format order

    // The selected formats, each joined (with whatever joined before) to every group
    // whose folders overlap its own, so that overlapping folders are worked in by one
    // thread.
    std::vector<Group> groupSelected (const std::array<bool, numFormats>& selected, const Settings::InstallFolders& installFolders,
                                      const juce::String& productName, std::vector<FormatOutcome>& formats)
    {
        std::vector<Group> groups;

        for (int format = 0; format < numFormats; ++format)
        {
            if (! selected[(size_t) format])
                continue;

            const auto bundle = bundlePathFor (installFolders[(size_t) format], productName, format);
            Group group { formats.size() };
            formats.push_back ({ format, bundle, FileOps::Result::ok() });

            const auto overlapsThis = [&] (size_t i)
            {
                const auto& otherBundle = formats[i].bundlePath;
                return bundle != juce::File() && otherBundle != juce::File()
                    && overlap (otherBundle.getParentDirectory(), bundle.getParentDirectory());
            };

            for (auto other = groups.begin(); other != groups.end();)
            {
                if (std::any_of (other->begin(), other->end(), overlapsThis))
                {
                    group.insert (group.end(), other->begin(), other->end());
                    other = groups.erase (other);
                }
                else
                    ++other;
            }

            std::sort (group.begin(), group.end());
            groups.push_back (std::move (group));
        }

        return groups;
    }

    // Runs work (i) for each group, the first here and the others on threads of their
    // own. Where the system refuses another thread (a limit on processes), this one
    // does that group's work too.
    void runEach (size_t numGroups, const std::function<void (size_t)>& work)
    {
        std::vector<std::thread> workers;
        std::vector<size_t> here;

        for (size_t i = 0; i < numGroups; ++i)
        {
            if (i > 0)
            {
                try
                {
                    workers.emplace_back (work, i);
                    continue;
                }
                catch (const std::system_error&)
                {
                }
            }

            here.push_back (i);
        }

        for (const auto i : here)
            work (i);

        for (auto& worker : workers)
            worker.join();
    }
} // namespace

void unselect (std::array<bool, numFormats>& selected, const PassOutcome& outcome)
{
    for (const auto& format : outcome.formats)
        selected[(size_t) format.format] = false;
}

PassOutcome runPass (std::array<bool, numFormats>& selected, bool uninstallMode, const Settings::InstallFolders& installFolders,
                     const juce::String& productName, const Archives& archives, const InstallLocks::Waiting& waiting,
                     const FormatDone& formatDone, const juce::File& madeWithin, const Decide& decide)
{
    PassOutcome outcome;
    const auto groups = groupSelected (selected, installFolders, productName, outcome.formats);

    // One set of workers for every format's files.
    Unpacker unpacker (uninstallMode ? 0 : Unpacker::workersForThisMachine());

    // A group waits once for the locks of all its folders; if it cannot have them,
    // its formats fail together, untouched.
    runEach (groups.size(),
             [&] (size_t groupIndex)
             {
                 const auto& group = groups[groupIndex];
                 std::vector<juce::File> folders;

                 for (const auto index : group)
                     folders.push_back (outcome.formats[index].bundlePath.getParentDirectory());

                 const InstallLocks::Held lock (folders, waiting);

                 for (const auto index : group)
                 {
                     auto& format = outcome.formats[index];

                     if (! lock.result.failed() && format.bundlePath != juce::File())
                     {
                         if (decide)
                             decide (format);
                         else if (FileOps::existsNoFollow (format.bundlePath))
                             format.action = uninstallMode ? Action::remove : Action::replace;
                         else
                             format.action = uninstallMode ? Action::absent : Action::install;
                     }

                     if (lock.result.failed())
                         format.result = lock.result;
                     else if (const auto inside = checkOutsideOtherBundles (format, installFolders, productName); inside.failed())
                         format.result = inside;
                     else if (format.action == Action::unchanged || format.action == Action::keepNewer)
                     {
                         // The bundle stays as it is; only what a stopped run left beside it goes,
                         // as an install would clear it (a remainder stays hidden).
                         clearLeftovers (format.bundlePath);
                         format.result = FileOps::Result::ok();
                     }
                     else
                         format.result = uninstallMode
                             ? uninstall (format.bundlePath)
                             : install (format.bundlePath, archives[(size_t) format.format], unpacker, madeWithin);

                     if (formatDone)
                         formatDone (format);
                 }
             });

    unselect (selected, outcome);
    return outcome;
}
} // namespace Installer
