/*
 * Finds plug-in hosts installed as Flatpaks or Snaps by reading the files those systems keep, then
 * judges whether one of them can see an installed bundle. The usual order is userFoldersFor, whose
 * data folder usualPlaces needs, then findHosts on those places, then sightOf for a host and
 * bundle. Text goes through readText and keyFileOf, and each permission list is merged by
 * Filesystems::apply, where the order of the layers decides the result. Trouble with a host's
 * files is gathered in Found::passedOver rather than ending the search. Comparisons are made on
 * resolved paths, so links do not hide a match.
 */
#include "core/Sandboxes.h"

#include "core/Environment.h"
#include "core/FileOps.h"
#include "core/Reasons.h"
#include "core/Utf8.h"

#include <algorithm>
#include <dirent.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>

namespace Sandboxes
{
namespace
{
    // Larger than any metadata, override or snap.yaml file seen: what is larger is passed over.
    constexpr size_t fileAtMost = 256 << 10;
    // More applications than any machine has: the rest are not read.
    constexpr int applicationsAtMost = 4096;

    // Matched as a whole group name, so it is the text between the brackets of the metadata line,
    // the word "Extension" included.
    const char* const pluginExtensionPoint = "Extension org.freedesktop.LinuxAudio.Plugins";

    // Hosts known to load plug-ins, whatever their metadata says.
    const char* const knownFlatpakHosts[] = { "org.ardour.Ardour",       "com.bitwig.BitwigStudio", "fm.reaper.Reaper",
                                              "org.rncbc.qtractor",      "studio.kx.carla",         "io.lmms.LMMS",
                                              "org.musescore.MuseScore", "org.zrythm.Zrythm",       "org.audacityteam.Audacity" };
    // Unlike the Flatpak names, which only add to what the metadata tells, these are the whole
    // search: findSnaps looks up no other snap.
    const char* const knownSnapHosts[] = { "ardour", "bitwig-studio", "reaper", "qtractor", "carla",
                                           "lmms",   "musescore",     "zrythm", "audacity" };

    // Folders Flatpak never shows a sandbox, whatever it is granted: the runtime
    // brings its own /usr, /etc and the rest.
    const char* const reservedFolders[] = { "/.flatpak-info", "/app",  "/bin",         "/dev",      "/etc",  "/lib", "/lib32",
                                            "/lib64",         "/proc", "/run/flatpak", "/run/host", "/sbin", "/usr" };
    // And the folders "host" leaves out besides.
    const char* const notInHost[] = { "/boot", "/efi", "/root", "/run", "/tmp", "/var" };

    // Left, the middle of an XDG_…_DIR key in user-dirs.dirs; right, the name a filesystems entry
    // uses for the same folder.
    const std::map<juce::String, juce::String> userDirKeys { { "DESKTOP", "xdg-desktop" },     { "DOCUMENTS", "xdg-documents" },
                                                             { "DOWNLOAD", "xdg-download" },   { "MUSIC", "xdg-music" },
                                                             { "PICTURES", "xdg-pictures" },   { "PUBLICSHARE", "xdg-public-share" },
                                                             { "TEMPLATES", "xdg-templates" }, { "VIDEOS", "xdg-videos" } };

    // Whole path components are compared, so "/usr2" is not within "/usr". Links are not followed
    // here: pass resolved paths.
    bool isWithin (const juce::File& path, const juce::File& folder) { return path == folder || path.isAChildOf (folder); }

    // The arrays arrive as bare pointers without an end marker, so count must be the array's true
    // size; callers take it from std::size.
    bool isWithinAny (const juce::File& path, const char* const* folders, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (isWithin (path, juce::File (folders[i])))
                return true;

        return false;
    }

    juce::File real (const juce::File& path) { return juce::File (FileOps::realPath (path)); }

    // An absolute folder from a variable; none where it is unset, not clean text or relative.
    juce::File folderFromVariable (const char* name)
    {
        const auto value = environmentText (name);
        return value.startsWithChar ('/') ? juce::File (value) : juce::File();
    }

    // A small text file, or why it was passed over.
    bool readText (const juce::File& file, juce::String& text, juce::StringArray& passedOver)
    {
        std::string bytes;

        if (const auto read = FileOps::readSmallFile (file, fileAtMost, bytes); read.failed())
        {
            // A file that does not exist is the normal case, as with an application that has no
            // overrides, so it is not reported. Other failures are. Both return false and leave
            // text untouched.
            if (read.getError() != ENOENT)
                passedOver.add (read.getErrorMessage());

            return false;
        }

        // Checked before the conversion, which expects valid UTF-8 and would stop at an embedded
        // NUL, silently losing the rest of the file.
        if (! isStrictUtf8WithoutNul (bytes.data(), bytes.size()))
        {
            passedOver.add (file.getFullPathName() + ": not text");
            return false;
        }

        text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        return true;
    }

    // A key file's groups and keys, as GLib's key files hold them: "[Group]" lines,
    // "key=value" lines, "#" comments. The last of a key given twice stands.
    using KeyFile = std::map<juce::String, std::map<juce::String, juce::String>>;

    KeyFile keyFileOf (const juce::String& text)
    {
        KeyFile groups;
        // Empty until the first header, so keys that come before one are dropped. A header makes
        // its group even when no key follows, and findFlatpaks depends on that: it asks only
        // whether the extension group exists. Keys are cut at the first "=", so a value may hold
        // more of them.
        juce::String group;

        for (const auto& raw : juce::StringArray::fromLines (text))
        {
            const auto line = raw.trim();

            if (line.isEmpty() || line.startsWithChar ('#'))
                continue;

            if (line.startsWithChar ('[') && line.endsWithChar (']'))
                groups[group = line.substring (1, line.length() - 1)];
            else if (line.containsChar ('=') && group.isNotEmpty())
                groups[group][line.upToFirstOccurrenceOf ("=", false, false).trim()] =
                    line.fromFirstOccurrenceOf ("=", false, false).trim();
        }

        return groups;
    }

    // The folders of a directory, never a link, at most `limit` of them, in name order.
    juce::StringArray foldersIn (const juce::File& folder, int limit)
    {
        juce::StringArray names;
        // The smart pointer closes the directory on each way out; it does not call closedir when
        // opendir gave null.
        const std::unique_ptr<DIR, int (*) (DIR*)> dir (::opendir (folder.getFullPathName().toRawUTF8()), ::closedir);

        if (dir == nullptr)
            return names;

        while (const auto* entry = ::readdir (dir.get()))
        {
            // Copied, because the entry readdir returns may be overwritten by the next call.
            const std::string name (entry->d_name);
            struct stat info;

            // The name is checked before it becomes a juce::String. lstat looks at the entry
            // itself, so a link to a folder is not taken for a folder.
            if (name == "." || name == ".." || ! isCleanText (name.c_str())
                || ::lstat (folder.getChildFile (juce::String::fromUTF8 (name.c_str())).getFullPathName().toRawUTF8(), &info) != 0
                || ! S_ISDIR (info.st_mode))
                continue;

            // Tested after the filter, so files and links do not use up the limit. When it is
            // reached, the names kept are the first in directory order, not in name order, as
            // sorting comes later.
            if (names.size() >= limit)
                break;

            names.add (juce::String::fromUTF8 (name.c_str()));
        }

        names.sort (false);
        return names;
    }

    // A file reached through links inside `within` (a deployment's "current" and
    // "active"), never one they lead out of it.
    juce::File inside (const juce::File& within, const juce::String& path)
    {
        // Only the parent is resolved; the last name is added back as it stands. For
        // "current/active/metadata" the two links are followed to the deployment's folder, which
        // must still lie below the application's own. The folder `within` is resolved too, so an
        // installation itself reached by a link still matches.
        const auto file = within.getChildFile (path);
        const auto resolved = juce::File (FileOps::realPath (file.getParentDirectory())).getChildFile (file.getFileName());
        return resolved.isAChildOf (real (within)) ? resolved : juce::File();
    }

    bool isKnown (const juce::String& id, const char* const* names, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (id == names[i])
                return true;

        return false;
    }

    // An application's own overrides and everyone's ("global"), in that installation.
    void applyOverrides (const juce::File& flatpak, const juce::String& id, Filesystems& filesystems, juce::StringArray& passedOver)
    {
        // "global" goes first so that the application's own entries, applied second, replace it
        // where both name the same folder.
        for (const auto& name : { juce::String ("global"), id })
        {
            juce::String text;

            // A missing group or key gives an empty string through [], and applying that changes
            // nothing. The temporary map lives until apply returns.
            if (const auto file = inside (flatpak, "overrides/" + name); file != juce::File() && readText (file, text, passedOver))
                filesystems.apply (keyFileOf (text)["Context"]["filesystems"]);
        }
    }

    void findFlatpaks (const Where& where, const juce::File& flatpak, bool forEveryAccount, Found& found)
    {
        const auto apps = flatpak.getChildFile ("app");

        for (const auto& id : foldersIn (apps, applicationsAtMost))
        {
            // Where "current" and "active" are links, this follows them to the deployment in use,
            // so other versions on disk are not read.
            const auto metadata = inside (apps.getChildFile (id), "current/active/metadata");
            juce::String text;

            if (metadata == juce::File())
            {
                found.passedOver.add (apps.getChildFile (id).getFullPathName() + ": its metadata lies outside its folder");
                continue;
            }

            if (! readText (metadata, text, found.passedOver))
                continue;

            const auto groups = keyFileOf (text);
            // Either sign is enough: a known host counts without the extension group, and an
            // unknown application counts with it.
            const bool hostsPlugins =
                groups.count (pluginExtensionPoint) != 0 || isKnown (id, knownFlatpakHosts, std::size (knownFlatpakHosts));

            if (! hostsPlugins)
                continue;

            Host host { Kind::flatpak, id, forEveryAccount, {}, false };
            // The metadata is the lowest layer and must be applied before any override. A system
            // application then gets the system's global and own overrides, then the user's global
            // and own ones. With "home" in the metadata, "!home" from the system and "home" from
            // the user, the home ends up granted.
            const auto context = groups.find ("Context");

            if (context != groups.end() && context->second.count ("filesystems") != 0)
                host.filesystems.apply (context->second.at ("filesystems"));

            // Overrides for the whole system apply to its installation's applications
            // only; a user's own to every application that user runs.
            if (forEveryAccount)
                applyOverrides (flatpak, id, host.filesystems, found.passedOver);

            // Last, so the user's word stands over the system's. With no user installation given,
            // as in a system-wide look, this layer is left out.
            if (where.userFlatpak != juce::File())
                applyOverrides (where.userFlatpak, id, host.filesystems, found.passedOver);

            found.hosts.push_back (std::move (host));
        }
    }

    void findSnaps (const juce::File& snaps, Found& found)
    {
        for (const auto* name : knownSnapHosts)
        {
            const auto folder = snaps.getChildFile (name);
            struct stat info;

            if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
                continue;

            // Snaps are installed for the whole machine, hence true. The filesystems stay empty:
            // sightOf judges a Snap by its confinement and the path alone.
            Host host { Kind::snap, name, true, {}, false };
            juce::String text;

            // The host is listed even when this file cannot be read, and then counts as confined.
            // The whole trimmed line must match, and a match on one line is kept through the lines
            // after it.
            if (const auto yaml = inside (folder, "current/meta/snap.yaml");
                yaml != juce::File() && readText (yaml, text, found.passedOver))
                for (const auto& line : juce::StringArray::fromLines (text))
                    host.classic = host.classic || line.trim() == "confinement: classic";

            found.hosts.push_back (std::move (host));
        }
    }

    // The folder an entry names; none for one that names no folder seen where it lies.
    juce::File folderOf (const juce::String& entry, const UserFolders& user)
    {
        if (entry == "home")
            return user.home;

        // The home is tested first, since joining a path to a folder of none would name some other
        // place.
        if (entry.startsWith ("~/"))
            return user.home == juce::File() ? juce::File() : user.home.getChildFile (entry.substring (2));

        if (entry.startsWithChar ('/'))
            return juce::File (entry);

        // "xdg-data/lv2" splits into "xdg-data" and "lv2", giving ~/.local/share/lv2 by default.
        // Without a slash, as in "xdg-music", base is the whole entry and below is empty.
        const auto base = entry.upToFirstOccurrenceOf ("/", false, false);
        const auto below = entry.fromFirstOccurrenceOf ("/", false, false);
        // "xdg-run" counts only with a folder below it; alone it names nothing here.
        const std::map<juce::String, juce::File> bases { { "xdg-data", user.data },
                                                         { "xdg-config", user.config },
                                                         { "xdg-cache", user.cache },
                                                         { "xdg-run", below.isEmpty() ? juce::File() : user.runtime } };
        juce::File folder;

        // A name in neither map leaves folder as none. "host" ends up here too, because
        // flatpakSees handles it itself.
        if (const auto known = bases.find (base); known != bases.end())
            folder = known->second;
        else if (const auto special = user.special.find (base); special != user.special.end())
            folder = special->second;

        return folder == juce::File() || below.isEmpty() ? folder : folder.getChildFile (below);
    }

    // The bundle must already be resolved, and sightOf must have ruled out the reserved folders,
    // as they are not tested here. One grant that covers the bundle is enough.
    bool flatpakSees (const Host& host, const juce::File& bundle, const UserFolders& user)
    {
        // An entry taken away stays in the map as false, so it counts the same as one never named.
        const auto granted = [&host] (const juce::String& entry)
        {
            const auto found = host.filesystems.entries.find (entry);
            return found != host.filesystems.entries.end() && found->second;
        };

        // The application's own data folder is always there.
        if (user.home != juce::File() && isWithin (bundle, real (user.home.getChildFile (".var/app/" + host.id))))
            return true;

        // With "host", /opt/x is seen but /tmp/x is not; the latter can still be granted by an
        // entry of its own further down.
        if (granted ("host") && ! isWithinAny (bundle, notInHost, std::size (notInHost)))
            return true;

        // Asked apart from the test above because a home may lie in a folder left out there, such
        // as /root or one below /var, and "host" still covers it.
        if ((granted ("host") || granted ("home")) && user.home != juce::File() && isWithin (bundle, real (user.home)))
            return true;

        for (const auto& [entry, isGranted] : host.filesystems.entries)
            if (const auto folder = folderOf (entry, user); isGranted && folder != juce::File() && isWithin (bundle, real (folder)))
                return true;

        return false;
    }
} // namespace

void Filesystems::apply (const juce::String& list)
{
    for (auto entry : juce::StringArray::fromTokens (list, ";", ""))
    {
        entry = entry.trim();
        // The "!" comes off before the suffix is looked for: "!~/.clap:ro" becomes "~/.clap:ro",
        // then "~/.clap", stored as false.
        const bool takenAway = entry.startsWithChar ('!');

        if (takenAway)
            entry = entry.substring (1);

        juce::String suffix;

        // Only these endings are cut, so a colon elsewhere in a path stays part of it.
        for (const auto* known : { ":ro", ":rw", ":create", ":reset" })
            if (entry.endsWith (known))
                suffix = known;

        entry = entry.dropLastCharacters (suffix.length());

        // Only "!host:reset" resets.
        if (suffix == ":reset" && takenAway && entry == "host")
            entries.clear();
        else if (suffix == ":reset" || entry.isEmpty())
            continue;

        // Makes "/opt/x/" and "/opt/x" one key, so that a later layer can replace the entry
        // however it is written; "/" itself is kept. "!host:reset" also comes through here after
        // clearing the map, and leaves "host" stored as false.
        while (entry.length() > 1 && entry.endsWithChar ('/'))
            entry = entry.dropLastCharacters (1);

        if (entry == "~" || entry == "~/")
            entry = "home";
        else if (entry.startsWith ("home/"))
            entry = "~/" + entry.substring (5);

        // Overwrites, so the last mention wins within a list as well as between layers:
        // "home;!home" ends as taken away.
        entries[entry] = ! takenAway;
    }
}

UserFolders userFoldersFor (const juce::File& home)
{
    UserFolders user;

    // Without a home the XDG variables are not read either, and each folder stays none.
    if (home == juce::File())
        return user;

    const auto orElse = [] (const juce::File& folder, const juce::File& otherwise) { return folder != juce::File() ? folder : otherwise; };
    user.home = home;
    user.data = orElse (folderFromVariable ("XDG_DATA_HOME"), home.getChildFile (".local/share"));
    user.config = orElse (folderFromVariable ("XDG_CONFIG_HOME"), home.getChildFile (".config"));
    user.cache = orElse (folderFromVariable ("XDG_CACHE_HOME"), home.getChildFile (".cache"));
    // Has no default: when the variable is unset, "xdg-run/…" entries name no folder.
    user.runtime = folderFromVariable ("XDG_RUNTIME_DIR");
    // Set before the file is read, so that a line there can replace or erase it. It is the only
    // user folder known when the file is missing.
    user.special["xdg-desktop"] = home.getChildFile ("Desktop");

    juce::String text;
    // Filled by readText but not passed on: when user-dirs.dirs cannot be read, the defaults above
    // simply stand.
    juce::StringArray passedOver;

    if (readText (user.config.getChildFile ("user-dirs.dirs"), text, passedOver))
    {
        for (const auto& line : juce::StringArray::fromLines (text))
        {
            // XDG_MUSIC_DIR="$HOME/Music" gives the key MUSIC and the value $HOME/Music, so
            // "xdg-music" becomes the home's Music folder.
            const auto key = line.fromFirstOccurrenceOf ("XDG_", false, false).upToFirstOccurrenceOf ("_DIR=", false, false);
            const auto value = line.fromFirstOccurrenceOf ("_DIR=", false, false).trim().unquoted();
            const auto name = userDirKeys.find (key);

            // The start of the line is tested as well, because the cut above would also find a key
            // inside a commented line such as "#XDG_MUSIC_DIR=…".
            if (! line.startsWith ("XDG_") || name == userDirKeys.end())
                continue;

            // Other forms, a bare "$HOME" among them, give none, and the entry is then erased, the
            // Desktop default included.
            const auto folder = value.startsWith ("$HOME/") ? home.getChildFile (value.substring (6))
                : value.startsWithChar ('/')                ? juce::File (value)
                                                            : juce::File();

            // A user folder that is the home itself is not shared as one.
            if (folder == juce::File() || folder == home)
                user.special.erase (name->second);
            else
                user.special[name->second] = folder;
        }
    }

    return user;
}

Where usualPlaces (bool systemWide, const UserFolders& user)
{
    Where where;

    if (! systemWide)
        where.userFlatpak = folderFromVariable ("FLATPAK_USER_DIR");

    // The data folder is none when there is no home; the user's installation then stays none and
    // findHosts skips it.
    if (! systemWide && where.userFlatpak == juce::File() && user.data != juce::File())
        where.userFlatpak = user.data.getChildFile ("flatpak");

    where.systemFlatpak = folderFromVariable ("FLATPAK_SYSTEM_DIR");

    if (where.systemFlatpak == juce::File())
        where.systemFlatpak = juce::File ("/var/lib/flatpak");

    where.snapFolders = { juce::File ("/snap"), juce::File ("/var/lib/snapd/snap") };
    return where;
}

// An application installed both for the user and for the system is listed twice, since different
// override layers apply to each copy.
Found findHosts (const Where& where)
{
    Found found;

    if (where.userFlatpak != juce::File())
        findFlatpaks (where, where.userFlatpak, false, found);

    if (where.systemFlatpak != juce::File())
        findFlatpaks (where, where.systemFlatpak, true, found);

    // /snap is often a link to /var/lib/snapd/snap: each snap once.
    std::vector<juce::File> seen;

    for (const auto& snaps : where.snapFolders)
        if (const auto folder = real (snaps); std::find (seen.begin(), seen.end(), folder) == seen.end() && folder.isDirectory())
        {
            seen.push_back (folder);
            findSnaps (folder, found);
        }

    return found;
}

Sight sightOf (const Host& host, const juce::File& bundle, const juce::File& installFolder, const UserFolders& user, bool systemWide,
               const juce::String& folderOption)
{
    const auto path = real (bundle);
    // Advice shared by several outcomes below. The option must begin with two dashes: one spelled
    // "--vst3-dir" would give "--vst3-dir ~/Plug-ins/vst3".
    const auto elsewhere = "install per user, in a folder of the home "
        + juce::String (host.kind == Kind::snap ? "that is not hidden " : "") + "(such as " + folderOption + " ~/Plug-ins/"
        + folderOption.substring (2).upToFirstOccurrenceOf ("-", false, false) + "), and add that folder to the plug-in folders of "
        + host.id;
    Sight sight;

    if (host.kind == Kind::snap)
    {
        const auto home = user.home == juce::File() ? juce::File() : real (user.home);
        const bool inHome = home != juce::File() && path.isAChildOf (home);
        // Each folder on the way counts, not only the first: ".vst3/X.vst3" fails by its start and
        // "Audio/.old/X.vst3" by its "/.", while the dot in "X.vst3" does no harm. inHome is
        // tested first, as only then is the relative path one that leads down from the home.
        sight.sees = host.classic
            || (inHome && ! path.getRelativePathFrom (home).startsWithChar ('.') && ! path.getRelativePathFrom (home).contains ("/."));

        if (! sight.sees)
        {
            sight.why = inHome ? "a Snap sees no hidden folder of the home" : "a Snap sees no folder outside the home";
            sight.remedy = elsewhere;
        }

        return sight;
    }

    // Must come before the permissions are asked: a grant such as "host" or "/usr" would otherwise
    // make these folders look visible. No command is offered, as no override changes this.
    if (isWithinAny (path, reservedFolders, std::size (reservedFolders)))
    {
        // Names the first folder of the path: /usr/lib/vst3/X.vst3 gives "/usr".
        sight.why = "a Flatpak sees none of the system's own folders: its runtime brings its own /"
            + path.getFullPathName().substring (1).upToFirstOccurrenceOf ("/", false, false);
        sight.remedy = systemWide ? "install per user (without --system) for its users" : elsewhere;
        return sight;
    }

    sight.sees = flatpakSees (host, path, user);

    if (! sight.sees)
    {
        sight.why = "its permissions grant no folder that holds it";
        // Grants the install folder rather than the one bundle, and read-only. The ":ro" is added
        // before quoting, so a path with spaces and its suffix stay one word. For a user's install
        // in /opt/x it reads "flatpak override --user --filesystem=/opt/x:ro" and the id.
        sight.command = "flatpak override " + juce::String (systemWide ? "" : "--user ")
            + "--filesystem=" + Reasons::shellWord (installFolder.getFullPathName() + ":ro") + " " + host.id;
    }

    return sight;
}

juce::String describe (const Host& host)
{
    return (host.kind == Kind::flatpak ? "Flatpak " : "Snap ") + host.id
        + (host.forEveryAccount ? " (installed for every account)" : " (installed for this user)");
}
} // namespace Sandboxes
