// What hosts in a sandbox see, read from the files Flatpak and snapd keep. The same
// judgements are tried against a real sandbox by the release checks.
#include "core/Sandboxes.h"
#include "helpers/TestHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::String hostId = "org.example.Host";

// A Flatpak installation laid out as Flatpak lays it: app/<id>/current leads to the
// architecture and branch, and its "active" to the deployed commit, which holds the
// metadata.
struct Installation
{
    // Makes nothing on disk: an installation without applications or overrides is a folder that
    // does not exist, and the search has to cope with that.
    explicit Installation (const juce::File& where)
        : folder (where)
    {
    }

    // Returns the metadata file, so that a test can put something else in its place.
    juce::File addApp (const juce::String& id, const std::string& metadata) const
    {
        const auto app = folder.getChildFile ("app/" + id);
        const auto deployed = app.getChildFile ("x86_64/stable/0123abcd");
        EXPECT_TRUE (deployed.createDirectory().wasOk());
        // Both links are relative, each read from the folder that holds it. From app/<id>,
        // "current" leads to x86_64/stable and "active" there to 0123abcd, so
        // current/active/metadata reaches the file written below.
        EXPECT_EQ (::symlink ("x86_64/stable", app.getChildFile ("current").getFullPathName().toRawUTF8()), 0);
        EXPECT_EQ (::symlink ("0123abcd", app.getChildFile ("x86_64/stable/active").getFullPathName().toRawUTF8()), 0);
        const auto file = deployed.getChildFile ("metadata");
        // Written as raw bytes with their length, so metadata that is not valid text arrives
        // unchanged.
        EXPECT_TRUE (file.replaceWithData (metadata.data(), metadata.size()));
        return file;
    }

    void addOverride (const juce::String& name, const juce::String& filesystems) const
    {
        // An empty string in a case means that there is no override file at all, not a file that
        // grants nothing.
        if (filesystems.isEmpty())
            return;

        const auto file = folder.getChildFile ("overrides/" + name);
        // The file is created first because that also makes the "overrides" folder.
        EXPECT_TRUE (file.create().wasOk() && file.replaceWithText ("[Context]\nfilesystems=" + filesystems + "\n"));
    }

    juce::File folder;
};

// With pluginHost false the extension point for audio plug-ins is left out, and with it what marks
// an unknown application as a host.
std::string metadataGranting (const juce::String& filesystems, bool pluginHost = true)
{
    // The name is hostId whatever application the text is written for. The tests still expect the
    // id of the folder under app/, so an id must not be taken from this line.
    return ("[Application]\nname=" + hostId + "\nruntime=org.freedesktop.Platform/x86_64/23.08\ncommand=host\n\n"
            + "[Context]\nshared=network;ipc;\nsockets=x11;pulseaudio;\nfilesystems=" + filesystems + "\n"
            + (pluginHost ? "\n[Extension org.freedesktop.LinuxAudio.Plugins]\ndirectory=extensions/Plugins\nversion=23.08\n"
                            "merge-dirs=vst3;lv2;clap\nsubdirectories=true\nno-autodownload=true\n"
                          : ""))
        .toStdString();
}

struct Scene
{
    // Declared first because the members below are initialised from it, in the order of their
    // declaration.
    TemporaryFolder root;
    const juce::File home = root.folder.getChildFile ("home");
    const Installation user { root.folder.getChildFile ("user-flatpak") }, system { root.folder.getChildFile ("system-flatpak") };
    // Only xdg-music is given a folder here. A grant of xdg-download therefore leads nowhere, and
    // the case that looks for ~/Downloads/lv2 expects it not to be seen.
    const Sandboxes::UserFolders folders { home,
                                           home.getChildFile (".local/share"),
                                           home.getChildFile (".config"),
                                           home.getChildFile (".cache"),
                                           root.folder.getChildFile ("run"),
                                           { { "xdg-music", home.getChildFile ("Music") } } };

    Sandboxes::Found find (bool readUsers = true) const
    {
        // An empty file in place of the user's installation stands for a look that must read
        // nothing of a user's. The snap folder is passed even where a test makes none.
        return Sandboxes::findHosts ({ readUsers ? user.folder : juce::File(), system.folder, { root.folder.getChildFile ("snap") } });
    }

    // "~/x" in the home, or the absolute path as it is.
    juce::File place (const juce::String& path) const
    {
        return path.startsWith ("~/") ? home.getChildFile (path.substring (2)) : juce::File (path);
    }
};
} // namespace

// Each case: what the metadata grants, what the system's and the user's overrides
// (the application's own, then everyone's "global") add or take away, and whether the
// host sees a bundle in the folder, as flatpak-metadata(5) and flatpak-override(1) say.
TEST (Sandboxes, AFlatpakSeesWhatItsMetadataAndOverridesGrant)
{
    struct Case
    {
        const char* metadata;
        const char* systemOverride; // applies to a host installed for every account only
        const char* userOverride;
        const char* userGlobal;
        // Chooses the installation that gets the application: the system's if true, the user's if
        // not.
        bool forEveryAccount;
        const char* folder;
        bool seen;
    };

    // Later layers change single entries. With "home;~/.lv2" in the metadata, "!home" takes away
    // only the home and ~/.lv2 stays visible, while "!host:reset" drops all that was granted
    // before. The application's own override is applied after "global", so "!home" there beats
    // "home" in the global one. Folders below /usr stay unseen even when granted by name, and the
    // application's own folder in ~/.var/app is seen without a grant.
    const Case cases[] = {
        { "xdg-data;~/.vst3;~/.lv2;~/.clap", "", "", "", false, "~/.lv2", true },
        { "xdg-data;~/.vst3;~/.lv2;~/.clap", "", "", "", false, "~/.local/share/lv2", true },
        { "xdg-data;~/.vst3;~/.lv2;~/.clap", "", "", "", false, "~/Plug-ins/lv2", false },
        { "home", "", "", "", false, "~/Plug-ins/lv2", true },
        { "home", "", "", "", false, "/opt/om-test/lv2", false },
        { "~", "", "", "", false, "~/.lv2", true },
        { "host", "", "", "", false, "~/.lv2", true },
        { "host", "", "", "", false, "/opt/om-test/lv2", true },
        { "host", "", "", "", false, "/tmp/om-test/lv2", false },
        { "host", "", "", "", false, "/usr/local/lib/lv2", false },
        { "host-os;host-etc", "", "", "", false, "/usr/lib/lv2", false },
        { "/usr/local/lib/lv2", "", "", "", false, "/usr/local/lib/lv2", false },
        { "", "", "", "", false, "~/.lv2", false },
        { "", "", "~/.lv2:ro", "", false, "~/.lv2", true },
        { "", "", "", "home/.lv2:create", false, "~/.lv2", true },
        { "", "", "/opt/om-test/lv2/:rw", "", false, "/opt/om-test/lv2", true },
        { "home", "", "!home", "", false, "~/.lv2", false },
        { "home;~/.lv2", "", "!home", "", false, "~/.lv2", true },
        { "home;~/.lv2", "", "!host:reset", "", false, "~/.lv2", false },
        { "home", "", "", "!home", false, "~/.lv2", false },
        { "home", "", "!home", "home", false, "~/.lv2", false },
        { "xdg-music/Plug-ins:ro", "", "", "", false, "~/Music/Plug-ins/lv2", true },
        { "xdg-music/Plug-ins:ro", "", "", "", false, "~/Music/lv2", false },
        { "xdg-download", "", "", "", false, "~/Downloads/lv2", false },
        { "", "~/.clap", "", "", true, "~/.clap", true },
        { "", "~/.clap", "", "", false, "~/.clap", false },
        { "home", "", "", "", false, "~/.var/app/org.example.Host/lv2", true },
        { "", "", "", "", false, "~/.var/app/org.example.Host/lv2", true },
        { "bogus-name;xdg-run", "", "", "", false, "~/.lv2", false },
    };

    for (const auto& c : cases)
    {
        // A new scene for each case, as override files left by an earlier one would change the
        // answer.
        Scene scene;
        (c.forEveryAccount ? scene.system : scene.user).addApp (hostId, metadataGranting (c.metadata));
        // Written even for a host in the user's installation, so that the ~/.clap pair can show it
        // applies to the system's hosts and not to the user's.
        scene.system.addOverride (hostId, c.systemOverride);
        scene.user.addOverride (hostId, c.userOverride);
        scene.user.addOverride ("global", c.userGlobal);

        const auto folder = scene.place (c.folder);
        const auto found = scene.find();
        const auto described =
            juce::String (c.metadata) + " | " + c.systemOverride + " | " + c.userOverride + " | " + c.userGlobal + " | " + c.folder;

        // Only folders in the temporary home are made. Paths such as /opt/om-test/lv2 belong to
        // the real machine and are left alone, so they are judged without having to exist.
        if (folder.isAChildOf (scene.home))
        {
            ASSERT_TRUE (folder.getChildFile ("Halcyra.lv2").createDirectory().wasOk());
        }

        // Stops the test if no host was found, because the lines below index the first one.
        ASSERT_EQ (found.hosts.size(), 1u) << described;
        EXPECT_TRUE (found.passedOver.isEmpty()) << found.passedOver.joinIntoString ("\n");
        EXPECT_EQ (found.hosts[0].forEveryAccount, c.forEveryAccount);

        const auto sight =
            Sandboxes::sightOf (found.hosts[0], folder.getChildFile ("Halcyra.lv2"), folder, scene.folders, false, "--lv2-dir");
        EXPECT_EQ (sight.sees, c.seen) << described;
        // A reason is given exactly when the bundle is not seen.
        EXPECT_EQ (sight.why.isEmpty(), c.seen) << described;
    }
}

// Where a host cannot see a bundle: the command that would let it, for this user or
// (for a system-wide install) every account, quoted for the shell; and where no
// command can, what to do instead.
TEST (Sandboxes, WhatWouldLetAHostSeeABundle)
{
    Scene scene;
    scene.user.addApp (hostId, metadataGranting ("~/.vst3"));
    // Copied, not referenced, because the result of find() is gone at the end of this line. With
    // no host, at() throws and the test fails.
    const auto host = scene.find().hosts.at (0);
    // A space and an apostrophe in the path force the command to be quoted.
    const auto folder = scene.home.getChildFile ("My plug-ins/it's lv2");

    auto sight = Sandboxes::sightOf (host, folder.getChildFile ("Halcyra.lv2"), folder, scene.folders, false, "--lv2-dir");
    EXPECT_EQ (sight.why, "its permissions grant no folder that holds it");
    // Inside single quotes a shell has no escape, so each apostrophe closes the quotes, adds an
    // escaped one and opens them again: it's becomes it'\''s. The ":ro" stands inside the quotes,
    // as it is part of the same argument.
    EXPECT_EQ (sight.command,
               "flatpak override --user --filesystem='" + folder.getFullPathName().replace ("'", "'\\''") + ":ro' " + hostId);

    const juce::File systemFolder ("/srv/plug-ins/lv2");
    sight = Sandboxes::sightOf (host, systemFolder.getChildFile ("Halcyra.lv2"), systemFolder, scene.folders, true, "--lv2-dir");
    // A path of plain characters stays unquoted. For a system-wide install "--user" is dropped, so
    // the override holds for every account, although this host is installed for one user.
    EXPECT_EQ (sight.command, "flatpak override --filesystem=/srv/plug-ins/lv2:ro " + hostId);

    const juce::File usr ("/usr/local/lib/vst3");
    sight = Sandboxes::sightOf (host, usr.getChildFile ("Halcyra.vst3"), usr, scene.folders, true, "--vst3-dir");
    EXPECT_FALSE (sight.sees);
    EXPECT_EQ (sight.why, "a Flatpak sees none of the system's own folders: its runtime brings its own /usr");
    // No override can show a folder below /usr, so the command has to be empty and the remedy
    // carries the advice instead.
    EXPECT_EQ (sight.command, "");
    EXPECT_EQ (sight.remedy, "install per user (without --system) for its users");

    EXPECT_EQ (Sandboxes::describe (host), "Flatpak org.example.Host (installed for this user)");
}

// Applications that host no plug-ins are left out; known hosts count whatever their
// metadata says; a system-wide look reads no user's installation or overrides.
TEST (Sandboxes, OnlyPlugInHostsAreListedAndASystemWideLookReadsNoHome)
{
    Scene scene;
    scene.user.addApp ("org.example.Editor", metadataGranting ("home", false));
    // Neither this application nor the editor has the plug-in extension. This one is listed
    // because its id is known, and the editor is left out although it may read the whole home.
    scene.user.addApp ("org.ardour.Ardour", metadataGranting ("", false));
    scene.system.addApp (hostId, metadataGranting (""));
    scene.user.addOverride (hostId, "home");

    const auto found = scene.find();
    ASSERT_EQ (found.hosts.size(), 2u);
    // Hosts of the user's installation come before those of the system's.
    EXPECT_EQ (found.hosts[0].id, "org.ardour.Ardour");
    EXPECT_EQ (found.hosts[1].id, hostId);
    // An entry maps a place to true where it is granted. at() throws if there is no such entry, so
    // a missed override fails here as well.
    EXPECT_TRUE (found.hosts[1].filesystems.entries.at ("home")) << "the user's override applies to the system's host";

    const auto systemWide = scene.find (false);
    ASSERT_EQ (systemWide.hosts.size(), 1u);
    // Not even a withdrawn entry may be there, which would show that the user's override had been
    // read.
    EXPECT_EQ (systemWide.hosts[0].filesystems.entries.count ("home"), 0u);
}

// A strictly confined snap sees the folders of the home that are not hidden; a
// classic one, everything.
TEST (Sandboxes, ASnapSeesNoHiddenFolderOfTheHome)
{
    Scene scene;
    const auto snaps = scene.root.folder.getChildFile ("snap");
    ASSERT_TRUE (snaps.getChildFile ("lmms/123/meta").createDirectory().wasOk());
    // The link holds the bare revision, read from the snap's own folder, so lmms/current leads to
    // lmms/123.
    ASSERT_EQ (::symlink ("123", snaps.getChildFile ("lmms/current").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (snaps.getChildFile ("lmms/123/meta/snap.yaml").replaceWithText ("name: lmms\nconfinement: strict\n"));
    ASSERT_TRUE (snaps.getChildFile ("reaper/7/meta").createDirectory().wasOk());
    ASSERT_EQ (::symlink ("7", snaps.getChildFile ("reaper/current").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (snaps.getChildFile ("reaper/7/meta/snap.yaml").replaceWithText ("name: reaper\nconfinement: classic\n"));
    // A folder with no revision and no "current" link: it must not be listed, nor disturb the two
    // that are.
    ASSERT_TRUE (snaps.getChildFile ("firefox").createDirectory().wasOk());

    const auto found = scene.find();
    ASSERT_EQ (found.hosts.size(), 2u);
    // These are references into found, which has to live as long as they do. The classic snap is
    // expected first although it was made second.
    const auto& classic = found.hosts[0];
    const auto& strict = found.hosts[1];
    EXPECT_EQ (classic.id, "reaper");
    EXPECT_EQ (strict.id, "lmms");
    EXPECT_EQ (Sandboxes::describe (strict), "Snap lmms (installed for every account)");

    struct Case
    {
        const char* folder;
        bool strictSees;
    };

    // A hidden folder counts wherever it stands in the path, so ~/Music/.hidden/vst3 is refused
    // like ~/.vst3. None of these folders is made, so the answer has to come from the path.
    for (const auto& c : { Case { "~/Plug-ins/vst3", true }, Case { "~/.vst3", false }, Case { "~/Music/.hidden/vst3", false },
                           Case { "/usr/local/lib/vst3", false } })
    {
        const auto folder = scene.place (c.folder);
        const auto bundle = folder.getChildFile ("Halcyra.vst3");
        const auto sight = Sandboxes::sightOf (strict, bundle, folder, scene.folders, false, "--vst3-dir");
        EXPECT_EQ (sight.sees, c.strictSees) << c.folder;
        // Holds for seen and unseen folders alike: for a snap there is no command to offer.
        EXPECT_TRUE (sight.command.isEmpty());
        EXPECT_TRUE (Sandboxes::sightOf (classic, bundle, folder, scene.folders, false, "--vst3-dir").sees) << c.folder;
    }

    const auto hidden = scene.home.getChildFile (".vst3");
    const auto sight = Sandboxes::sightOf (strict, hidden.getChildFile ("Halcyra.vst3"), hidden, scene.folders, false, "--vst3-dir");
    EXPECT_EQ (sight.why, "a Snap sees no hidden folder of the home");
    // The advice repeats the option name passed to sightOf and names the snap whose own plug-in
    // folders need the new one.
    EXPECT_EQ (sight.remedy,
               "install per user, in a folder of the home that is not hidden (such as --vst3-dir ~/Plug-ins/vst3), "
               "and add that folder to the plug-in folders of lmms");
}

// Files from outside are read with care: too large, not text, a FIFO, or reached
// through a link that leaves the application's folder, each is passed over with a
// line saying so, and nothing waits.
TEST (Sandboxes, OddFilesArePassedOverAndNamed)
{
    Scene scene;
    // 300 << 10 is 307,200 bytes, over the limit of 262,144. The part before the filling is valid
    // and grants the home, so size alone is the reason to pass it over.
    scene.user.addApp ("org.example.Huge", metadataGranting ("home") + std::string (300 << 10, '#'));
    scene.user.addApp ("org.example.Binary", "[Context]\nfilesystems=home\n\xff\xfe\n");
    const auto fifo = scene.user.addApp ("org.example.Fifo", "");
    // mkfifo fails where something already exists, so the path has to be free first.
    ASSERT_TRUE (fifo.deleteFile());
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto elsewhere = scene.root.folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.getChildFile ("active").createDirectory().wasOk());
    // A good metadata file with a wide grant. If the link below were followed, this application
    // would be listed as a host and the count of one would fail.
    ASSERT_TRUE (elsewhere.getChildFile ("active/metadata").replaceWithText (juce::String (metadataGranting ("host"))));
    ASSERT_TRUE (scene.user.folder.getChildFile ("app/org.example.Away").createDirectory().wasOk());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(),
                          scene.user.folder.getChildFile ("app/org.example.Away/current").getFullPathName().toRawUTF8()),
               0);

    // An ordinary host among the odd ones shows that the search goes on after each of them.
    scene.user.addApp (hostId, metadataGranting ("home"));
    ASSERT_TRUE (scene.user.folder.getChildFile ("overrides").createDirectory().wasOk());
    // The length is given because the data begins with a zero byte, where a C string would end.
    ASSERT_TRUE (scene.user.folder.getChildFile ("overrides/global").replaceWithData ("\0\1\2", 3));

    const auto found = scene.find();
    ASSERT_EQ (found.hosts.size(), 1u);
    EXPECT_EQ (found.hosts[0].id, hostId);
    EXPECT_TRUE (found.hosts[0].filesystems.entries.at ("home")) << "a global override that is not text changes nothing";

    const auto said = found.passedOver.joinIntoString ("\n");
    const auto apps = scene.user.folder.getChildFile ("app").getFullPathName();
    // The path named is the one behind the links, by architecture, branch and commit, not the one
    // through "current" and "active".
    EXPECT_TRUE (said.contains (apps + "/org.example.Huge/x86_64/stable/0123abcd/metadata: larger than 256 KiB")) << said;
    EXPECT_TRUE (said.contains (apps + "/org.example.Binary/x86_64/stable/0123abcd/metadata: not text")) << said;
    EXPECT_TRUE (said.contains (apps + "/org.example.Fifo/x86_64/stable/0123abcd/metadata: not a regular file")) << said;
    EXPECT_TRUE (said.contains (apps + "/org.example.Away: its metadata lies outside its folder")) << said;
    EXPECT_TRUE (said.contains (scene.user.folder.getFullPathName() + "/overrides/global: not text")) << said;
}
