// The command-line program as users, administrators and scripts run it: the real
// executable in its own process, on real folders.
#include "core/FileOps.h"
#include "core/Settings.h"
#include "helpers/BundleHelpers.h"
#include "helpers/CliHelpers.h"

#include <sys/stat.h>

// Every exit status, each from the command line that produces it; a usage error and
// a refusal write nothing at all.
TEST (Cli, ExitStatusesSayWhatHappened)
{
    struct Case
    {
        juce::String arguments, environment;
        bool asNobody;
        int status;
        juce::String said; // on stderr, or on stdout for a success
    };

    const Case cases[] = {
        { "install", {}, false, 0, "LV2: installed ~/.lv2/Halcyra.lv2 (" OM_PLUGIN_VERSION ")" },
        { "--version", {}, false, 0, "om_installer-cli 1.0.5, carrying Halcyra " OM_PLUGIN_VERSION },
        { "licence", {}, false, 0, "END-USER LICENSE AGREEMENT FOR HALCYRA\n" },
        { "frobnicate", {}, false, 2, "unknown command frobnicate" },
        { "install vst4", {}, false, 2, "unknown format vst4" },
        { "install --force", {}, false, 2, "unknown option --force" },
        { "install --wait soon", {}, false, 2, "--wait takes a number of seconds" },
        { "install --wait 1.2.3", {}, false, 2, "--wait takes a number of seconds (0 to 86400), not \"1.2.3\"" },
        { "install --wait -1", {}, false, 2, "--wait takes a number of seconds (0 to 86400), not \"-1\"" },
        { "install --wait=.5", {}, false, 2, "--wait takes a number of seconds" },
        { "status --wait 5", {}, false, 2, "--wait is not an option of status (it is one of install, uninstall)" },
        { "verify --check", {}, false, 2, "--check is not an option of verify (it is one of install, uninstall)" },
        { "uninstall --reinstall", {}, false, 2, "--reinstall is not an option of uninstall (it is one of install)" },
        { "licence --json", {}, false, 2, "--json is not an option of licence" },
        { "install --json --quiet", {}, false, 2, "--quiet has no use with --json" },
        { "install --check --wait 5", {}, false, 2, "--wait has no use with --check" },
        { "install --system=yes", {}, false, 2, "--system takes no value" },
        { "install --json=false", {}, false, 2, "--json takes no value" },
        { "install --wait 5 --wait=6", {}, false, 2, "--wait is given twice" },
        { "install --lv2-dir plugins/lv2",
          {},
          false,
          2,
          "--lv2-dir names a relative path (plugins/lv2): give it from the root of the file system, such as "
              + juce::File::getCurrentWorkingDirectory().getChildFile ("plugins/lv2").getFullPathName() },
        { "uninstall --root ../pkg",
          {},
          false,
          2,
          "--root names a relative path (../pkg): give it from the root of the file system, such as "
              + juce::File::getCurrentWorkingDirectory().getChildFile ("../pkg").getFullPathName() },
        { "install --root", {}, false, 2, "--root needs a value" },
        { "install --root /tmp/om_pkg",
          {},
          false,
          2,
          "--root stages a package for every account: add --system for the folders every account's hosts scan "
          "(/usr/local/lib/vst3...), or --prefix /usr for a distribution's (/usr/lib/vst3...)" },
        { "status --root /tmp/om_pkg --vst3-dir /usr/lib/vst3", {}, false, 2, "--root stages a package for every account" },
        { "install --prefix pkg",
          {},
          false,
          2,
          "--prefix names a relative path (pkg): give it from the root of the file system, such as "
              + juce::File::getCurrentWorkingDirectory().getChildFile ("pkg").getFullPathName() },
        { "install --prefix ''",
          {},
          false,
          2,
          "--prefix names no folder: give one from the root of the file system, such as \"$PWD/pkg\"" },
        { "install --system --root /tmp/om_pkg --prefix /usr/lib/Halcyra.lv2/usr",
          {},
          false,
          2,
          "--prefix /usr/lib/Halcyra.lv2/usr lies in a bundle (Halcyra.lv2), which holds one format's files alone: give a folder of its "
          "own, such as \"$PWD/pkg\"" },
        { "", {}, false, 2, "no command given" },
        { "install --system", {}, true, 4, "--system installs for every account and needs root" },
        { "install vst3 --check --vst3-dir /tmp/om_nested/Halcyra.lv2 --lv2-dir /tmp/om_nested",
          {},
          false,
          1,
          "VST3: the VST3 folder /tmp/om_nested/Halcyra.lv2 lies inside the LV2 bundle /tmp/om_nested/Halcyra.lv2" },
        { "install --system --check", {}, true, 0, "VST3 /usr/local/lib/vst3/Halcyra.vst3: install\n" },
        { "status --system", {}, true, 0, "VST3: not installed (it would go to /usr/local/lib/vst3/Halcyra.vst3" },
        { "install", "SUDO_USER=alice", false, 4, "started as root for alice, it would install for root alone" },
        { "uninstall lv2", "DOAS_USER=alice", false, 4, "started as root for alice" },
        { "install", "PKEXEC_UID=65534", false, 4, "started as root for nobody" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder home;

        if (c.asNobody)
            chownToNobody (home.folder);

        const auto run = printed (runCli (c.arguments, home.folder, c.environment, c.asNobody));
        EXPECT_EQ (run.status, c.status) << c.arguments << "\n" << run.out << run.err;
        EXPECT_TRUE ((c.status == 0 ? run.out : run.err).contains (c.said)) << c.arguments << "\n" << run.out << run.err;

        if (c.status >= 2)
        {
            EXPECT_TRUE (listTree (home.folder).isEmpty()) << c.arguments << ": " << listTree (home.folder).joinIntoString (", ");
            EXPECT_TRUE (run.out.isEmpty()) << c.arguments << ": " << run.out;
        }
    }

    // Root with another user's home (sudo keeping HOME): refused, nothing written.
    {
        TemporaryFolder home;
        chownToNobody (home.folder);
        const auto run = printed (runCli ("install", home.folder));
        EXPECT_EQ (run.status, 4) << run.err;
        EXPECT_TRUE (run.err.contains ("root with another user's home folder")) << run.err;
        EXPECT_TRUE (listTree (home.folder).isEmpty());
    }

    // Root with its own home but another user's state or runtime folder (su keeping the
    // environment): refused, nothing written in either.
    for (const juce::String variable : { "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
    {
        TemporaryFolder home, others;
        chownToNobody (others.folder);
        const auto run =
            printed (runCli ("install", home.folder, variable + "=" + others.folder.getChildFile ("state").getFullPathName().quoted()));
        EXPECT_EQ (run.status, 4) << variable << ": " << run.err;
        EXPECT_TRUE (listTree (home.folder).isEmpty() && listTree (others.folder).isEmpty()) << variable;
    }

    // An empty HOME is the account's home (nobody's: /nonexistent), not the file system's root.
    {
        TemporaryFolder home;
        const auto run = printed ("setpriv --reuid=65534 --regid=65534 --clear-groups env HOME= " + cli + " status --json");
        EXPECT_EQ (juce::JSON::parse (run.out)["formats"][0]["bundle"].toString(), "/nonexistent/.vst3/Halcyra.vst3") << run.out << run.err;
    }

    // Busy: another installer holds the folder and --wait 0 does not wait; its bundle is untouched.
    {
        TemporaryFolder home;
        const auto folder = home.folder.getChildFile (".lv2");
        installOldBundle (folder, lv2Format);
        const auto before = snapshot (bundleIn (folder, lv2Format));
        HeldLock other (folder);
        const auto run = printed (runCli ("install lv2 --wait 0", home.folder));
        EXPECT_EQ (run.status, 3) << run.err;
        EXPECT_TRUE (run.err.contains ("LV2: failed: another installer is still working in ~/.lv2")) << run.err;
        EXPECT_EQ (snapshot (bundleIn (folder, lv2Format)), before);
    }

    // A format that fails: 1, and the others still install.
    {
        TemporaryFolder home;
        ASSERT_TRUE (home.folder.getChildFile (".clap").replaceWithText ("a file where the folder goes"));
        const auto run = printed (runCli ("install", home.folder));
        EXPECT_EQ (run.status, 1) << run.err;
        EXPECT_TRUE (run.err.contains ("CLAP: failed: ~/.clap is a file, not a folder")) << run.err;
        EXPECT_EQ (snapshot (bundleIn (home.folder.getChildFile (".lv2"), lv2Format)), expectedBundle (lv2Format));
        EXPECT_EQ (snapshot (bundleIn (home.folder.getChildFile (".vst3"), vst3Format)), expectedBundle (vst3Format));
    }
}

// Root's folders keep out of every home, and a refusal names what is wrong: a
// system-wide folder in a home or someone else's, a staging root that is the file
// system or holds a home, no usable home, another user's state folder, fakeroot.
// A refusal writes nothing; sudo's status prints root's paths whole.
TEST (Cli, RefusalsNameWhatIsWrongAndWriteNothing)
{
    struct Case
    {
        juce::String launcher, home, arguments, environment;
        int status;
        juce::String said; // on stderr, or on stdout for a success
    };

    const juce::String asNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const Case cases[] = {
        { {},
          "{home}",
          "install lv2 --system --lv2-dir {nobodys}/lv2",
          {},
          4,
          "--lv2-dir {nobodys}/lv2: {nobodys} belongs to nobody, not root, and root's files there would stop nobody's own installs" },
        { {},
          "{home}",
          "install lv2 --system --check --lv2-dir {home}/.lv2",
          {},
          4,
          "--lv2-dir {home}/.lv2 lies in root's home folder ({home}): no other account's hosts look there: give a folder outside" },
        { {},
          "{home}",
          "install --root / --system",
          {},
          4,
          "--root / is the file system itself, not a staging folder: give a folder of its own" },
        { {},
          "{home}",
          "install --system --root {scratch}",
          {},
          4,
          "--root {scratch} holds root's home folder ({home}), not a staging folder" },
        { {}, "{home}", "uninstall --prefix /usr --root {home}", {}, 4, "--root {home} is root's home folder, not a staging folder" },
        { {}, "{home}", "install --system --root {home}/pkg --check", {}, 0, "VST3 {home}/pkg/usr/local/lib/vst3/Halcyra.vst3: install" },
        { {},
          "{home}",
          "install --system --prefix {home}/usr",
          {},
          4,
          "--prefix {home}/usr lies in root's home folder ({home}): no other account's hosts look there: give a folder outside" },
        { {}, "{scratch}/none", "install", {}, 4, "no home folder: HOME ({scratch}/none) does not exist; set HOME to a folder you own" },
        { {}, "/", "install lv2", {}, 4, "no home folder: HOME (/) is the root of the file system; set HOME to a folder you own" },
        { "env -u HOME " + asNobody, "", "install", {}, 4, "no home folder: the account's home folder (/nonexistent) does not exist" },
        { "env -u HOME setpriv --reuid=54321 --regid=54321 --clear-groups ",
          "",
          "install",
          {},
          4,
          "no home folder: HOME is not set and user 54321 has no account; set HOME to a folder you own" },
        { {},
          "{home}",
          "install",
          "XDG_STATE_HOME={nobodys}",
          4,
          "root with XDG_STATE_HOME naming {nobodys}, a folder of nobody's, would leave files of root's there: run it as nobody" },
        // fakeroot preloads its library before the sanitizer's runtime: allowed here.
        { asNobody + "fakeroot ", "{nobodys}", "install --system", "ASAN_OPTIONS=verify_asan_link_order=0", 4,
          "not really root (fakeroot?): --system installs for every" },
        { {}, "{home}", "status", "SUDO_USER=alice", 0, "VST3: not installed (it would go to {home}/.vst3/Halcyra.vst3;" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder scratch;
        const auto home = scratch.folder.getChildFile ("home"), nobodys = scratch.folder.getChildFile ("nobodys");
        home.createDirectory();
        nobodys.createDirectory();
        chownToNobody (nobodys);
        const auto fill = [&] (const juce::String& text)
        {
            return text.replace ("{home}", home.getFullPathName())
                .replace ("{nobodys}", nobodys.getFullPathName())
                .replace ("{scratch}", scratch.folder.getFullPathName());
        };

        const auto command = c.launcher + "env -u SUDO_USER -u DOAS_USER -u PKEXEC_UID "
            + (c.home.isEmpty() ? juce::String() : "HOME=" + fill (c.home).quoted()) + " " + fill (c.environment) + " " + cli + " "
            + fill (c.arguments);
        const auto run = printed (command);
        EXPECT_EQ (run.status, c.status) << command << "\n" << run.out << run.err;
        EXPECT_TRUE ((c.status == 0 ? run.out : run.err).contains (fill (c.said))) << command << "\n" << run.out << run.err;
        EXPECT_EQ (listTree (scratch.folder), juce::StringArray ({ "home", "nobodys" })) << command;
    }
}

// The round a user makes: install, status (with its JSON twin and the stale copies
// hosts may load instead), verify, a damaged file named and repaired, uninstall.
// Output to a pipe holds plain lines only.
TEST (Cli, InstallStatusVerifyRepairAndUninstall)
{
    TemporaryFolder home, elsewhere;
    const auto lv2 = home.folder.getChildFile (".lv2");

    auto run = printed (runCli ("install", home.folder));
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.out,
               "VST3: installed ~/.vst3/Halcyra.vst3 (" OM_PLUGIN_VERSION ")\n"
               "CLAP: installed ~/.clap/Halcyra.clap (" OM_PLUGIN_VERSION ")\n"
               "LV2: installed ~/.lv2/Halcyra.lv2 (" OM_PLUGIN_VERSION ")\n");

    for (auto c : run.out + run.err)
        EXPECT_TRUE (c == '\n' || (c >= 0x20 && c != 0x7f)) << "a control character: " << (int) c;

    for (int format = 0; format < numFormats; ++format)
        EXPECT_EQ (snapshot (bundleIn (Settings::defaultInstallFolders (home.folder)[(size_t) format], format)), expectedBundle (format));

    // An older copy where LV2_PATH points, with its own version.
    const auto stale = bundleIn (elsewhere.folder, lv2Format);
    ASSERT_TRUE (Installer::installBundle (stale, archives[lv2Format]).wasOk());
    const auto description = stale.getChildFile ("dsp.ttl");
    ASSERT_TRUE (description.replaceWithText (description.loadFileAsString().replace ("\"" OM_PLUGIN_VERSION "\"", "\"1.0.3\"")));

    const auto staleBefore = snapshot (stale);
    const auto pathVariable = "LV2_PATH=" + elsewhere.folder.getFullPathName().quoted();
    run = printed (runCli ("status", home.folder, pathVariable));
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (run.out,
               "VST3: installed at ~/.vst3/Halcyra.vst3, version " OM_PLUGIN_VERSION " (carried: " OM_PLUGIN_VERSION ", the same)\n"
               "CLAP: installed at ~/.clap/Halcyra.clap, version " OM_PLUGIN_VERSION " (carried: " OM_PLUGIN_VERSION ", the same)\n"
               "LV2: installed at ~/.lv2/Halcyra.lv2, version " OM_PLUGIN_VERSION " (carried: " OM_PLUGIN_VERSION ", the same)\n"
               "    another copy: "
                   + stale.getFullPathName() + ", version 1.0.3 (hosts scanning that folder may load it instead)\n");

    run = printed (runCli ("status --json", home.folder, pathVariable));
    const auto json = juce::JSON::parse (run.out);
    ASSERT_TRUE (json["formats"].isArray()) << run.out;
    EXPECT_EQ (json["carriedVersion"].toString(), OM_PLUGIN_VERSION);

    for (int format = 0; format < numFormats; ++format)
    {
        const auto entry = json["formats"][format];
        EXPECT_EQ (entry["format"].toString(), format_names[format]);
        EXPECT_TRUE ((bool) entry["installed"]);
        EXPECT_EQ (entry["version"].toString(), OM_PLUGIN_VERSION) << format_names[format];
        EXPECT_EQ (entry["otherCopies"].size(), format == 2 ? 1 : 0);
    }

    EXPECT_EQ (json["formats"][2]["otherCopies"][0]["version"].toString(), "1.0.3");

    run = printed (runCli ("verify", home.folder));
    EXPECT_EQ (run.status, 0) << run.out << run.err;
    EXPECT_TRUE (run.out.contains ("LV2: ~/.lv2/Halcyra.lv2 is as carried")) << run.out;

    // One byte changed, a permission changed, a file added: each named; install repairs.
    const auto library = bundleIn (lv2, lv2Format).getChildFile ("libHalcyra.so");
    ASSERT_EQ (runShell ("printf X | dd of=" + library.getFullPathName().quoted() + " bs=1 seek=100 conv=notrunc status=none"), 0);
    ASSERT_TRUE (bundleIn (lv2, lv2Format).getChildFile ("manifest.ttl").setExecutePermission (true));
    ASSERT_TRUE (bundleIn (lv2, lv2Format).getChildFile ("stray.ttl").replaceWithText ("@prefix x: <x#> ."));
    ASSERT_TRUE (
        bundleIn (home.folder.getChildFile (".vst3"), vst3Format).getChildFile ("Contents/Resources/moduleinfo.json").deleteFile());

    run = printed (runCli ("verify lv2 vst3", home.folder));
    EXPECT_EQ (run.status, 1) << run.out << run.err;
    EXPECT_TRUE (run.out.contains ("    ~/.lv2/Halcyra.lv2/libHalcyra.so: changed: other bytes (CRC-32 ")) << run.out;
    EXPECT_TRUE (run.out.contains ("    ~/.lv2/Halcyra.lv2/manifest.ttl: permissions 0755, expected 0600 to 0644")) << run.out;
    EXPECT_TRUE (run.out.contains ("    ~/.lv2/Halcyra.lv2/stray.ttl: not in the carried bundle")) << run.out;
    EXPECT_TRUE (run.out.contains ("    ~/.vst3/Halcyra.vst3/Contents/Resources/moduleinfo.json: missing")) << run.out;
    EXPECT_FALSE (run.out.contains ("CLAP")) << "only the formats named";
    EXPECT_FALSE (run.out.contains ("dsp.ttl")) << run.out;

    EXPECT_EQ (runShell (runCli ("install lv2 vst3 --quiet", home.folder), &run.out), 0);
    EXPECT_TRUE (run.out.isEmpty()) << run.out;
    EXPECT_EQ (runShell (runCli ("verify", home.folder)), 0);

    run = printed (runCli ("uninstall clap lv2", home.folder));
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (run.out.contains ("CLAP: removed ~/.clap/Halcyra.clap")) << run.out;
    EXPECT_FALSE (FileOps::existsNoFollow (bundleIn (lv2, lv2Format)));
    EXPECT_TRUE (bundleIn (home.folder.getChildFile (".vst3"), vst3Format).isDirectory()) << "only the formats named";
    EXPECT_EQ (snapshot (stale), staleBefore) << "other copies are never touched";

    run = printed (runCli ("verify lv2", home.folder));
    EXPECT_EQ (run.status, 1);
    EXPECT_TRUE (run.out.contains ("LV2: not installed at ~/.lv2/Halcyra.lv2")) << run.out;

    // The log holds both passes, as the window's does.
    const auto log = home.folder.getChildFile (".local/state/om_installer/install.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("install\tLV2\t")) << log;
    EXPECT_TRUE (log.contains ("uninstall\tCLAP\t")) << log;
}

// A VST3 library in another machine's folder (as after a 32-bit ARM system changed
// its kernel's width) is no current install: status, its JSON and verify say where it
// is and where this system's hosts look; install moves it.
TEST (Cli, StatusAndVerifyAgreeWhereTheLibraryIsNotWhereHostsLook)
{
    TemporaryFolder home;
    ASSERT_EQ (printed (runCli ("install vst3", home.folder)).status, 0);
    const auto contents = home.folder.getChildFile (".vst3/Halcyra.vst3/Contents");
    ASSERT_TRUE (contents.getChildFile (OM_VST3_ARCH_FOLDER).moveFileTo (contents.getChildFile ("elsewhere-linux")));
    const juce::String words = "its library is in Contents/elsewhere-linux; this system's hosts look in Contents/" OM_VST3_ARCH_FOLDER
                               ": install again to move it";

    auto run = printed (runCli ("status", home.folder));
    EXPECT_TRUE (run.out.startsWith (
        "VST3: installed at ~/.vst3/Halcyra.vst3, version " OM_PLUGIN_VERSION " (carried: " OM_PLUGIN_VERSION "), but " + words + "\n"))
        << run.out;

    const auto vst3 = juce::JSON::parse (printed (runCli ("status --json", home.folder)).out)["formats"][0];
    EXPECT_FALSE ((bool) vst3["current"]);
    EXPECT_EQ (vst3["problem"].toString(), words);

    run = printed (runCli ("verify vst3", home.folder));
    EXPECT_EQ (run.status, 1);
    EXPECT_TRUE (run.out.startsWith ("VST3: ~/.vst3/Halcyra.vst3: " + words + "\n")) << run.out;

    ASSERT_EQ (printed (runCli ("install vst3", home.folder)).status, 0);
    EXPECT_TRUE (printed (runCli ("status", home.folder)).out.contains ("(carried: " OM_PLUGIN_VERSION ", the same)\n"));
}

// The permissions an install gave are judged as installed whatever the umask of the
// run that checks: a per-user install's under any umask (the owner's access kept,
// nothing beyond 0644 and 0777), a system-wide one's as --system sets them. A file
// opened to all, or closed to the owner or (system-wide) to other accounts, differs.
TEST (Cli, VerifyJudgesPermissionsAsTheInstallSetThem)
{
    struct Case
    {
        const char *installUmask, *checkUmask, *options;
        const char* chmod; // given to one file of the LV2 bundle, or null
        int status;
        juce::String said;
    };

    const Case cases[] = {
        { "022", "002", "", nullptr, 0, "LV2: ~/.lv2/Halcyra.lv2 is as carried" },
        { "022", "027", "", nullptr, 0, "is as carried" },
        { "022", "077", "", nullptr, 0, "is as carried" },
        { "077", "022", "", nullptr, 0, "is as carried" },
        { "002", "022", "", nullptr, 0, "is as carried" },
        { "022", "022", "", "0666", 1, "manifest.ttl: permissions 0666, expected 0600 to 0644" },
        { "022", "022", "", "0400", 1, "manifest.ttl: permissions 0400, expected 0600 to 0644" },
        { "077", "077", "--system --root {root}", nullptr, 0, "is as carried" },
        { "022", "022", "--system --root {root}", "0600", 1, "manifest.ttl: permissions 0600, expected 0644" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder home, stage;
        const auto options = juce::String (c.options).replace ("{root}", stage.folder.getFullPathName());
        const auto bundle =
            options.isEmpty() ? home.folder.getChildFile (".lv2/Halcyra.lv2") : stage.folder.getChildFile ("usr/local/lib/lv2/Halcyra.lv2");
        const auto trace = juce::String (c.installUmask) + " then " + c.checkUmask + " " + options + " " + (c.chmod ? c.chmod : "");
        ASSERT_EQ (printed ("umask " + juce::String (c.installUmask) + "; " + runCli ("install lv2 " + options, home.folder)).status, 0);

        if (c.chmod != nullptr)
        {
            ASSERT_EQ (runShell ("chmod " + juce::String (c.chmod) + " " + bundle.getChildFile ("manifest.ttl").getFullPathName().quoted()),
                       0);
        }

        auto run = printed ("umask " + juce::String (c.checkUmask) + "; " + runCli ("verify lv2 " + options, home.folder));
        EXPECT_EQ (run.status, c.status) << trace << "\n" << run.out << run.err;
        EXPECT_TRUE (run.out.contains (c.said)) << trace << "\n" << run.out;

        // An install under the checking run's umask leaves a bundle as installed alone.
        run = printed ("umask " + juce::String (c.checkUmask) + "; " + runCli ("install lv2 " + options, home.folder));
        EXPECT_TRUE (run.out.contains (c.status == 0 ? "LV2: unchanged" : "LV2: repaired")) << trace << "\n" << run.out;
    }
}

// A package build as an ordinary user with a strict umask, in the layout for every
// account or a distribution's under a staging root, or under a prefix of its own:
// every file in its place with the modes of a package, and nothing anywhere else
// (no home folder, settings file, log or lock). Verify finds it as carried;
// uninstall leaves the folders alone.
TEST (Cli, APackageBuildHoldsEveryPathAndNothingIsWrittenOutsideIt)
{
    struct Case
    {
        const char* arguments;
        std::vector<const char*> folders; // what the build makes besides the bundles
        std::array<const char*, numFormats> places;
    };

    const Case cases[] = {
        { "--system --root {pkg}",
          { "usr", "usr/local", "usr/local/lib", "usr/local/lib/vst3", "usr/local/lib/lv2", "usr/lib", "usr/lib/clap" },
          { "usr/local/lib/vst3/", "usr/lib/clap/", "usr/local/lib/lv2/" } },
        { "--prefix /usr --root {pkg}",
          { "usr", "usr/lib", "usr/lib/vst3", "usr/lib/clap", "usr/lib/lv2" },
          { "usr/lib/vst3/", "usr/lib/clap/", "usr/lib/lv2/" } },
        { "--prefix {pkg}", { "lib", "lib/vst3", "lib/clap", "lib/lv2" }, { "lib/vst3/", "lib/clap/", "lib/lv2/" } },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder home, stage;
        chownToNobody (home.folder);
        chownToNobody (stage.folder);
        const auto root = stage.folder.getChildFile ("pkg");
        const auto arguments = juce::String (c.arguments).replace ("{pkg}", root.getFullPathName().quoted());

        auto run = printed ("umask 077; " + runCli ("install " + arguments, home.folder, {}, true));
        ASSERT_EQ (run.status, 0) << arguments << "\n" << run.err;
        EXPECT_TRUE (run.out.contains ("VST3: installed " + root.getFullPathName() + "/" + c.places[vst3Format] + "Halcyra.vst3"))
            << run.out;

        juce::StringArray folders, expected;

        for (const auto* folder : c.folders)
            folders.add (folder);

        expected = folders;

        for (int format = 0; format < numFormats; ++format)
            for (const auto& [path, kind] : expectedBundle (format))
                expected.add (c.places[(size_t) format] + path);

        expected.sort (false);
        folders.sort (false);
        EXPECT_EQ (listTree (root).joinIntoString ("\n"), expected.joinIntoString ("\n")) << arguments;
        EXPECT_TRUE (listTree (home.folder).isEmpty()) << arguments << ": " << listTree (home.folder).joinIntoString (", ");

        for (const auto& path : listTree (root))
        {
            struct stat info;
            ASSERT_EQ (::lstat (root.getChildFile (path).getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 07777, S_ISDIR (info.st_mode) ? 0755u : 0644u) << arguments << ": " << path;
            EXPECT_EQ (info.st_uid, 65534u) << path;
        }

        run = printed (runCli ("verify " + arguments, home.folder, {}, true));
        EXPECT_EQ (run.status, 0) << arguments << "\n" << run.out << run.err;

        run = printed (runCli ("uninstall " + arguments, home.folder, {}, true));
        EXPECT_EQ (run.status, 0) << arguments << "\n" << run.out << run.err;
        EXPECT_EQ (listTree (root).joinIntoString ("\n"), folders.joinIntoString ("\n")) << arguments;
        EXPECT_TRUE (listTree (home.folder).isEmpty()) << arguments << ": " << listTree (home.folder).joinIntoString (", ");
    }
}

// Full disk, a folder that may not change and a bundle of root's in the user's own
// folder: the causes and remedies the window gives, status 1, the old bundle kept.
TEST (Cli, FailuresGiveTheWindowsWordsAndKeepTheOldBundle)
{
    {
        // A disk of 48 KiB holding an old bundle of 32 KiB: the new one does not fit.
        TemporaryFolder home;
        const auto disk = home.folder.getChildFile ("disk");
        ASSERT_TRUE (disk.createDirectory().wasOk());
        const auto lv2 = disk.getChildFile ("lv2").getFullPathName().quoted();
        const auto script = "mount -t tmpfs -o size=48k tmpfs " + disk.getFullPathName().quoted() + " && "
            + runCli ("install lv2 --lv2-dir " + lv2, home.folder) + " >/dev/null && echo mine >" + lv2
            + "/Halcyra.lv2/user-preset.txt && before=$(cd " + lv2 + " && find . -type f -exec md5sum {} + | sort) && "
            + runCli ("install lv2 --lv2-dir " + lv2, home.folder) + "; echo \"status $?\"; after=$(cd " + lv2
            + " && find . -type f -exec md5sum {} + | sort); [ \"$before\" = \"$after\" ] && echo kept; ls -A " + lv2;
        juce::String out;
        runShell ("unshare --mount sh -c " + script.quoted ('\''), &out);
        EXPECT_TRUE (out.contains ("LV2: failed: disk full in ~/disk/lv2")) << out;
        EXPECT_TRUE (out.contains ("    Remedy: Free some space on that disk, then install again.")) << out;
        EXPECT_TRUE (out.contains ("status 1\nkept\nHalcyra.lv2\n")) << out << "(the old bundle kept, nothing else left)";
    }

    {
        TemporaryFolder home;
        const auto lv2 = home.folder.getChildFile (".lv2");
        installOldBundle (lv2, lv2Format);
        const auto before = snapshot (bundleIn (lv2, lv2Format));
        ASSERT_EQ (runShell ("chattr +i " + lv2.getFullPathName().quoted()), 0);
        const auto run = printed (runCli ("install lv2", home.folder));
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.err.contains ("LV2: failed: not allowed to replace ~/.lv2/Halcyra.lv2")) << run.err;
        EXPECT_EQ (snapshot (bundleIn (lv2, lv2Format)), before);
    }

    {
        // The user's home and plug-in folder are the user's; the bundle in it is root's.
        TemporaryFolder home;
        const auto lv2 = home.folder.getChildFile (".lv2");
        installOldBundle (lv2, lv2Format);
        const auto before = snapshot (bundleIn (lv2, lv2Format));
        ASSERT_EQ (runShell ("chown 65534:65534 " + home.folder.getFullPathName().quoted() + " " + lv2.getFullPathName().quoted()), 0);
        const auto run = printed (runCli ("install lv2", home.folder, {}, true));
        EXPECT_EQ (run.status, 1);
        EXPECT_TRUE (run.err.contains ("LV2: failed: no permission to replace ~/.lv2/Halcyra.lv2 (owned by root)\n"
                                       "    Remedy: It was put there as root (with sudo). To remove it: sudo rm -rf '"
                                       + bundleIn (lv2, lv2Format).getFullPathName()
                                       + "', then install again.\n"
                                         "    The system said: "))
            << run.err;
        EXPECT_EQ (snapshot (bundleIn (lv2, lv2Format)), before);
    }
}

// Trouble users meet, made real and met as an ordinary user: a disk that is not
// mounted (its mount folder the user's or root's), a plug-in folder without write
// permission, another user's bundle in a shared folder with the sticky bit. Each is
// told with the window's cause and remedy, the log holds the same words, and nothing
// is made in a missing disk's place or lost. What may be made is: the install folder
// where its parent is, and missing folders in the home folder.
TEST (Cli, EachTroubleIsToldAsItIsAndLoggedSo)
{
    ASSERT_EQ (runShell ("getent passwd daemon >/dev/null"), 0) << "the tests need Debian's daemon user";

    struct Case
    {
        juce::String name;
        juce::String prepare;   // a shell command, "S" the scratch folder (the user's home is S/home)
        juce::String arguments; // for "install lv2"
        juce::String cause;     // none: installs; "S/" the scratch folder's path
        juce::String remedy;
        juce::String emptyAfter; // a folder that must hold nothing afterwards
    };

    const juce::String notMounted = "Mount that disk, or let the settings file name another folder, then install again.";
    const Case cases[] = {
        { "a disk not mounted, its mount folder the user's", "mkdir -p S/media/u && chown nobody S/media/u",
          "--lv2-dir S/media/u/Disk/Plug-ins/LV2", "S/media/u/Disk does not exist (a disk not mounted?)", notMounted, "S/media/u" },
        { "a disk not mounted, its mount folder root's", "mkdir -p S/media/u", "--lv2-dir S/media/u/Disk/Plug-ins/LV2",
          "S/media/u/Disk does not exist (a disk not mounted?)", notMounted, "S/media/u" },
        { "the install folder is made where its parent is",
          "mkdir -p S/media/u/Disk && chown nobody S/media/u/Disk",
          "--lv2-dir S/media/u/Disk/LV2",
          {},
          {},
          {} },
        { "missing folders in the home folder are made", "", "--lv2-dir S/home/Music/Plug-ins/LV2", {}, {}, {} },
        { "the user's own plug-in folder without write permission",
          "OLD S/home/.lv2 && chown -R nobody S/home/.lv2 && chmod 555 S/home/.lv2",
          "",
          "no permission to write in ~/.lv2",
          "To allow it: chmod u+w ~/.lv2, then install again.",
          {} },
        { "another user's bundle in a shared folder with the sticky bit",
          "OLD S/shared && chmod 1777 S/shared && chown -R daemon S/shared/Halcyra.lv2",
          "--lv2-dir S/shared",
          "S/shared/Halcyra.lv2 belongs to daemon: in a shared folder with the sticky bit only its owner may replace it",
          "daemon can remove it, or root: sudo rm -rf 'S/shared/Halcyra.lv2', then install again.",
          {} },
        { "root's bundle in a shared folder with the sticky bit",
          "OLD S/shared && chmod 1777 S/shared",
          "--lv2-dir S/shared",
          "S/shared/Halcyra.lv2 belongs to root: in a shared folder with the sticky bit only its owner may replace it",
          "To remove it: sudo rm -rf 'S/shared/Halcyra.lv2', then install again.",
          {} },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder scratch;
        const auto S = scratch.folder.getFullPathName();
        const auto home = scratch.folder.getChildFile ("home");
        const auto withS = [&S] (const juce::String& text) { return text.replace ("S/", S + "/"); };
        ASSERT_EQ (runShell ("chmod 755 " + S.quoted() + " && mkdir " + home.getFullPathName().quoted() + " && chown nobody:nogroup "
                             + home.getFullPathName().quoted()),
                   0);

        // "OLD folder": a bundle of an earlier install there, as root leaves it.
        auto prepare = c.prepare;

        if (prepare.startsWith ("OLD "))
        {
            const auto folder =
                juce::File (withS (prepare.fromFirstOccurrenceOf ("OLD ", false, false).upToFirstOccurrenceOf (" ", false, false)));
            installOldBundle (folder, lv2Format);
            prepare = prepare.fromFirstOccurrenceOf (" && ", false, false);
        }

        ASSERT_EQ (runShell ("set -e; " + withS (prepare)), 0) << c.name;
        const auto folder =
            c.arguments.isEmpty() ? home.getChildFile (".lv2") : juce::File (withS (c.arguments.fromLastOccurrenceOf (" ", false, false)));
        const auto before = snapshot (bundleIn (folder, lv2Format));

        const auto run = printed (runCli ("install lv2 " + withS (c.arguments), home, {}, true));
        const auto log = home.getChildFile (".local/state/om_installer/install.log").loadFileAsString();

        if (c.cause.isEmpty())
        {
            EXPECT_EQ (run.status, 0) << c.name << "\n" << run.err;
            EXPECT_EQ (snapshot (bundleIn (folder, lv2Format)), expectedBundle (lv2Format)) << c.name;
            continue;
        }

        EXPECT_EQ (run.status, 1) << c.name;
        EXPECT_TRUE (run.err.contains ("LV2: failed: " + withS (c.cause) + "\n    Remedy: " + withS (c.remedy) + "\n")) << c.name << "\n"
                                                                                                                        << run.err;
        EXPECT_TRUE (log.contains ("\tCause: " + withS (c.cause) + "; Remedy: " + withS (c.remedy) + "; The system said: "))
            << c.name << "\n"
            << log;
        EXPECT_EQ (snapshot (bundleIn (folder, lv2Format)), before) << c.name << ": the old bundle is kept";

        if (c.emptyAfter.isNotEmpty())
            EXPECT_EQ (juce::File (withS (c.emptyAfter)).getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0)
                << c.name << ": nothing made in the disk's place";
        else
            EXPECT_TRUE (noStagingLeft (folder)) << c.name;
    }
}

// A read-only file system, in a mount namespace of the run's own: a user's folder on
// a disk mounted read-only is told with that mount and how to make it writable; the
// system's /usr on an image-based system with the per-user install and, for CLAP,
// /usr/local with CLAP_PATH (where /usr/local can change, as it can there).
TEST (Cli, AReadOnlyFileSystemIsToldWithItsRemedy)
{
    TemporaryFolder scratch;
    const auto disk = scratch.folder.getChildFile ("Plug ins");
    ASSERT_TRUE (disk.getChildFile ("lv2").createDirectory().wasOk());
    chownToNobody (scratch.folder);
    const auto readOnly = [] (const juce::File& folder)
    {
        return "mount --bind " + folder.getFullPathName().quoted() + " " + folder.getFullPathName().quoted()
            + " && mount -o remount,ro,bind " + folder.getFullPathName().quoted() + " " + folder.getFullPathName().quoted();
    };
    const auto inANamespace = [] (const juce::String& commands) { return "unshare -m sh -c '" + commands + "'"; };

    auto run = printed (inANamespace (
        readOnly (disk) + " && "
        + runCli ("install lv2 --lv2-dir " + disk.getChildFile ("lv2").getFullPathName().quoted(), scratch.folder, {}, true)));
    EXPECT_EQ (run.status, 1) << run.out;
    EXPECT_TRUE (run.err.contains ("LV2: failed: read-only file system: ~/Plug ins/lv2 (~/Plug ins is mounted read-only)\n"
                                   "    Remedy: Install in another folder, or mount it writable (sudo mount -o remount,rw '"
                                   + disk.getFullPathName() + "'), then install again.\n"))
        << run.err;

    run = printed (inANamespace (readOnly (juce::File ("/usr")) + " && mount -t tmpfs tmpfs /usr/local && mount -t tmpfs tmpfs /var/log && "
                                 + runCli ("--system install clap vst3", scratch.folder)));
    EXPECT_EQ (run.status, 1) << run.out;
    EXPECT_TRUE (run.out.contains ("VST3: installed /usr/local/lib/vst3/Halcyra.vst3")) << run.out;
    EXPECT_TRUE (run.err.contains ("CLAP: failed: read-only file system: /usr/lib/clap (/usr cannot change on this system, as on "
                                   "image-based ones such as Fedora Silverblue or SteamOS)\n"
                                   "    Remedy: Install per user instead, in the home's plug-in folders, or install CLAP in "
                                   "/usr/local/lib/clap (--clap-dir /usr/local/lib/clap) and have every account's hosts look there too: "
                                   "a line CLAP_PATH=/usr/local/lib/clap in /etc/environment (read at the next login).\n"))
        << run.err;
    EXPECT_FALSE (juce::File ("/usr/local/lib/vst3/Halcyra.vst3").exists()) << "nothing left outside the namespace";
}

// The window's pass and the command line, started at once from two kinds of session
// (one with a runtime folder, as a desktop's; one without, as over ssh or from cron):
// they take turns on the same lock, each reports its own outcome, and every bundle
// is whole or gone, never partial.
TEST (Cli, SessionsOfEveryKindTakeTurnsWithTheWindow)
{
    const juce::String desktop = "XDG_RUNTIME_DIR=" + juce::String (std::getenv ("XDG_RUNTIME_DIR")).quoted();
    const juce::String noSession = "-u XDG_RUNTIME_DIR";
    const juce::String holdSwap = "-e inject=rename:delay_enter=1500000 -e inject=renameat2:delay_enter=1500000 ";

    // One run holds its locks (its swap held up); the other, from the other kind of
    // session, finds them held.
    for (const auto& [first, second] : { std::pair { desktop, noSession }, std::pair { noSession, desktop } })
    {
        TemporaryFolder home;
        const auto lv2 = home.folder.getChildFile (".lv2");
        juce::ChildProcess holder;
        ASSERT_TRUE (holder.start (
            juce::StringArray { "/bin/sh", "-c", strace + holdSwap + "-o /dev/null " + runCli ("install lv2", home.folder, first) }));
        ASSERT_TRUE (waitUntil ([&] { return ! noStagingLeft (lv2); })) << "the first run is at work";

        const auto run = printed (runCli ("uninstall lv2 --wait 0", home.folder, second));
        EXPECT_EQ (run.status, 3) << first << " then " << second << ": " << run.err;
        EXPECT_TRUE (holder.waitForProcessToFinish (60000));
        EXPECT_EQ (holder.getExitCode(), 0u);
        EXPECT_EQ (snapshot (bundleIn (lv2, lv2Format)), expectedBundle (lv2Format)) << first << " then " << second;
    }

    juce::Random random (11);

    for (int round = 0; round < 8; ++round)
    {
        TemporaryFolder home;
        const auto folders = Settings::defaultInstallFolders (home.folder);
        juce::ChildProcess window, commandLine;
        const auto uninstall = round % 2 == 1;
        ASSERT_TRUE (window.start (juce::StringArray { "/bin/sh", "-c",
                                                       "env HOME=" + home.folder.getFullPathName().quoted() + " " + desktop + " " + driver
                                                           + " background-pass install " + home.folder.getFullPathName().quoted() }));
        juce::Thread::sleep (random.nextInt (60));
        ASSERT_TRUE (commandLine.start (juce::StringArray {
            "/bin/sh", "-c", strace + holdSwap + "-o /dev/null " + runCli (uninstall ? "uninstall" : "install", home.folder, noSession) }));

        EXPECT_TRUE (window.waitForProcessToFinish (60000));
        EXPECT_TRUE (commandLine.waitForProcessToFinish (60000));
        EXPECT_EQ (window.getExitCode(), 0u) << "round " << round;
        EXPECT_EQ (commandLine.getExitCode(), 0u) << "round " << round;

        for (int format = 0; format < numFormats; ++format)
        {
            const auto bundle = snapshot (bundleIn (folders[(size_t) format], format));
            EXPECT_TRUE (bundle == expectedBundle (format) || (uninstall && bundle.empty())) << "round " << round << " " << format;
            EXPECT_TRUE (noStagingLeft (folders[(size_t) format])) << "round " << round;
        }
    }
}

// Folder names in any language reach the file system as typed; bytes that are not
// UTF-8 text, or control characters, in an argument or in a folder variable, are
// refused before anything is written, by both programs.
TEST (Cli, NamesInEveryLanguageAndBytesThatAreNotText)
{
    for (const auto* name : { "Música", "Музыка", "Μουσική", "音乐", "🎵 plug-ins", "pkg-ñ" })
    {
        const auto text = juce::String::fromUTF8 (name);
        TemporaryFolder home;
        const auto folder = home.folder.getChildFile (text).getChildFile ("vst3");
        auto run = printed (runCli ("install vst3 --vst3-dir " + folder.getFullPathName().quoted(), home.folder));
        EXPECT_EQ (run.status, 0) << name << run.err;
        for (const auto& entry : listTree (home.folder))
            EXPECT_TRUE (entry.startsWith (text) || entry.startsWith (".local") || entry.startsWith ("Music"))
                << "the folder as named, no other: " << entry;
        EXPECT_EQ (snapshot (bundleIn (folder, vst3Format)), expectedBundle (vst3Format)) << name;

        run = printed (runCli ("status --vst3-dir " + folder.getFullPathName().quoted(), home.folder));
        EXPECT_TRUE (run.out.contains ("VST3: installed at ~/" + text + "/vst3/Halcyra.vst3")) << run.out;

        // A staging root, likewise.
        const auto root = home.folder.getChildFile ("root-" + text);
        run = printed (runCli ("--system --root " + root.getFullPathName().quoted() + " install lv2", home.folder));
        EXPECT_EQ (run.status, 0) << name << run.err;
        EXPECT_TRUE (root.getChildFile ("usr/local/lib/lv2/Halcyra.lv2").isDirectory()) << listTree (home.folder).joinIntoString (", ");
    }

    // Latin-1 (as older systems named homes), a lone 0xff, an overlong "/", and control characters.
    for (const juce::String bytes : { "jos\\351", "end\\377", "over\\300\\257long", "new\\nline", "tab\\tbed", "esc\\033", "bell\\007" })
    {
        TemporaryFolder home;
        const auto named = "\"$(printf '" + home.folder.getFullPathName() + "/" + bytes + "')\"";
        auto run = printed (runCli ("install vst3 --vst3-dir " + named, home.folder));
        EXPECT_EQ (run.status, 2) << bytes << run.err;
        EXPECT_TRUE (run.err.contains ("argument 4 (the value of --vst3-dir) is not UTF-8 text without control characters")) << run.err;
        EXPECT_TRUE (listTree (home.folder).isEmpty()) << bytes;

        for (const juce::String variable : { "HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
            for (const auto& program : { cli, juce::File (OM_INSTALLER_EXE).getFullPathName().quoted() })
            {
                const auto setHome = variable == "HOME" ? juce::String() : " HOME=" + home.folder.getFullPathName().quoted();
                run = printed ("env -u SUDO_USER -u DOAS_USER -u PKEXEC_UID" + setHome + " " + variable + "=" + named + " " + program
                               + (program == cli ? " status" : ""));
                EXPECT_EQ (run.status, program == cli ? 4 : 1) << variable << " " << bytes << " " << program << run.err;
                EXPECT_TRUE (run.err.contains (variable + " is not UTF-8 text without control characters")) << run.err;
                EXPECT_EQ (run.err.trim().indexOfChar ('\n'), -1) << "one line: " << run.err;
                EXPECT_TRUE (listTree (home.folder).isEmpty()) << variable << " " << bytes;
            }
    }
}

// A version with a control character in an installed bundle (BEL, as a tampered file
// may hold) still gives a JSON document that JSON readers take.
TEST (Cli, StatusJsonIsValidWhateverTheBundleSays)
{
    TemporaryFolder home;
    ASSERT_EQ (printed (runCli ("install vst3", home.folder)).status, 0);
    const auto info = bundleIn (home.folder.getChildFile (".vst3"), vst3Format).getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (info.replaceWithText ("{ \"Version\": \"1.0\\u0007\\\\a\" }"));

    const auto run = printed (runCli ("status --json", home.folder)
                              + " | python3 -c 'import json, sys; "
                                "print(ascii(json.load(sys.stdin)[\"formats\"][0][\"version\"]))'");
    EXPECT_EQ (run.out.trim(), "'1.0\\x07\\\\a'") << run.err;
}

// Commands that only read write nothing (no settings file, no install folder), and
// no file planted in the folders hosts scan can hold them up: a FIFO, a link to a
// device. A system-wide look reads no account's home at all.
TEST (Cli, ReadingCommandsNeitherWriteNorHang)
{
    TemporaryFolder home;

    for (const juce::String command : { "status", "status --json", "verify", "verify --json" })
    {
        printed (runCli (command, home.folder));
        EXPECT_TRUE (listTree (home.folder).isEmpty()) << command << " wrote " << listTree (home.folder).joinIntoString (", ");
    }

    const auto vst3Info = home.folder.getChildFile (".vst3/Halcyra.vst3/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (vst3Info.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (home.folder.getChildFile (".clap").createDirectory().wasOk());
    ASSERT_TRUE (home.folder.getChildFile (".lv2/Halcyra.lv2").createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (vst3Info.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (::mkfifo (home.folder.getChildFile (".clap/Halcyra.clap").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (home.folder.getChildFile (".lv2/Halcyra.lv2/dsp.ttl"), true));

    // A hang would end at the limit, with timeout's status.
    for (const juce::String command : { "status", "status --json", "verify", "--system status", "install --check" })
    {
        const auto run = printed ("timeout 120 " + runCli (command, home.folder));
        EXPECT_NE (run.status, 124) << command << " hung";
        EXPECT_TRUE (run.status == 0 || run.status == 1) << command << ": " << run.status << run.out << run.err;

        if (command.startsWith ("--system"))
        {
            EXPECT_FALSE (run.out.contains (home.folder.getFullPathName())) << run.out;
        }
    }

    // The FIFO and the device are no versions.
    const auto json = juce::JSON::parse (printed (runCli ("status --json", home.folder)).out);
    EXPECT_TRUE (json["formats"][0]["version"].isVoid()) << juce::JSON::toString (json);
    EXPECT_TRUE (json["formats"][1]["version"].isVoid()) << juce::JSON::toString (json);
    EXPECT_TRUE (json["formats"][2]["version"].isVoid()) << juce::JSON::toString (json);
}

// status names each plug-in host installed as a Flatpak, for this user and for every
// account, and says what it sees of each installed bundle, with the command that would
// let it see the rest; read from Flatpak's own files, which it leaves as they were. A
// system-wide look reads no user's installation. (The release checks try the same
// verdicts in a real sandbox.)
TEST (Cli, StatusTellsWhatHostsInASandboxSee)
{
    TemporaryFolder home, flatpaks;
    const auto metadata = [&flatpaks] (const juce::String& installation, const juce::String& id, const juce::String& text)
    {
        const auto file = flatpaks.folder.getChildFile (installation + "/app/" + id + "/current/active/metadata");
        ASSERT_TRUE (file.create().wasOk() && file.replaceWithText (text));
    };
    metadata ("system", "org.ardour.Ardour", "[Application]\nname=org.ardour.Ardour\n\n[Context]\nfilesystems=xdg-data;~/.vst3;~/.lv2;\n");
    metadata ("user", "org.example.Host", "[Context]\nfilesystems=!home;~/.clap:ro\n\n[Extension org.freedesktop.LinuxAudio.Plugins]\n");
    metadata ("user", "org.example.Editor", "[Context]\nfilesystems=home;\n");
    ASSERT_EQ (printed (runCli ("install vst3 clap", home.folder)).status, 0);

    const auto places = "FLATPAK_USER_DIR=" + flatpaks.folder.getChildFile ("user").getFullPathName().quoted()
        + " FLATPAK_SYSTEM_DIR=" + flatpaks.folder.getChildFile ("system").getFullPathName().quoted();
    const auto before = listTree (flatpaks.folder);
    const auto run = printed (runCli ("status", home.folder, places));
    ASSERT_EQ (run.status, 0) << run.err;
    const auto override = [&home] (const juce::String& folder, const juce::String& id)
    { return "to let it, run: flatpak override --user --filesystem=" + home.folder.getFullPathName() + "/" + folder + ":ro " + id; };
    const juce::StringArray expected {
        "Hosts in a sandbox (they see only the folders they are let see):",
        "    Flatpak org.example.Host (installed for this user):",
        "        VST3: cannot see ~/.vst3/Halcyra.vst3: its permissions grant no folder that holds it; "
            + override (".vst3", "org.example.Host"),
        "        CLAP: sees ~/.clap/Halcyra.clap",
        "    Flatpak org.ardour.Ardour (installed for every account):",
        "        VST3: sees ~/.vst3/Halcyra.vst3",
        "        CLAP: cannot see ~/.clap/Halcyra.clap: its permissions grant no folder that holds it; "
            + override (".clap", "org.ardour.Ardour"),
    };
    auto lines = juce::StringArray::fromLines (run.out.trim());
    lines.removeRange (0, 3);
    EXPECT_EQ (lines.joinIntoString ("\n"), expected.joinIntoString ("\n"));

    const auto json = juce::JSON::parse (printed (runCli ("status --json", home.folder, places)).out);
    const auto vst3 = json["sandboxedHosts"][0]["formats"][0];
    EXPECT_EQ (json["sandboxedHosts"][0]["installedFor"].toString(), "user") << juce::JSON::toString (json);
    EXPECT_FALSE ((bool) vst3["sees"]);
    EXPECT_EQ (vst3["command"].toString(), override (".vst3", "org.example.Host").fromFirstOccurrenceOf ("run: ", false, false));

    const auto systemWide = printed (runCli ("--system status", home.folder, places));
    EXPECT_TRUE (systemWide.out.contains ("Flatpak org.ardour.Ardour (installed for every account):")) << systemWide.out;
    EXPECT_FALSE (systemWide.out.contains ("org.example.Host")) << systemWide.out;
    EXPECT_EQ (listTree (flatpaks.folder), before);
}
