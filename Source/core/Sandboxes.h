#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// Plug-in hosts that run in a sandbox see only the folders their permissions let
// them: a Flatpak application what its metadata and the overrides grant, a strictly
// confined Snap the folders of the home that are not hidden. Read from the files
// Flatpak and snapd keep (the formats of flatpak-metadata(5) and flatpak-override(1)),
// without running either; nothing is written.
namespace Sandboxes
{
// A Flatpak application's "filesystems" entries ("home", "~/.lv2", "/opt/x",
// "xdg-data/lv2"), each granted or taken away, merged layer over layer as Flatpak
// merges them: a later layer's entry replaces an earlier one's, "!entry" takes it
// away, "!host:reset" drops every earlier one. The ":ro", ":rw" and ":create"
// suffixes only say how it is seen.
struct Filesystems
{
    std::map<juce::String, bool> entries;

    // One layer's list, as its [Context] filesystems= key holds it ("home;!host;~/.clap:ro;").
    void apply (const juce::String& list);
};

// The folders the entries name, for one user: the home, the base folders and the
// user folders of user-dirs.dirs ("xdg-music" → ~/Music).
struct UserFolders
{
    juce::File home, data, config, cache, runtime;
    std::map<juce::String, juce::File> special;
};

// This run's, from the XDG variables and user-dirs.dirs (none for a home of none).
UserFolders userFoldersFor (const juce::File& home);

enum class Kind
{
    flatpak,
    snap
};

struct Host
{
    Kind kind;
    juce::String id;         // "org.ardour.Ardour", or the snap's name
    bool forEveryAccount;    // installed for the system, not only for this user
    Filesystems filesystems; // a Flatpak application's, overrides applied
    bool classic = false;    // a Snap without confinement sees what any program sees
};

// Where the hosts are installed.
struct Where
{
    juce::File userFlatpak;   // none: no account's own (a system-wide look reads no home)
    juce::File systemFlatpak; // none: not looked for
    std::vector<juce::File> snapFolders;
};

// The usual places: FLATPAK_USER_DIR or the data folder's "flatpak" (unless
// systemWide), FLATPAK_SYSTEM_DIR or /var/lib/flatpak, /snap and /var/lib/snapd/snap.
Where usualPlaces (bool systemWide, const UserFolders& user);

struct Found
{
    std::vector<Host> hosts;
    juce::StringArray passedOver; // each file read over, and why
};

// The Flatpak applications whose metadata names the audio plug-in extension point or
// that are known hosts, and the known hosts among the snaps. Only regular files of
// bounded size are read, inside each application's own folder; a file that cannot be
// read, or is not text, is passed over and named.
Found findHosts (const Where& where);

// Whether a host sees a bundle, and where it does not, why and what would let it.
struct Sight
{
    bool sees = false;
    juce::String why;     // "its permissions grant no folder that holds it"
    juce::String command; // the command that would let it, to print (never run); empty where none would
    juce::String remedy;  // what to do where no command would do
};

// systemWide: the bundle was installed for every account (a command then grants
// every account's copy of the host); folderOption names the format's folder option.
Sight sightOf (const Host& host, const juce::File& bundle, const juce::File& installFolder, const UserFolders& user, bool systemWide,
               const juce::String& folderOption);

// "Flatpak org.ardour.Ardour (installed for this user)".
juce::String describe (const Host& host);
} // namespace Sandboxes
