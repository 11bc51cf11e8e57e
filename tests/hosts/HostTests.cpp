// The bundles INSTALL puts down, loaded by the hosts musicians use: lilv and jalv
// for LV2, Ardour's VST3 scanner, Qtractor's CLAP scanner. Each check also runs
// against a copy with a truncated library, so none can pass without loading.
#include "core/Installer.h"
#include "helpers/TestHelpers.h"

#include <sys/stat.h>

namespace
{
const juce::File hostRoot { OM_HOSTS_DIR };
const juce::String uri = "https://ostrelmave.com/plugins/halcyra";

// All three formats installed into a fresh home folder by the real pass, or the
// bundles in the home folder OM_INSTALLED_HOME names (the release file's, put
// there through its window).
struct InstalledHome
{
    InstalledHome()
    {
        if (const auto* given = std::getenv ("OM_INSTALLED_HOME"))
        {
            folders = Settings::defaultInstallFolders (juce::File (given));
            return;
        }

        std::array<bool, numFormats> selected { true, true, true };
        EXPECT_TRUE (Installer::runPass (selected, false, folders, "Halcyra", Installer::embeddedArchives()).succeeded());
    }

    juce::File bundle (int format) const { return bundlePathFor (folders[(size_t) format], "Halcyra", format); }

    TemporaryFolder home;
    Settings::InstallFolders folders = Settings::defaultInstallFolders (home.folder);
};

// A copy of a bundle beside the original whose library is cut short.
juce::File brokenCopy (const juce::File& bundle, const juce::String& library, const juce::File& into)
{
    const auto copy = into.getChildFile (bundle.getFileName());
    into.createDirectory();
    EXPECT_EQ (runShell ("cp -r " + bundle.getFullPathName().quoted() + " " + copy.getFullPathName().quoted()), 0);
    const auto lib = library.isEmpty() ? copy : copy.getChildFile (library);
    EXPECT_EQ (::truncate (lib.getFullPathName().toRawUTF8(), 4096), 0);
    return copy;
}

juce::File hostTool (const juce::String& name)
{
    const auto found = hostRoot.findChildFiles (juce::File::findFiles, true, name);
    return found.isEmpty() ? juce::File() : found[0];
}

juce::String ardourScan (const juce::File& bundle, const juce::File& home)
{
    const auto scanner = hostTool ("ardour-vst3-scanner");
    juce::String out;
    // It keeps a scan cache under HOME.
    runShell ("HOME=" + home.getFullPathName().quoted() + " LD_LIBRARY_PATH=" + scanner.getParentDirectory().getFullPathName().quoted()
                  + " " + scanner.getFullPathName().quoted() + " -f -v " + bundle.getFullPathName().quoted() + " 2>&1",
              &out);
    return out;
}

juce::String qtractorScan (const juce::File& clap)
{
    juce::String out;
    runShell ("echo " + ("CLAP:" + clap.getFullPathName()).quoted() + " | " + hostTool ("qtractor_plugin_scan").getFullPathName().quoted()
                  + " 2>/dev/null",
              &out);
    return out;
}

// A JACK server on the dummy backend, with a name of its own. It is stopped by
// its own PID with SIGTERM, so it leaves no entry behind in JACK's server registry
// (a killed server's entry stays, and JACK allows only a few).
struct JackServer
{
    JackServer()
    {
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        runShell ("jackd --no-realtime -n " + name + " -d dummy -r 48000 -p 256 > /dev/null 2>&1 < /dev/null & echo $!", &pid);
        pid = pid.trim();
        EXPECT_GT (pid.getIntValue(), 0);
        EXPECT_EQ (runShell ("jack_wait -s " + name + " -w -t 60 > /dev/null"), 0) << "the server is up";
    }

    ~JackServer()
    {
        runShell ("kill -TERM " + pid + "; for i in $(seq 50); do kill -0 " + pid + " 2>/dev/null || exit 0; sleep 0.1; done; kill -KILL "
                  + pid);
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }

    juce::String name = "om_test_" + juce::String (juce::Random::getSystemRandom().nextInt (1000000));
    juce::String pid;
};

juce::String jalvRun (const juce::File& lv2Folder)
{
    juce::String out;
    runShell ("LV2_PATH=" + lv2Folder.getFullPathName().quoted() + " timeout -s INT 3 jalv " + uri + " < /dev/null 2>&1", &out);
    return out;
}
} // namespace

TEST (Hosts, LilvListsAndJalvRunsTheLv2Plugin)
{
    InstalledHome installed;
    const auto lv2 = installed.folders[lv2Format];
    juce::String out;

    ASSERT_EQ (runShell ("LV2_PATH=" + lv2.getFullPathName().quoted() + " lv2ls", &out), 0);
    EXPECT_EQ (out.trim(), uri);

    JackServer jack;
    out = jalvRun (lv2);
    EXPECT_TRUE (out.contains ("Block length:")) << out;
    EXPECT_FALSE (out.containsIgnoreCase ("failed")) << out;

    const auto broken = brokenCopy (installed.bundle (2), "libHalcyra.so", installed.home.folder.getChildFile ("broken"));
    out = jalvRun (broken.getParentDirectory());
    EXPECT_FALSE (out.contains ("Block length:")) << out;
}

TEST (Hosts, ArdoursScannerFindsTheVst3Plugin)
{
    InstalledHome installed;
    ASSERT_TRUE (hostTool ("ardour-vst3-scanner").existsAsFile());

    const auto out = ardourScan (installed.bundle (0), installed.home.folder);
    EXPECT_TRUE (out.contains ("Found Plugin:")) << out;
    EXPECT_TRUE (out.contains ("Halcyra")) << out;

    const auto broken =
        brokenCopy (installed.bundle (0), "Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so", installed.home.folder.getChildFile ("broken"));
    EXPECT_FALSE (ardourScan (broken, installed.home.folder).contains ("Found Plugin:"));
}

TEST (Hosts, QtractorsScannerFindsTheClapPlugin)
{
    InstalledHome installed;
    ASSERT_TRUE (hostTool ("qtractor_plugin_scan").existsAsFile());

    const auto out = qtractorScan (installed.bundle (1));
    EXPECT_TRUE (out.startsWith ("CLAP|Halcyra|2:2|")) << out;

    const auto broken = brokenCopy (installed.bundle (1), {}, installed.home.folder.getChildFile ("broken"));
    EXPECT_FALSE (qtractorScan (broken).contains ("CLAP|"));
}

TEST (Hosts, LibrariesAreInstalledReadableNotExecutableAndPortable)
{
    InstalledHome installed;

    for (const auto& library : { installed.bundle (0).getChildFile ("Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so"), installed.bundle (1),
                                 installed.bundle (2).getChildFile ("libHalcyra.so") })
    {
        struct stat info;
        ASSERT_EQ (::stat (library.getFullPathName().toRawUTF8(), &info), 0) << library.getFullPathName();
        EXPECT_EQ (info.st_mode & 0777, 0644u) << library.getFullPathName();

        juce::String headers, dynamic, symbols;
        runShell ("readelf -lW " + library.getFullPathName().quoted(), &headers);
        runShell ("readelf -dW " + library.getFullPathName().quoted(), &dynamic);
        runShell ("objdump -T " + library.getFullPathName().quoted(), &symbols);

        const auto stack = headers.fromFirstOccurrenceOf ("GNU_STACK", false, false).upToFirstOccurrenceOf ("\n", false, false);
        EXPECT_TRUE (stack.contains ("RW ")) << stack;
        EXPECT_FALSE (stack.contains ("RWE")) << stack;

        for (const auto& line : juce::StringArray::fromLines (dynamic))
        {
            if (line.contains ("(NEEDED)"))
            {
                for (const auto* unwanted : { "curl", "gtk", "webkit" })
                    EXPECT_FALSE (line.containsIgnoreCase (unwanted)) << line;
            }
        }

        // Debian 12 ships glibc 2.36: nothing newer may be asked for.
        for (const auto& token : juce::StringArray::fromTokens (symbols, " \n()", ""))
        {
            if (token.startsWith ("GLIBC_2."))
            {
                EXPECT_LE (token.fromFirstOccurrenceOf ("GLIBC_2.", false, false).getIntValue(), 36) << token;
            }
        }
    }
}
