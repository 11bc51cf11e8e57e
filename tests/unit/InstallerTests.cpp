#include "core/FileOps.h"
#include "core/Installer.h"
#include "core/ZipArchive.h"
#include "helpers/BundleHelpers.h"
#include "helpers/TestHelpers.h"

#include <chrono>
#include <map>
#include <string_view>
#include <sys/stat.h>

namespace
{
// Where the file system cannot exchange two names, for strace.
const juce::String noExchange = "-e inject=renameat2:error=EINVAL ";

juce::MemoryBlock archiveCopy (int format) { return { archives[(size_t) format].data, archives[(size_t) format].size }; }
} // namespace

TEST (Installer, InstallsIntoAMissingFolderWithFreshTimesAndDefaultModes)
{
    TemporaryFolder root;
    const auto start = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);

    for (int format = 0; format < numFormats; ++format)
    {
        const auto folder = root.folder.getChildFile ("deep/missing").getChildFile (juce::String (format));
        ASSERT_TRUE (Installer::installBundle (bundleIn (folder, format), archives[(size_t) format]).wasOk());

        EXPECT_EQ (snapshot (bundleIn (folder, format)), expectedBundle (format));
        EXPECT_TRUE (noStagingLeft (folder));
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);

        for (const auto& file : bundleIn (folder, format).findChildFiles (juce::File::findFiles, true))
            EXPECT_GT (file.getLastModificationTime(), start) << file.getFullPathName();
    }

    // The stored 0775 is not applied: libraries get the default 0644 less the umask (022 here).
    struct stat info;
    ASSERT_EQ (::stat (bundleIn (root.folder.getChildFile ("deep/missing/1"), clapFormat).getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0644u);
    EXPECT_TRUE (bundleIn (root.folder.getChildFile ("deep/missing/1"), clapFormat).existsAsFile());
}

TEST (Installer, ReplacesAnOldBundleEntirely)
{
    TemporaryFolder root;

    for (int format = 0; format < numFormats; ++format)
    {
        installOldBundle (root.folder, format);
        ASSERT_TRUE (Installer::installBundle (bundleIn (root.folder, format), archives[(size_t) format]).wasOk());
        EXPECT_EQ (snapshot (bundleIn (root.folder, format)), expectedBundle (format));
    }

    EXPECT_TRUE (noStagingLeft (root.folder));
}

TEST (Installer, ReplacesALinkedBundleWithoutTouchingItsTarget)
{
    TemporaryFolder root;
    const auto elsewhere = root.folder.getChildFile ("elsewhere/Halcyra.lv2");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.getChildFile ("keep.txt").replaceWithText ("keep"));
    const auto folder = root.folder.getChildFile ("lv2");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.createSymbolicLink (bundleIn (folder, lv2Format), true));
    const auto before = snapshot (elsewhere);

    ASSERT_TRUE (Installer::installBundle (bundleIn (folder, lv2Format), archives[lv2Format]).wasOk());
    EXPECT_FALSE (bundleIn (folder, lv2Format).isSymbolicLink());
    EXPECT_EQ (snapshot (bundleIn (folder, lv2Format)), expectedBundle (lv2Format));
    EXPECT_EQ (snapshot (elsewhere), before);

    ASSERT_TRUE (bundleIn (folder, lv2Format).deleteRecursively());
    ASSERT_TRUE (elsewhere.createSymbolicLink (bundleIn (folder, lv2Format), true));
    ASSERT_TRUE (Installer::uninstallBundle (bundleIn (folder, lv2Format)).wasOk());
    EXPECT_FALSE (bundleIn (folder, lv2Format).existsAsFile() || bundleIn (folder, lv2Format).isSymbolicLink());
    EXPECT_EQ (snapshot (elsewhere), before);
}

TEST (Installer, UninstallRemovesExactlyTheBundle)
{
    TemporaryFolder root;
    installOldBundle (root.folder, lv2Format);
    root.folder.getChildFile ("Other.lv2").createDirectory();

    EXPECT_TRUE (Installer::uninstallBundle (bundleIn (root.folder, lv2Format)).wasOk());
    EXPECT_FALSE (bundleIn (root.folder, lv2Format).exists());
    EXPECT_TRUE (root.folder.getChildFile ("Other.lv2").isDirectory());
    EXPECT_TRUE (noStagingLeft (root.folder));

    // Nothing there: success, and nothing changes.
    EXPECT_TRUE (Installer::uninstallBundle (bundleIn (root.folder, lv2Format)).wasOk());
    EXPECT_TRUE (Installer::uninstallBundle (bundleIn (root.folder.getChildFile ("absent"), vst3Format)).wasOk());
    EXPECT_FALSE (root.folder.getChildFile ("absent").exists());
}

TEST (Installer, RefusedFoldersAreNeverTouched)
{
    TemporaryFolder cwd;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    cwd.folder.setAsCurrentWorkingDirectory();

    for (const auto* value : { "", "x", "../x", "/a/../../etc" })
    {
        const auto bundle = bundleIn (Settings::folderFromSetting (value), vst3Format);
        EXPECT_TRUE (Installer::installBundle (bundle, archives[vst3Format]).failed()) << value;
        EXPECT_TRUE (Installer::uninstallBundle (bundle).failed()) << value;
    }

    previous.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (cwd.folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_FALSE (juce::File ("/Halcyra.vst3").exists());
}

TEST (Installer, PassProcessesOnlySelectedFormatsAndUnselectsThem)
{
    TemporaryFolder root;
    const Settings::InstallFolders folders { root.folder.getChildFile ("v"), root.folder.getChildFile ("c"),
                                             root.folder.getChildFile ("l") };

    std::array<bool, numFormats> selected {};
    EXPECT_FALSE (Installer::runPass (selected, false, folders, "Halcyra", archives).succeeded()) << "nothing selected reports failure";
    EXPECT_TRUE (root.folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

    selected = { true, false, true };
    EXPECT_TRUE (Installer::runPass (selected, false, folders, "Halcyra", archives).succeeded());
    EXPECT_EQ (selected, (std::array<bool, numFormats> {}));
    EXPECT_TRUE (bundleIn (folders[vst3Format], vst3Format).isDirectory());
    EXPECT_FALSE (folders[clapFormat].exists());
    EXPECT_TRUE (bundleIn (folders[lv2Format], lv2Format).isDirectory());

    selected = { false, true, true };
    EXPECT_TRUE (Installer::runPass (selected, true, folders, "Halcyra", archives).succeeded());
    EXPECT_TRUE (bundleIn (folders[vst3Format], vst3Format).isDirectory());
    EXPECT_FALSE (bundleIn (folders[lv2Format], lv2Format).exists());
    EXPECT_TRUE (folders[lv2Format].isDirectory());
}

TEST (Installer, OneFailingFormatFailsThePassButTheOthersInstall)
{
    TemporaryFolder root;
    const Settings::InstallFolders folders { root.folder.getChildFile ("v"), root.folder.getChildFile ("c"),
                                             root.folder.getChildFile ("l") };
    ASSERT_TRUE (folders[clapFormat].createDirectory().wasOk());
    ASSERT_EQ (runShell ("chattr +i " + folders[clapFormat].getFullPathName().quoted()), 0);

    std::array<bool, numFormats> selected { true, true, true };
    EXPECT_FALSE (Installer::runPass (selected, false, folders, "Halcyra", archives).succeeded());
    EXPECT_EQ (selected, (std::array<bool, numFormats> {}));
    EXPECT_TRUE (bundleIn (folders[vst3Format], vst3Format).isDirectory());
    EXPECT_FALSE (bundleIn (folders[clapFormat], clapFormat).exists());
    EXPECT_TRUE (bundleIn (folders[lv2Format], lv2Format).isDirectory());
}

// Damaged payloads, each made from the real archive.
struct Damage
{
    const char* name;
    std::function<juce::MemoryBlock (const juce::File& scratch)> make;
};

class DamagedArchive : public ::testing::TestWithParam<Damage>
{
};

TEST_P (DamagedArchive, FailsAndLeavesTheOldBundleExactlyAsItWas)
{
    TemporaryFolder root, scratch;
    installOldBundle (root.folder, lv2Format);
    const auto before = snapshot (bundleIn (root.folder, lv2Format));
    const auto damaged = GetParam().make (scratch.folder);

    EXPECT_TRUE (Installer::installBundle (bundleIn (root.folder, lv2Format), { damaged.getData(), damaged.getSize() }).failed());
    EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), before);
    EXPECT_TRUE (noStagingLeft (root.folder));
}

namespace
{
juce::MemoryBlock zipOf (const juce::File& scratch, const juce::String& files)
{
    const auto bundle = scratch.getChildFile ("Halcyra.lv2");
    bundle.createDirectory();
    bundle.getChildFile ("manifest.ttl").replaceWithText ("x");
    scratch.getChildFile ("evil.txt").replaceWithText ("x");
    juce::File ("/etc/hostname").createSymbolicLink (bundle.getChildFile ("link"), true);
    EXPECT_EQ (runShell ("cd " + scratch.getFullPathName().quoted() + " && zip -q -y out.zip " + files), 0);
    juce::MemoryBlock bytes;
    scratch.getChildFile ("out.zip").loadFileAsData (bytes);
    return bytes;
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Installer, DamagedArchive,
    ::testing::Values (
        Damage { "Truncated",
                 [] (const juce::File&)
                 {
                     auto bytes = archiveCopy (2);
                     bytes.setSize (bytes.getSize() / 2);
                     return bytes;
                 } },
        Damage { "TruncatedAtTheEnd",
                 [] (const juce::File&)
                 {
                     auto bytes = archiveCopy (2);
                     bytes.setSize (bytes.getSize() - 30);
                     return bytes;
                 } },
        Damage { "FlippedCompressedByte",
                 [] (const juce::File&)
                 {
                     auto bytes = archiveCopy (2);
                     ZipArchive zip;
                     EXPECT_TRUE (zip.open (bytes.getData(), bytes.getSize()).wasOk());
                     const auto& library = zip.getEntries()[2];
                     auto* p = const_cast<uint8_t*> (library.data) + library.compressedSize / 2;
                     *p = (uint8_t) (*p ^ 0x10);
                     return bytes;
                 } },
        Damage { "FlippedLastFileByte",
                 [] (const juce::File&)
                 {
                     auto bytes = archiveCopy (2);
                     ZipArchive zip;
                     EXPECT_TRUE (zip.open (bytes.getData(), bytes.getSize()).wasOk());
                     const auto& manifest = zip.getEntries().back();
                     auto* p = const_cast<uint8_t*> (manifest.data) + manifest.compressedSize - 1;
                     *p = (uint8_t) (*p ^ 0x01);
                     return bytes;
                 } },
        Damage { "EntryOutsideTheBundle", [] (const juce::File& scratch) { return zipOf (scratch, "Halcyra.lv2/manifest.ttl evil.txt"); } },
        Damage { "LinkEntry", [] (const juce::File& scratch) { return zipOf (scratch, "Halcyra.lv2/manifest.ttl Halcyra.lv2/link"); } },
        Damage { "WrongBundleName", [] (const juce::File&) { return archiveCopy (0); } },
        Damage { "NotAnArchive", [] (const juce::File&) { return juce::MemoryBlock (1000, true); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (Installer, EntryNamesThatLeadOutsideAreRefused)
{
    ZipArchive zip;
    const auto bytes = archiveCopy (2);
    ASSERT_TRUE (zip.open (bytes.getData(), bytes.getSize()).wasOk());
    EXPECT_TRUE (zip.checkLayout ("Halcyra.lv2").wasOk());
    EXPECT_TRUE (zip.checkLayout ("Halcyra").failed());
    EXPECT_TRUE (zip.checkLayout ("Halcyra.lv").failed());
}

// Disk full and write-protected folders, in a child process that ignores SIGXFSZ.
TEST (Installer, FullDiskOrProtectedFolderKeepsTheOldBundle)
{
    // Limits that stop the unpacking at its first byte, inside the small files and
    // one byte short of the largest file.
    ZipArchive zip;
    ASSERT_TRUE (zip.open (archives[lv2Format].data, archives[lv2Format].size).wasOk());
    uint32_t largest = 0;

    for (const auto& entry : zip.getEntries())
        largest = std::max (largest, entry.size);

    for (const auto limit : { 0u, 1u, 700u, largest / 2, largest - 1 })
    {
        TemporaryFolder root;
        installOldBundle (root.folder, lv2Format);
        const auto before = snapshot (bundleIn (root.folder, lv2Format));

        EXPECT_EQ (
            runShell ("prlimit --fsize=" + juce::String (limit) + " " + driver + " install 2 " + root.folder.getFullPathName().quoted()), 1)
            << limit;
        EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), before) << limit;
        EXPECT_TRUE (noStagingLeft (root.folder)) << limit;
    }

    {
        TemporaryFolder root;
        installOldBundle (root.folder, lv2Format);
        const auto before = snapshot (bundleIn (root.folder, lv2Format));
        ASSERT_EQ (runShell ("chattr +i " + root.folder.getFullPathName().quoted()), 0);

        EXPECT_EQ (runShell (driver + " install 2 " + root.folder.getFullPathName().quoted()), 1);
        EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), before);

        // The bundle cannot leave the folder, so removing it fails; what it held is gone.
        EXPECT_EQ (runShell (driver + " uninstall 2 " + root.folder.getFullPathName().quoted()), 1);
        EXPECT_TRUE (bundleIn (root.folder, lv2Format).isDirectory());
    }

    {
        // An ordinary user cannot write into a folder root owns.
        TemporaryFolder root;
        installOldBundle (root.folder, lv2Format);
        const auto before = snapshot (bundleIn (root.folder, lv2Format));

        EXPECT_EQ (runShell ("setpriv --reuid=65534 --regid=65534 --clear-groups " + driver + " install 2 "
                             + root.folder.getFullPathName().quoted()),
                   1);
        EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), before);
    }
}

namespace
{
juce::File bundleAside (const juce::File& bundle)
{
    for (const auto& staging : bundle.getParentDirectory().findChildFiles (juce::File::findDirectories, false, ".Halcyra.staging*"))
        if (const auto aside = staging.getChildFile ("old").getChildFile (bundle.getFileName()); FileOps::existsNoFollow (aside))
            return aside;

    return {};
}

// Stops a run (a program of the installer with its arguments) at each mutating system call it
// makes, one call at a time, and checks what a stop there leaves: every bundle is
// exactly its old or its new self, or, where an exchange was not possible, missing
// with the old one moved aside; and the next run completes every bundle.
void crashAtEveryCall (const juce::String& run, const juce::String& straceOptions, const std::vector<int>& formats,
                       const std::vector<juce::File>& bundles, const std::function<void()>& makeOldInstall)
{
    const juce::StringArray calls { "unlink", "unlinkat", "rmdir", "mkdir",  "mkdirat",  "openat",
                                    "write",  "pwrite64", "fsync", "rename", "renameat2" };
    std::vector<std::map<juce::String, juce::String>> old, expectedNew;

    auto reset = [&]
    {
        for (const auto& bundle : bundles)
            FileOps::removeTree (bundle.getParentDirectory());

        makeOldInstall();
    };

    reset();

    for (size_t i = 0; i < bundles.size(); ++i)
    {
        old.push_back (snapshot (bundles[i]));
        expectedNew.push_back (expectedBundle (formats[i]));
    }

    // How often one run makes each call.
    TemporaryFolder scratch;
    const auto log = scratch.folder.getChildFile ("calls.log");
    ASSERT_EQ (
        runShell (strace + straceOptions + "-o " + log.getFullPathName().quoted() + " -e trace=" + calls.joinIntoString (",") + " " + run),
        0);
    reset();
    std::map<juce::String, int> counts;

    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (const auto name = line.fromFirstOccurrenceOf (" ", false, false).trim().upToFirstOccurrenceOf ("(", false, false);
            calls.contains (name))
            ++counts[name];

    int crashPoints = 0;

    for (const auto& [call, count] : counts)
    {
        // An injected failure and a kill cannot share one call.
        if (straceOptions.contains ("inject=" + call + ":"))
            continue;

        for (int when = 1; when <= count; ++when)
        {
            reset();
            runShell (strace + straceOptions + "-o /dev/null -e inject=" + call + ":signal=SIGKILL:when=" + juce::String (when) + " "
                      + run);

            for (size_t i = 0; i < bundles.size(); ++i)
            {
                const auto afterCrash = snapshot (bundles[i]);
                const bool aside =
                    afterCrash.empty() && bundleAside (bundles[i]) != juce::File() && snapshot (bundleAside (bundles[i])) == old[i];
                EXPECT_TRUE (afterCrash == old[i] || afterCrash == expectedNew[i] || aside) << call << " #" << when << " " << i;
            }

            EXPECT_EQ (runShell (strace + straceOptions + "-o /dev/null " + run), 0) << call << " #" << when;

            for (size_t i = 0; i < bundles.size(); ++i)
            {
                EXPECT_EQ (snapshot (bundles[i]), expectedNew[i]) << call << " #" << when;
                EXPECT_TRUE (noStagingLeft (bundles[i].getParentDirectory())) << call << " #" << when;
            }

            ++crashPoints;
        }
    }

    EXPECT_GT (crashPoints, 20);
    std::printf ("crash points: %d, all converged\n", crashPoints);
}
} // namespace

// A kill at every mutating system call of one install: afterwards the bundle path
// holds exactly the old bundle or exactly the new one, and a second run completes it.
TEST (Installer, SurvivesAKillAtEveryMutatingCall)
{
    TemporaryFolder root;
    const auto folder = root.folder.getChildFile ("lv2");
    crashAtEveryCall (driver + " install 2 " + folder.getFullPathName().quoted(), {}, { 2 }, { bundleIn (folder, lv2Format) },
                      [&] { installOldBundle (folder, lv2Format); });
}

// The command-line program installs with the same steps: a kill at any of them
// leaves the old bundle or the new one, and its next run completes it. Its log goes
// to a home of the test's own.
TEST (Installer, TheCommandLineSurvivesAKillAtEveryMutatingCall)
{
    TemporaryFolder root, home;
    const auto folder = root.folder.getChildFile ("lv2");
    crashAtEveryCall ("env HOME=" + home.folder.getFullPathName().quoted() + " " + cli + " install lv2 --lv2-dir "
                          + folder.getFullPathName().quoted(),
                      {}, { 2 }, { bundleIn (folder, lv2Format) }, [&] { installOldBundle (folder, lv2Format); });
}

// NFS, SMB and some FUSE file systems cannot exchange two names: an update moves the
// old bundle aside, renames the new one in and removes the old one, and a run
// stopped between the two renames is put right by the next.
TEST (Installer, UpdatesWhereTheFileSystemCannotExchange)
{
    TemporaryFolder root;

    for (int format = 0; format < numFormats; ++format)
    {
        installOldBundle (root.folder, format);
        EXPECT_EQ (runShell (strace + noExchange + "-o /dev/null " + driver + " install " + juce::String (format) + " "
                             + root.folder.getFullPathName().quoted()),
                   0);
        EXPECT_EQ (snapshot (bundleIn (root.folder, format)), expectedBundle (format));
    }

    EXPECT_TRUE (noStagingLeft (root.folder));

    const auto folder = root.folder.getChildFile ("lv2");
    crashAtEveryCall (driver + " install 2 " + folder.getFullPathName().quoted(), noExchange, { 2 }, { bundleIn (folder, lv2Format) },
                      [&] { installOldBundle (folder, lv2Format); });
}

// Hosts scanning the folder while an install is paused before its swap find no
// plug-in in the staging folder.
TEST (Installer, AHostScanningMidInstallSeesNoStagedBundle)
{
    TemporaryFolder root;
    const auto folder = root.folder.getChildFile ("lv2");
    const auto lv2ls = "LV2_PATH=" + folder.getFullPathName().quoted() + " lv2ls";

    // Stopped at the rename that would put the bundle in place.
    juce::String out;
    ASSERT_EQ (runShell (juce::String (OM_FIXTURES_DIR) + "/scan-paused-install " + driver + " " + folder.getFullPathName().quoted(), &out),
               0)
        << out;
    EXPECT_TRUE (out.contains (".Halcyra.staging-lv2-")) << "the staged bundle is there: " << out;
    EXPECT_FALSE (out.contains ("https://ostrelmave.com/plugins/halcyra")) << out;

    EXPECT_TRUE (folder.findChildFiles (juce::File::findDirectories, false, ".Halcyra.staging*").isEmpty()) << "finished after resuming";
    ASSERT_EQ (runShell (lv2ls, &out), 0);
    EXPECT_TRUE (out.contains ("https://ostrelmave.com/plugins/halcyra"));
}

namespace
{
// An LV2 bundle of 300 files, zipped by Info-ZIP: it keeps an install busy long
// enough for a second one to start in the middle of it.
juce::File manyFileArchive (const juce::File& scratch, const juce::String& name, int seed)
{
    const auto bundle = scratch.getChildFile (name).getChildFile ("Halcyra.lv2");
    EXPECT_TRUE (bundle.createDirectory().wasOk());
    juce::Random random (seed);

    for (int i = 0; i < 300; ++i)
    {
        juce::MemoryBlock bytes ((size_t) (20000 + random.nextInt (30000)));
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        EXPECT_TRUE (bundle.getChildFile ("part-" + juce::String (i) + ".bin").replaceWithData (bytes.getData(), bytes.getSize()));
    }

    const auto archive = scratch.getChildFile (name + ".zip");
    EXPECT_EQ (runShell ("cd " + bundle.getParentDirectory().getFullPathName().quoted() + " && zip -q -r "
                         + archive.getFullPathName().quoted() + " Halcyra.lv2"),
               0);
    return archive;
}

// A process started now, and its exit status once it ends (or -1 after a minute).
struct BackgroundRun
{
    explicit BackgroundRun (const juce::String& command) { process.start (juce::StringArray { "/bin/sh", "-c", command }); }

    int status()
    {
        process.readAllProcessOutput();
        return process.waitForProcessToFinish (60000) ? (int) process.getExitCode() : -1;
    }

    juce::ChildProcess process;
};
} // namespace

// Two copies installing into one folder at once (a double-click starts two): they
// take turns, and a run that reports success has left its complete bundle. The
// second copy starts once the first holds the folder's lock, and is held for two
// seconds before its swap, so the first one's bundle can be looked at when it ends.
TEST (Installer, TwoCopiesAtOnceTakeTurnsAndNeverReportAnIncompleteBundle)
{
    TemporaryFolder scratch, root;
    const auto first = manyFileArchive (scratch.folder, "first", 1), second = manyFileArchive (scratch.folder, "second", 2);
    const auto firstBundle = snapshot (scratch.folder.getChildFile ("first/Halcyra.lv2"));
    const auto secondBundle = snapshot (scratch.folder.getChildFile ("second/Halcyra.lv2"));
    const auto bundle = root.folder.getChildFile ("Halcyra.lv2");
    const auto install = [&] (const juce::File& archive)
    { return driver + " install-zip " + archive.getFullPathName().quoted() + " " + bundle.getFullPathName().quoted(); };
    const juce::String holdSwap = "-e inject=rename:delay_enter=2000000 -e inject=renameat2:delay_enter=2000000 ";
    const auto lock = lockFileOf (root.folder);

    for (int round = 0; round < 10; ++round)
    {
        FileOps::removeTree (root.folder);
        BackgroundRun one (install (first));
        // On a busy machine the second could otherwise start its turn first.
        EXPECT_TRUE (waitUntil ([&] { return ! one.process.isRunning() || isLockHeld (lock); }, 60000)) << "round " << round;
        BackgroundRun two (strace + holdSwap + "-o /dev/null " + install (second));

        EXPECT_EQ (one.status(), 0) << "round " << round;
        EXPECT_EQ (snapshot (bundle), firstBundle) << "round " << round << ": the first copy's bundle, complete";
        EXPECT_EQ (two.status(), 0) << "round " << round;
        EXPECT_EQ (snapshot (bundle), secondBundle) << "round " << round << ": the second copy's bundle, complete";
        EXPECT_TRUE (noStagingLeft (root.folder)) << "round " << round;
    }
}

// A run's staging folder is its own while it works, even to a run that works without
// the install folder's lock (a package build locks only its root): that run passes
// over it, and the first run's bundle goes in whole.
TEST (Installer, ALiveStagingFolderIsNeverTakenForALeftover)
{
    TemporaryFolder scratch, root;
    const auto archive = manyFileArchive (scratch.folder, "many", 3);
    const auto manyBundle = snapshot (scratch.folder.getChildFile ("many/Halcyra.lv2"));
    const auto folder = root.folder.getChildFile ("usr/local/lib/lv2");
    const juce::String holdSwap = "-e inject=rename:delay_enter=2000000 -e inject=renameat2:delay_enter=2000000 ";

    BackgroundRun first (strace + holdSwap + "-o /dev/null " + driver + " install-zip " + archive.getFullPathName().quoted() + " "
                         + bundleIn (folder, lv2Format).getFullPathName().quoted());
    ASSERT_TRUE (waitUntil ([&] { return ! noStagingLeft (folder); })) << "the first run is at work";

    juce::String out;
    EXPECT_EQ (runShell (cli + " install lv2 --system --root " + root.folder.getFullPathName().quoted() + " 2>&1", &out), 0) << out;
    EXPECT_EQ (first.status(), 0);
    EXPECT_EQ (snapshot (bundleIn (folder, lv2Format)), manyBundle) << "the first run's bundle, whole";
    EXPECT_TRUE (noStagingLeft (folder));
}

// A run waits for the folder's lock only so long, then fails and leaves the bundle alone.
TEST (Installer, WaitsABoundedTimeForAnotherRunInTheSameFolder)
{
    TemporaryFolder root;
    installOldBundle (root.folder, lv2Format);
    const auto before = snapshot (bundleIn (root.folder, lv2Format));
    const auto folder = root.folder.getFullPathName().quoted();

    const auto lock = lockFileOf (root.folder).quoted();

    juce::String out;
    EXPECT_EQ (runShell ("flock " + lock + " " + driver + " install 2 " + folder + " 300 2>&1", &out), 1);
    EXPECT_TRUE (out.contains ("another installer is still working in " + root.folder.getFullPathName())) << out;
    EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), before);

    // Held for a second by another process: this run waits its turn, then installs.
    BackgroundRun holder ("flock " + lock + " sleep 1");
    EXPECT_TRUE (waitUntil ([&] { return ! holder.process.isRunning() || isLockHeld (lockFileOf (root.folder)); }, 60000));
    EXPECT_EQ (runShell (driver + " install 2 " + folder), 0);
    EXPECT_EQ (holder.status(), 0);
    EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), expectedBundle (lv2Format));
}

// A place for the locks that is broken (a file where the state folder should be, a
// runtime folder that may not change) is left for the others; only when no place
// can hold a lock does the install fail, saying where the trouble is.
TEST (Installer, ABrokenPlaceForTheLocksIsLeftForAnother)
{
    TemporaryFolder root, home, runtime;
    ASSERT_TRUE (home.folder.getChildFile (".local").createDirectory().wasOk());
    ASSERT_TRUE (home.folder.getChildFile (".local/state").replaceWithText ("not a folder"));
    // The runtime folder's lock folder is there, but no file can be made in it.
    const auto runtimeLocks = runtime.folder.getChildFile ("om_installer");
    ASSERT_TRUE (runtimeLocks.createDirectory().wasOk());
    ASSERT_EQ (runShell ("chmod 700 " + runtime.folder.getFullPathName().quoted() + " " + runtimeLocks.getFullPathName().quoted()
                         + " && chattr +i " + runtimeLocks.getFullPathName().quoted()),
               0);
    const auto install = driver + " install 2 " + root.folder.getFullPathName().quoted();
    const auto inHome = [&] (const juce::String& environment)
    { return "env " + environment + " HOME=" + home.folder.getFullPathName().quoted() + " "; };

    juce::String out;
    EXPECT_EQ (runShell (inHome ("-u XDG_RUNTIME_DIR") + install + " 2>&1", &out), 0) << "no runtime folder: " << out;
    EXPECT_EQ (runShell (inHome ("XDG_RUNTIME_DIR=" + runtime.folder.getFullPathName().quoted()) + install + " 2>&1", &out), 0)
        << "a runtime folder that may not change: " << out;
    EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), expectedBundle (lv2Format));

    // Nobody's account has no home, and this home's state folder is a file: no place at all.
    ASSERT_EQ (runShell ("chown -R 65534:65534 " + root.folder.getFullPathName().quoted() + " " + home.folder.getFullPathName().quoted()),
               0);
    EXPECT_EQ (runShell ("setpriv --reuid=65534 --regid=65534 --clear-groups " + inHome ("-u XDG_RUNTIME_DIR") + install + " 2>&1", &out),
               1);
    EXPECT_TRUE (out.contains ("(where the installer keeps its locks)")) << out;
    EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), expectedBundle (lv2Format));
}

// A wait is counted on a clock that never wraps: 20 s before the 32-bit millisecond
// counter wraps (49.7 days after boot, here made so by a time namespace), a run
// still waits for a held lock, and installs once it is let go.
TEST (Installer, WaitsForALockAcrossTheMillisecondCountersWrap)
{
    TemporaryFolder root, scratch;
    installOldBundle (root.folder, lv2Format);
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    const auto offset = (1LL << 32) / 1000 - 20 - (long long) uptime;
    const auto trace = scratch.folder.getChildFile ("flock.trace");
    auto other = std::make_unique<HeldLock> (root.folder);

    BackgroundRun run ("unshare --time --monotonic=" + juce::String (offset) + " --fork env " + strace + "-e trace=flock -o "
                       + trace.getFullPathName().quoted() + " " + driver + " install 2 " + root.folder.getFullPathName().quoted()
                       + " 60000");
    EXPECT_TRUE (waitUntil ([&] { return trace.loadFileAsString().retainCharacters ("\n").length() >= 3; }))
        << "it keeps trying: " << trace.loadFileAsString();
    other.reset();
    EXPECT_EQ (run.status(), 0) << trace.loadFileAsString();
    EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), expectedBundle (lv2Format));
}

// Process ids repeat (in a container the installer can be process 1): a leftover
// staging folder whose name holds the same id is never taken for this run's.
TEST (Installer, ALeftoverWithThisRunsProcessIdIsNeverReused)
{
    TemporaryFolder root;
    const auto stale = root.folder.getChildFile (".Halcyra.staging-lv2-1/payload/Halcyra.lv2/stale.txt");
    ASSERT_TRUE (stale.create().wasOk());
    ASSERT_EQ (runShell ("chattr +i " + stale.getFullPathName().quoted()), 0); // a remainder that cannot go

    EXPECT_EQ (runShell ("unshare --pid --fork " + driver + " install 2 " + root.folder.getFullPathName().quoted()), 0);
    EXPECT_EQ (snapshot (bundleIn (root.folder, lv2Format)), expectedBundle (lv2Format));
}

// An uninstall that could not remove everything keeps saying so, at every later
// uninstall, until the remainder is gone.
TEST (Installer, APartlyFailedUninstallFailsUntilItsRemainderIsGone)
{
    TemporaryFolder root;
    installOldBundle (root.folder, vst3Format);
    const auto resources = bundleIn (root.folder, vst3Format).getChildFile ("Contents/Resources");
    ASSERT_EQ (runShell ("chattr +i " + resources.getFullPathName().quoted()), 0);
    const auto uninstall = driver + " uninstall 0 " + root.folder.getFullPathName().quoted();

    EXPECT_EQ (runShell (uninstall), 1);
    EXPECT_FALSE (FileOps::existsNoFollow (bundleIn (root.folder, vst3Format))) << "gone from where hosts look";
    EXPECT_EQ (runShell (uninstall), 1) << "the hidden remainder is still there";

    ASSERT_EQ (runShell ("chattr -R -i " + root.folder.getFullPathName().quoted()), 0);
    EXPECT_EQ (runShell (uninstall), 0);
    EXPECT_TRUE (noStagingLeft (root.folder));
    EXPECT_TRUE (root.folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}

// A link at the bundle path, even one that leads nowhere, occupies it: the format
// counts as installed and an uninstall removes the link.
TEST (Installer, ADanglingLinkAtTheBundlePathIsPresentAndRemovable)
{
    TemporaryFolder root;
    const auto bundle = bundleIn (root.folder, clapFormat);
    ASSERT_TRUE (root.folder.getChildFile ("nowhere").createSymbolicLink (bundle, false));

    EXPECT_TRUE (isBundlePresent (bundle));
    EXPECT_TRUE (Installer::uninstallBundle (bundle).wasOk());
    EXPECT_FALSE (isBundlePresent (bundle));
    EXPECT_FALSE (FileOps::existsNoFollow (bundle));
}

// Where a file system refuses direct writes (some FUSE and network file systems),
// a large library is written the ordinary way: whether it refuses the direct
// opening of the file or the first direct write. (The run is kept to one thread,
// the system refusing it any other, so its calls come in one order.)
TEST (Installer, WritesLargeLibrariesWhereDirectWritesAreRefused)
{
    ZipArchive zip;
    ASSERT_TRUE (zip.open (archives[vst3Format].data, archives[vst3Format].size).wasOk());
    ASSERT_GT (zip.getEntries()[3].size, 1u << 20) << "the VST3 library is large enough to be written directly";
    const auto oneThread = strace + "-e inject=clone3:error=EAGAIN ";

    // Which of the run's calls are the library's direct opening and first direct write.
    TemporaryFolder probe;
    const auto log = probe.folder.getChildFile ("calls.log");
    ASSERT_EQ (runShell (oneThread + "-o " + log.getFullPathName().quoted() + " -e trace=openat,pwrite64,clone3 " + driver + " install 0 "
                         + probe.folder.getChildFile ("vst3").getFullPathName().quoted()),
               0);
    int directOpen = 0, directWrite = 0, opens = 0, writes = 0;

    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
    {
        if (line.contains (" openat(") && ++opens > 0 && directOpen == 0 && line.contains ("O_DIRECT"))
            directOpen = opens;

        if (line.contains (" pwrite64(") && ++writes > 0 && directWrite == 0
            && line.fromLastOccurrenceOf ("= ", false, false).getLargeIntValue() >= (1 << 20))
            directWrite = writes;
    }

    ASSERT_GT (directOpen, 0);
    ASSERT_GT (directWrite, 0);

    for (const auto& refusal : { "-e inject=openat:error=EINVAL:when=" + juce::String (directOpen) + " ",
                                 "-e inject=pwrite64:error=EINVAL:when=" + juce::String (directWrite) + " " })
    {
        TemporaryFolder root;
        EXPECT_EQ (runShell (oneThread + refusal + "-o /dev/null " + driver + " install 0 " + root.folder.getFullPathName().quoted()), 0)
            << refusal;
        EXPECT_EQ (snapshot (bundleIn (root.folder, vst3Format)), expectedBundle (vst3Format)) << refusal;
    }
}

// The three formats of a pass run at the same time, so their calls interleave:
// a kill at any of them leaves each bundle old or new, and the next pass completes all.
TEST (Installer, APassSurvivesAKillAtEveryMutatingCallOfItsFormats)
{
    TemporaryFolder home;
    const auto folders = Settings::defaultInstallFolders (home.folder);
    crashAtEveryCall (driver + " pass install " + home.folder.getFullPathName().quoted(), {}, { 0, 1, 2 },
                      { bundleIn (folders[vst3Format], vst3Format), bundleIn (folders[clapFormat], clapFormat),
                        bundleIn (folders[lv2Format], lv2Format) },
                      [&]
                      {
                          for (int format = 0; format < numFormats; ++format)
                              installOldBundle (folders[(size_t) format], format);
                      });
}

namespace
{
// A staging folder left by a run that stopped after moving the old bundle aside
// (a copy of the bundle at the bundle path), with its new bundle still staged or not.
juce::File makeLeftover (const juce::File& bundle, bool newStillStaged)
{
    const auto leftover = bundle.getParentDirectory().getChildFile (".Halcyra.staging-lv2-left");
    EXPECT_TRUE (leftover.getChildFile ("old").createDirectory().wasOk());
    EXPECT_EQ (runShell ("cp -a " + bundle.getFullPathName().quoted() + " " + leftover.getChildFile ("old").getFullPathName().quoted()), 0);

    if (newStillStaged)
    {
        EXPECT_TRUE (leftover.getChildFile ("payload").createDirectory().wasOk());
        EXPECT_EQ (
            runShell ("cp -a " + bundle.getFullPathName().quoted() + " " + leftover.getChildFile ("payload").getFullPathName().quoted()),
            0);
    }

    return leftover;
}

// A run that gets past putting back what an earlier run left and then fails: the disk is full.
const juce::String fullDisk = "prlimit --fsize=4096 ";

// An old LV2 bundle in a folder of its own, and the driver's command that installs over it.
struct OldLv2Install
{
    TemporaryFolder folder;
    juce::File bundle = [this]
    {
        installOldBundle (folder.folder, lv2Format);
        return bundleIn (folder.folder, lv2Format);
    }();
    std::map<juce::String, juce::String> old = snapshot (bundle);
    juce::String install = driver + " install 2 " + folder.folder.getFullPathName().quoted();
};
} // namespace

// Where names cannot be exchanged and moving the new bundle in fails (an I/O error,
// or something else took the bundle path in that moment), the old bundle is put
// back. When even that fails, the staging folder stays with the old bundle in it,
// the reason says where, and the next run puts it back.
TEST (Installer, AFailedFallbackSwapNeverLosesTheOldBundle)
{
    const OldLv2Install lv2;
    const auto& [root, bundle, old, install] = lv2;

    // The renames: the old bundle aside, the new one in, the old one back.
    EXPECT_EQ (runShell (strace + noExchange + "-e inject=rename:error=EIO:when=2 -o /dev/null " + install), 1);
    EXPECT_EQ (snapshot (bundle), old);
    EXPECT_TRUE (noStagingLeft (root.folder));

    juce::String out;
    EXPECT_EQ (runShell (strace + noExchange + "-e inject=rename:error=EIO:when=2+ -o /dev/null " + install + " 2>&1", &out), 1);
    EXPECT_FALSE (FileOps::existsNoFollow (bundle));
    ASSERT_NE (bundleAside (bundle), juce::File()) << "the only copy is kept";
    EXPECT_EQ (snapshot (bundleAside (bundle)), old);
    EXPECT_TRUE (out.contains ("it is kept in " + bundleAside (bundle).getFullPathName())) << out;

    EXPECT_EQ (runShell (fullDisk + install), 1);
    EXPECT_EQ (snapshot (bundle), old) << "put back by the next run";
    EXPECT_TRUE (noStagingLeft (root.folder));
}

// What a stopped run left is put right only as far as that is safe: an old bundle
// moved aside between the two moves goes back; when it cannot, the leftover stays
// (the reason says where) for a later run; an old copy whose run had already moved
// its new bundle in is stale and never comes back, not even after the user has
// removed the bundle.
TEST (Installer, LeftoversOfAStoppedRunArePutRightOnlyWhenSafe)
{
    const OldLv2Install lv2;
    const auto& [root, bundle, old, install] = lv2;

    const auto leftover = makeLeftover (bundle, true);
    ASSERT_TRUE (FileOps::removeTree (bundle).wasOk());

    juce::String out;
    EXPECT_EQ (runShell (strace + "-e inject=rename:error=EIO:when=1 -o /dev/null " + fullDisk + install + " 2>&1", &out), 1);
    EXPECT_FALSE (FileOps::existsNoFollow (bundle));
    EXPECT_EQ (snapshot (leftover.getChildFile ("old/Halcyra.lv2")), old) << "the leftover that could not be put back stays";
    EXPECT_TRUE (out.contains ("it is kept in " + leftover.getChildFile ("old/Halcyra.lv2").getFullPathName())) << out;

    EXPECT_EQ (runShell (fullDisk + install), 1);
    EXPECT_EQ (snapshot (bundle), old) << "put back once it can be";
    EXPECT_TRUE (noStagingLeft (root.folder));

    // Stale: the run that left it had put its new bundle in; the user then removed it.
    makeLeftover (bundle, false);
    ASSERT_TRUE (FileOps::removeTree (bundle).wasOk());
    EXPECT_EQ (runShell (fullDisk + install), 1);
    EXPECT_FALSE (FileOps::existsNoFollow (bundle)) << "a removed bundle does not come back";
    EXPECT_TRUE (noStagingLeft (root.folder));
}

// In a folder other users may write in (a studio's shared plug-in folder), only this
// user's staging folders are used: another user's planted "old" bundle never reaches
// the bundle path, where hosts would load it; another user's leftovers and locks do
// not make this user's runs fail or wait.
TEST (Installer, AFolderSharedWithOtherUsersHoldsNothingOfTheirsForUs)
{
    TemporaryFolder root;
    const auto shared = root.folder.getChildFile ("shared");
    ASSERT_TRUE (shared.createDirectory().wasOk());
    ASSERT_EQ (runShell ("chmod 1777 " + shared.getFullPathName().quoted()), 0);
    const auto bundle = bundleIn (shared, lv2Format);

    // Planted by user 65534: a leftover that looks like a stopped run's.
    const auto planted = shared.getChildFile (".Halcyra.staging-lv2-planted");
    for (const auto* part : { "old/Halcyra.lv2/planted.so", "payload/Halcyra.lv2/planted.so" })
        ASSERT_TRUE (planted.getChildFile (part).create().wasOk());
    ASSERT_EQ (runShell ("chown -R 65534:65534 " + planted.getFullPathName().quoted()), 0);

    EXPECT_EQ (runShell (fullDisk + driver + " install 2 " + shared.getFullPathName().quoted()), 1);
    EXPECT_FALSE (FileOps::existsNoFollow (bundle)) << "the planted bundle was not moved in";
    EXPECT_TRUE (planted.getChildFile ("old/Halcyra.lv2/planted.so").existsAsFile()) << "nor touched";

    // Another user runs in the same folder: this user's leftovers do not fail its
    // uninstall, and neither does this user's lock on the folder hold it up.
    TemporaryFolder otherHome;
    ASSERT_EQ (runShell ("chown 65534:65534 " + otherHome.folder.getFullPathName().quoted()), 0);
    ASSERT_TRUE (Installer::installBundle (bundle, archives[lv2Format]).wasOk());
    ASSERT_EQ (runShell ("chown -R 65534:65534 " + bundle.getFullPathName().quoted()), 0) << "the other user's bundle";
    makeLeftover (bundle, false);
    HeldLock ours (shared);
    juce::String out;
    EXPECT_EQ (runShell ("setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + otherHome.folder.getFullPathName().quoted()
                             + " XDG_RUNTIME_DIR= " + driver + " uninstall 2 " + shared.getFullPathName().quoted() + " 300 2>&1",
                         &out),
               0)
        << out;
    EXPECT_FALSE (FileOps::existsNoFollow (bundle));
}

// Install folders inside other formats' folders or bundles (the CLAP folder inside
// the VST3 bundle, the LV2 folder inside the VST3 folder) are worked in one after
// the other, in format order: after every pass each bundle is there.
TEST (Installer, NestedInstallFoldersAreWorkedInOneAfterTheOther)
{
    TemporaryFolder home;
    auto folders = Settings::defaultInstallFolders (home.folder);
    folders[clapFormat] = folders[vst3Format].getChildFile ("clap");
    folders[lv2Format] = folders[clapFormat].getChildFile ("lv2");

    for (int round = 0; round < 5; ++round)
    {
        std::array<bool, numFormats> selected { true, true, true };
        EXPECT_TRUE (Installer::runPass (selected, false, folders, "Halcyra", archives).succeeded()) << "round " << round;

        for (int format = 0; format < numFormats; ++format)
            EXPECT_EQ (snapshot (bundleIn (folders[(size_t) format], format)), expectedBundle (format)) << "round " << round;
    }
}

// A folder inside another format's bundle would go with that bundle whenever it is
// replaced or removed: refused before anything is written, whichever formats are
// selected and whether or not that bundle is there yet; the other formats go on.
TEST (Installer, AFolderInsideAnotherFormatsBundleIsRefused)
{
    struct Case
    {
        juce::String name;
        int inner, outer;   // the format whose folder lies inside the other's bundle
        juce::String below; // the folder, below the outer bundle
        bool outerInstalledFirst;
    };

    const Case cases[] = {
        { "VST3 in the LV2 bundle", vst3Format, lv2Format, "", true },
        { "VST3 below the LV2 bundle, LV2 not there yet", vst3Format, lv2Format, "x86_64", false },
        { "LV2 in the CLAP library's place", lv2Format, clapFormat, "", false },
        { "CLAP in the VST3 bundle's Contents", clapFormat, vst3Format, "Contents", true },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder home;
        auto folders = Settings::defaultInstallFolders (home.folder);
        const auto outerBundle = bundleIn (folders[(size_t) c.outer], c.outer);
        folders[(size_t) c.inner] = c.below.isEmpty() ? outerBundle : outerBundle.getChildFile (c.below);

        if (c.outerInstalledFirst)
        {
            ASSERT_TRUE (Installer::installBundle (outerBundle, archives[(size_t) c.outer]).wasOk());
        }

        const auto before = snapshot (outerBundle);

        for (const bool innerOnly : { true, false })
        {
            std::array<bool, numFormats> selected { true, true, true };

            if (innerOnly)
                selected = {}, selected[(size_t) c.inner] = true;

            const auto outcome = Installer::runPass (selected, false, folders, "Halcyra", archives);

            for (const auto& format : outcome.formats)
            {
                if (format.format == c.inner)
                {
                    EXPECT_TRUE (format.result.getErrorMessage().contains ("lies inside the " + format_names[c.outer] + " bundle "
                                                                           + outerBundle.getFullPathName()))
                        << c.name << ": " << format.result.getErrorMessage();
                }
                else
                {
                    EXPECT_TRUE (format.result.wasOk()) << c.name << ": " << format.result.getErrorMessage();
                }
            }

            if (innerOnly)
            {
                EXPECT_EQ (snapshot (outerBundle), before) << c.name << ": something was written into the other bundle";
            }
        }

        EXPECT_EQ (snapshot (outerBundle), expectedBundle (c.outer)) << c.name;
    }
}

// What a failure says names the real trouble, not a step of the installer's own.
TEST (Installer, ReasonsNameTheRealTrouble)
{
    TemporaryFolder root;
    const auto file = root.folder.getChildFile ("a-file");
    ASSERT_TRUE (file.create().wasOk());

    struct Case
    {
        juce::String command, reason;
    };

    const auto folder = root.folder.getChildFile ("mounted").getFullPathName();
    const auto q = folder.quoted();
    const Case cases[] = {
        { driver + " install 2 " + file.getFullPathName().quoted(), file.getFullPathName() + " is a file, not a folder" },
        { driver + " install 2 /proc/self", "/proc/self is a folder of the kernel (/proc or /sys), not one that can hold plug-ins" },
        // An uninstall where the folder's file system is read-only: nothing goes.
        { "mkdir -p " + q + " && unshare --mount sh -c 'mount -t tmpfs tmpfs " + q + " && " + driver + " install 2 " + q
              + " && mount -o remount,ro " + q + " && " + driver + " uninstall 2 " + q + "'",
          "cannot remove " + folder + "/Halcyra.lv2: Read-only file system" },
        // An uninstall where the folder may not change: what is inside goes, the folder stays.
        { driver + " install 2 " + q + " && chattr +i " + q + " && " + driver + " uninstall 2 " + q,
          "removed what was inside " + folder + "/Halcyra.lv2, but the empty folder itself remains: cannot remove " + folder
              + "/Halcyra.lv2: Operation not permitted" },
    };

    for (const auto& c : cases)
    {
        juce::String out;
        runShell ("chattr -R -i " + q + " 2>/dev/null; rm -rf " + q);
        EXPECT_NE (runShell ("(" + c.command + ") 2>&1", &out), 0) << c.command;
        EXPECT_EQ (out.trim(), c.reason) << c.command;
    }
}
