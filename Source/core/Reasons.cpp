#include "core/Reasons.h"

#include "core/Accounts.h"
#include "core/Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Reasons
{
namespace
{
    const juce::String ellipsis = juce::String::charToString (0x2026);

    // Who owns what is at the path, when that is someone other than this user.
    juce::String foreignOwner (const juce::File& path)
    {
        struct stat info;

        if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0 || info.st_uid == ::geteuid())
            return {};

        return Accounts::nameOf (info.st_uid);
    }

    // " (owned by root)" after a place of another user's; nothing after one of this user's.
    juce::String ownedBy (const juce::String& owner) { return owner.isNotEmpty() ? " (owned by " + owner + ")" : juce::String(); }

    // The path itself or the first of its parents for which `is` holds, or none.
    template <typename Predicate>
    juce::File firstUpFrom (juce::File path, Predicate is)
    {
        for (;; path = path.getParentDirectory())
        {
            if (is (path))
                return path;

            if (path == path.getParentDirectory())
                return {};
        }
    }

    juce::File danglingLinkIn (const juce::File& path)
    {
        return firstUpFrom (path, [] (const juce::File& p) { return p.isSymbolicLink() && ! p.exists(); });
    }

    // What exists and is not a folder where a folder should be.
    juce::File fileInTheWay (const juce::File& path)
    {
        return firstUpFrom (path, [] (const juce::File& p) { return p.existsAsFile(); });
    }

    juce::String quotedForShell (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; }

    struct Mount
    {
        juce::File point;
        bool readOnly = false;
    };

    // The mount a path lies on: the longest mount point in the kernel's list that holds
    // it (its names with a space or the like written as octal escapes, "\040"), and
    // whether it or its file system is read-only ("ro" in either's options).
    Mount mountOf (const juce::File& path)
    {
        const juce::File real (FileOps::realPath (path));
        std::ifstream mounts ("/proc/self/mountinfo");
        Mount best { juce::File ("/") };
        const auto readOnly = [] (const std::string& options) { return ("," + options + ",").find (",ro,") != std::string::npos; };

        for (std::string line; std::getline (mounts, line);)
        {
            std::istringstream fields (line);
            std::string id, parent, device, root, point, options, unescaped;

            if (! (fields >> id >> parent >> device >> root >> point >> options))
                continue;

            // The file system's own options follow " - ", its type and its source.
            std::string type, source, fileSystemOptions;

            if (const auto dash = line.find (" - "); dash != std::string::npos)
                std::istringstream (line.substr (dash + 3)) >> type >> source >> fileSystemOptions;

            for (size_t i = 0; i < point.size(); ++i)
            {
                const bool escape = point[i] == '\\' && i + 3 < point.size();
                unescaped += escape ? (char) std::stoi (point.substr (i + 1, 3), nullptr, 8) : point[i];
                i += escape ? 3 : 0;
            }

            const juce::File mount (isCleanText (unescaped.c_str()) ? juce::String::fromUTF8 (unescaped.c_str()) : juce::String());

            if (mount.getFullPathName().startsWithChar ('/') && (real == mount || real.isAChildOf (mount))
                && mount.getFullPathName().length() >= best.point.getFullPathName().length())
                best = { mount, readOnly (options) || readOnly (fileSystemOptions) };
        }

        return best;
    }

    // A read-only file system: the system's own folders on an image-based system, or a
    // disk mounted read-only, which can be mounted writable.
    Told readOnly (const juce::File& folder, int format, const std::function<juce::String (const juce::File&)>& shown,
                   const juce::String& again)
    {
        const juce::File real (FileOps::realPath (folder)), usr ("/usr"), usrLocal ("/usr/local");
        const auto mount = mountOf (folder);

        // Only a mount the kernel lists as read-only is named as one.
        if (! mount.readOnly)
            return { "read-only file system: " + shown (folder), {} };

        if (real.isAChildOf (usr))
        {
            juce::String remedy ("Install per user instead, in the home's plug-in folders");

            // Where /usr/local can change (it lies elsewhere on such systems), CLAP can go there,
            // once every account's hosts are told to look there too.
            if (format == clapFormat && ! real.isAChildOf (usrLocal) && ::access ("/usr/local", W_OK) == 0)
                remedy << ", or install CLAP in /usr/local/lib/clap (--clap-dir /usr/local/lib/clap) and have every account's hosts "
                          "look there too: a line CLAP_PATH=/usr/local/lib/clap in /etc/environment (read at the next login)";

            return { "read-only file system: " + shown (folder)
                         + " (/usr cannot change on this system, as on image-based ones such as "
                           "Fedora Silverblue or SteamOS)",
                     remedy + "." };
        }

        return { "read-only file system: " + shown (folder) + " (" + shown (mount.point) + " is mounted read-only)",
                 "Install in another folder, or mount it writable (sudo mount -o remount,rw " + shellWord (mount.point.getFullPathName())
                     + ")" + again };
    }

    // A path for a command to type: "~/…" inside the home folder, quoted only where the
    // shell would split or expand it.
    juce::String typedPath (const juce::File& path, const juce::File& home)
    {
        const auto inHome = home != juce::File() && path.isAChildOf (home) ? path.getRelativePathFrom (home) : juce::String();
        return inHome.isNotEmpty() ? "~/" + shellWord (inHome) : shellWord (path.getFullPathName());
    }

    struct stat statusOf (const juce::File& path)
    {
        struct stat info
        {
        };
        ::lstat (path.getFullPathName().toRawUTF8(), &info);
        return info;
    }

    // The folder's permission bits keep this user from making or moving entries in it.
    bool permissionsRefuse (const juce::File& folder)
    {
        return ::faccessat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), W_OK | X_OK, AT_EACCESS) != 0 && errno == EACCES;
    }

    // In a folder with the sticky bit (a shared one, as /tmp) only an entry's owner, the
    // folder's owner or root may move or remove the entry.
    bool stickyKeepsOut (const juce::File& folder, const juce::File& entry)
    {
        const auto folderInfo = statusOf (folder), entryInfo = statusOf (entry);
        return (folderInfo.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && folderInfo.st_uid != ::geteuid()
            && entryInfo.st_uid != ::geteuid();
    }

    // The first missing folder of an install folder's chain: what the installer would
    // not make, as it lies outside the folders it makes (a disk's mount point).
    bool isMissingFolderOf (const juce::File& path, const juce::File& folder)
    {
        return (folder == path || folder.isAChildOf (path)) && ! FileOps::existsNoFollow (path) && path.getParentDirectory().isDirectory();
    }
} // namespace

juce::String shellWord (const juce::String& text)
{
    return text.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+,@%:=") ? text : quotedForShell (text);
}

juce::String shownPath (const juce::File& path, const juce::File& home, int maxLength)
{
    const auto full = path.getFullPathName();
    const auto shown = path == home ? juce::String ("~") : path.isAChildOf (home) ? "~/" + path.getRelativePathFrom (home) : full;

    if (shown.length() <= maxLength)
        return shown;

    // The start says where, the end says what: folders from the middle go, the
    // nearest to the end kept first.
    const auto parts = juce::StringArray::fromTokens (shown, "/", "");
    int first = 1, last = parts.size() - 1;
    const auto joined = [&parts] (int from, int to) { return parts.joinIntoString ("/", from, to - from); };
    const auto candidate = [&] (int headEnd, int tailStart)
    { return joined (0, headEnd) + "/" + ellipsis + "/" + joined (tailStart, parts.size()); };

    if (parts.size() < 3 || candidate (first, last).length() > maxLength)
    {
        // Too long even so: letters from the middle go.
        const auto kept = juce::jmax (2, maxLength - 1);
        return shown.substring (0, kept / 2) + ellipsis + shown.substring (shown.length() - (kept - kept / 2));
    }

    for (bool fromEnd = true; first < last; fromEnd = ! fromEnd)
    {
        if (fromEnd && candidate (first, last - 1).length() <= maxLength)
            --last;
        else if (! fromEnd && candidate (first + 1, last).length() <= maxLength)
            ++first;
        else if (candidate (first, last - 1).length() > maxLength && candidate (first + 1, last).length() > maxLength)
            break;
    }

    return first < last ? candidate (first, last) : shown;
}

namespace
{
    // Permission refused: the old bundle in the way (in a sticky folder, or someone
    // else's), or a folder the user may not write in.
    Told tellRefused (const FileOps::Result& result, const juce::File& bundle, const juce::File& place, bool uninstallMode,
                      const juce::File& home, const std::function<juce::String (const juce::File&)>& shown, const juce::String& again)
    {
        const auto folder = bundle.getParentDirectory();
        const auto denied = result.getError() == EACCES ? juce::String ("no permission to ") : juce::String ("not allowed to ");

        const bool bundleInTheWay = FileOps::existsNoFollow (bundle) && (place == bundle || place.isAChildOf (bundle) || place == folder);

        if (bundleInTheWay && stickyKeepsOut (folder, bundle))
        {
            const auto owner = foreignOwner (bundle);
            return { shown (bundle) + " belongs to " + owner + ": in a shared folder with the sticky bit only its owner may "
                         + (uninstallMode ? "remove" : "replace") + " it",
                     (owner == "root" ? juce::String ("To remove it: ") : owner + " can remove it, or root: ") + "sudo rm -rf "
                         + quotedForShell (bundle.getFullPathName()) + again };
        }

        // Making, moving or removing the bundle needs the folder's write permission.
        const bool folderRefuses = (place == folder || place == bundle) && permissionsRefuse (folder);

        // What stands in the way: the old bundle, when it is there and the trouble lies in it.
        if (bundleInTheWay && ! folderRefuses)
        {
            const auto owner = foreignOwner (bundle);
            Told told { denied + (uninstallMode ? "remove " : "replace ") + shown (bundle) + ownedBy (owner), {} };

            if (owner.isNotEmpty())
                told.remedy = "It was put there as " + owner + (owner == "root" ? " (with sudo)" : "") + ". To remove it: sudo rm -rf "
                    + quotedForShell (bundle.getFullPathName()) + again;

            return told;
        }

        const auto where = folderRefuses ? folder : place.isDirectory() ? place : place.getParentDirectory();
        const auto owner = foreignOwner (where);
        Told told { denied + "write in " + shown (where) + ownedBy (owner), {} };

        // The user's own folder, only without write permission: the user can give it back.
        if (owner.isEmpty() && ::geteuid() != 0 && (statusOf (where).st_mode & S_IWUSR) == 0)
            told.remedy = "To allow it: chmod u+w " + typedPath (where, home) + again;

        return told;
    }
} // namespace

Told tell (const Installer::FormatOutcome& outcome, bool uninstallMode, const juce::File& home, int maxPathLength)
{
    const auto& result = outcome.result;

    if (result.wasOk())
        return {};

    const auto& bundle = outcome.bundlePath;
    const auto folder = bundle.getParentDirectory();
    const auto place = result.getPath() == juce::File() ? folder : result.getPath();
    const auto shown = [&] (const juce::File& path) { return shownPath (path, home, maxPathLength); };
    const auto again = uninstallMode ? juce::String (".") : juce::String (", then install again.");
    const juce::String notMounted ("Mount that disk, or let the settings file name another folder");

    switch (result.getError())
    {
        case EACCES:
        case EPERM: return tellRefused (result, bundle, place, uninstallMode, home, shown, again);

        case ENOSPC: return { "disk full in " + shown (folder), "Free some space on that disk" + again };

        case EDQUOT: return { "disk quota used up in " + shown (folder), "Free some space, or ask for a larger quota" + again };

        case EFBIG: return { "a file is too large for the disk of " + shown (folder), {} };

        case EROFS: return readOnly (folder, outcome.format, shown, again);

        case EIO: return { "the disk reported an error in " + shown (folder), "Check the disk" + again };

        case ENOENT:
            if (const auto link = danglingLinkIn (place); link != juce::File())
                return { shown (link) + " links to " + shown (juce::File (link.getLinkedTarget()))
                             + ", which does not exist (a disk not mounted?)",
                         notMounted + again };

            if (isMissingFolderOf (place, folder))
                return { shown (place) + " does not exist (a disk not mounted?)", notMounted + again };
            break;

        case ENOTDIR:
            if (const auto file = fileInTheWay (place); file != juce::File())
                return { shown (file) + " is a file, not a folder", {} };
            break;

        case EBUSY: return { "another installer is still working in " + shown (place), "Let it finish" + again };

        default: break;
    }

    // The system's own words, with the paths as the user knows them.
    auto said = result.getErrorMessage();

    if (result.getPath() != juce::File())
        said = said.replace (result.getPath().getFullPathName(), shown (result.getPath()));

    return { home == juce::File() ? said : said.replace (home.getFullPathName() + "/", "~/"), {}, true };
}

juce::String waitingFor (const juce::File& installFolder, const juce::File& home)
{
    return "Waiting for another installer to finish in " + shownPath (installFolder, home);
}

juce::String settingsTrouble (const Settings::Locations& settings)
{
    if (settings.unreadable.isNotEmpty())
        return "The settings file could not be read: using the default folders";

    juce::StringArray refused;

    for (int i = 0; i < numFormats; ++i)
        if (settings.problems[(size_t) i].isNotEmpty())
            refused.add (format_names[i]);

    return refused.isEmpty() ? juce::String() : "The settings file names no usable folder for " + refused.joinIntoString (", ");
}

juce::StringArray failureLines (const Told& told, const FileOps::Result& result)
{
    juce::StringArray lines { "Cause: " + told.cause };

    if (told.remedy.isNotEmpty())
        lines.add ("Remedy: " + told.remedy);

    lines.add ("The system said: " + result.getErrorMessage());
    return lines;
}

juce::String details (const Story& story, const juce::File& home)
{
    juce::StringArray lines;

    if (story.pass != nullptr)
    {
        for (const auto& format : story.pass->formats)
        {
            const auto done = story.uninstallMode ? "removed" : "installed";
            lines.add (format_names[format.format] + ": " + (format.result.wasOk() ? done : "failed"));
            lines.add ("    "
                       + (format.bundlePath == juce::File() ? juce::String ("(no install folder)") : format.bundlePath.getFullPathName()));

            if (format.result.failed())
                for (const auto& line : failureLines (tell (format, story.uninstallMode, home), format.result))
                    lines.add ("    " + line);

            lines.add ({});
        }

        lines.add (story.logged.wasOk() ? "The install log: " + story.log.getFullPathName()
                                        : "The install log could not be written: " + story.logged.getErrorMessage());
    }

    if (story.settings != nullptr && settingsTrouble (*story.settings).isNotEmpty())
    {
        const auto& settings = *story.settings;
        const auto file = Settings::settingsFileIn (settings.settingsFolder).getFullPathName();

        if (! lines.isEmpty())
            lines.add ({});

        if (settings.unreadable.isNotEmpty())
        {
            lines.add ("The settings file " + file + " could not be read: " + settings.unreadable + ".");
            lines.add ("The default folders are used for this run; the file is left as it is.");
        }

        for (int i = 0; i < numFormats; ++i)
            if (settings.problems[(size_t) i].isNotEmpty())
                lines.add ("The settings file " + file + " names no usable folder for " + format_names[i] + ": "
                           + settings.problems[(size_t) i] + ". " + format_names[i] + " cannot be installed until it does.");
    }

    return lines.joinIntoString ("\n");
}
} // namespace Reasons
