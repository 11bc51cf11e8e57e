#include "FileOps.h"
#include "Installer.h"
#include "TestHelpers.h"
#include "ZipArchive.h"

#include <map>
#include <string_view>
#include <sys/stat.h>

namespace
{
const auto archives = Installer::embeddedArchives();

juce::String digest (const void* data, size_t size)
{
    const auto hash = std::hash<std::string_view>() (std::string_view (static_cast<const char*> (data), size));
    return "file:" + juce::String ((juce::int64) size) + ":" + juce::String::toHexString ((juce::int64) hash);
}

juce::File bundleIn (const juce::File& folder, int format) { return bundlePathFor (folder, "Halcyra", format); }

// Everything below a path: kind, link target and file bytes, for byte-exact comparisons.
std::map<juce::String, juce::String> snapshot (const juce::File& path)
{
    std::map<juce::String, juce::String> result;
    std::function<void (const juce::File&, const juce::String&)> visit = [&] (const juce::File& f, const juce::String& name)
    {
        if (f.isSymbolicLink())
            result[name] = "link:" + f.getLinkedTarget().getFullPathName();
        else if (f.isDirectory())
        {
            result[name] = "folder";

            for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false))
                visit (child, name + "/" + child.getFileName());
        }
        else if (f.existsAsFile())
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            result[name] = digest (bytes.getData(), bytes.getSize());
        }
    };
    visit (path, path.getFileName());
    return result;
}

// What the archive says the bundle must hold.
std::map<juce::String, juce::String> expectedBundle (int format)
{
    ZipArchive zip;
    EXPECT_TRUE (zip.open (archives[(size_t) format].data, archives[(size_t) format].size).wasOk());
    EntryInflater inflater;
    InflateBuffer bytes;
    std::map<juce::String, juce::String> result;

    for (const auto& entry : zip.getEntries())
    {
        if (entry.isFolder)
            result[entry.name.dropLastCharacters (1)] = "folder";
        else
        {
            EXPECT_TRUE (inflater.inflate (entry, bytes).wasOk());
            result[entry.name] = digest (bytes.data(), bytes.size());
        }
    }

    return result;
}

bool noStagingLeft (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".Halcyra.staging*").isEmpty();
}

// Makes an old, working install that holds one file no archive has.
void installOldBundle (const juce::File& folder, int format)
{
    ASSERT_TRUE (Installer::installBundle (bundleIn (folder, format), archives[(size_t) format]).wasOk());
    const auto bundle = bundleIn (folder, format);

    if (bundle.isDirectory())
        bundle.getChildFile ("user-preset.txt").replaceWithText ("mine");
}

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
    ASSERT_EQ (::stat (bundleIn (root.folder.getChildFile ("deep/missing/1"), 1).getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0644u);
    EXPECT_TRUE (bundleIn (root.folder.getChildFile ("deep/missing/1"), 1).existsAsFile());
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
    ASSERT_TRUE (elsewhere.createSymbolicLink (bundleIn (folder, 2), true));
    const auto before = snapshot (elsewhere);

    ASSERT_TRUE (Installer::installBundle (bundleIn (folder, 2), archives[2]).wasOk());
    EXPECT_FALSE (bundleIn (folder, 2).isSymbolicLink());
    EXPECT_EQ (snapshot (bundleIn (folder, 2)), expectedBundle (2));
    EXPECT_EQ (snapshot (elsewhere), before);

    ASSERT_TRUE (bundleIn (folder, 2).deleteRecursively());
    ASSERT_TRUE (elsewhere.createSymbolicLink (bundleIn (folder, 2), true));
    ASSERT_TRUE (Installer::uninstallBundle (bundleIn (folder, 2)).wasOk());
    EXPECT_FALSE (bundleIn (folder, 2).existsAsFile() || bundleIn (folder, 2).isSymbolicLink());
    EXPECT_EQ (snapshot (elsewhere), before);
}

TEST (Installer, UninstallRemovesExactlyTheBundle)
{
    TemporaryFolder root;
    installOldBundle (root.folder, 2);
    root.folder.getChildFile ("Other.lv2").createDirectory();

    EXPECT_TRUE (Installer::uninstallBundle (bundleIn (root.folder, 2)).wasOk());
    EXPECT_FALSE (bundleIn (root.folder, 2).exists());
    EXPECT_TRUE (root.folder.getChildFile ("Other.lv2").isDirectory());
    EXPECT_TRUE (noStagingLeft (root.folder));

    // Nothing there: success, and nothing changes.
    EXPECT_TRUE (Installer::uninstallBundle (bundleIn (root.folder, 2)).wasOk());
    EXPECT_TRUE (Installer::uninstallBundle (bundleIn (root.folder.getChildFile ("absent"), 0)).wasOk());
    EXPECT_FALSE (root.folder.getChildFile ("absent").exists());
}

TEST (Installer, RefusedFoldersAreNeverTouched)
{
    TemporaryFolder cwd;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    cwd.folder.setAsCurrentWorkingDirectory();

    for (const auto* value : { "", "x", "../x", "/a/../../etc" })
    {
        const auto bundle = bundleIn (Settings::folderFromSetting (value), 0);
        EXPECT_TRUE (Installer::installBundle (bundle, archives[0]).failed()) << value;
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
    EXPECT_FALSE (Installer::runPass (selected, false, folders, "Halcyra", archives)) << "nothing selected reports failure";
    EXPECT_TRUE (root.folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

    selected = { true, false, true };
    EXPECT_TRUE (Installer::runPass (selected, false, folders, "Halcyra", archives));
    EXPECT_EQ (selected, (std::array<bool, numFormats> {}));
    EXPECT_TRUE (bundleIn (folders[0], 0).isDirectory());
    EXPECT_FALSE (folders[1].exists());
    EXPECT_TRUE (bundleIn (folders[2], 2).isDirectory());

    selected = { false, true, true };
    EXPECT_TRUE (Installer::runPass (selected, true, folders, "Halcyra", archives));
    EXPECT_TRUE (bundleIn (folders[0], 0).isDirectory());
    EXPECT_FALSE (bundleIn (folders[2], 2).exists());
    EXPECT_TRUE (folders[2].isDirectory());
}

TEST (Installer, OneFailingFormatFailsThePassButTheOthersInstall)
{
    TemporaryFolder root;
    const Settings::InstallFolders folders { root.folder.getChildFile ("v"), root.folder.getChildFile ("c"),
                                             root.folder.getChildFile ("l") };
    ASSERT_TRUE (folders[1].createDirectory().wasOk());
    ASSERT_EQ (runShell ("chattr +i " + folders[1].getFullPathName().quoted()), 0);

    std::array<bool, numFormats> selected { true, true, true };
    EXPECT_FALSE (Installer::runPass (selected, false, folders, "Halcyra", archives));
    EXPECT_EQ (selected, (std::array<bool, numFormats> {}));
    EXPECT_TRUE (bundleIn (folders[0], 0).isDirectory());
    EXPECT_FALSE (bundleIn (folders[1], 1).exists());
    EXPECT_TRUE (bundleIn (folders[2], 2).isDirectory());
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
    installOldBundle (root.folder, 2);
    const auto before = snapshot (bundleIn (root.folder, 2));
    const auto damaged = GetParam().make (scratch.folder);

    EXPECT_TRUE (Installer::installBundle (bundleIn (root.folder, 2), { damaged.getData(), damaged.getSize() }).failed());
    EXPECT_EQ (snapshot (bundleIn (root.folder, 2)), before);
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
    const auto driver = juce::File (OM_TEST_DRIVER).getFullPathName().quoted();

    // Limits that stop the unpacking at its first byte, inside the small files and
    // one byte short of the largest file.
    ZipArchive zip;
    ASSERT_TRUE (zip.open (archives[2].data, archives[2].size).wasOk());
    uint32_t largest = 0;

    for (const auto& entry : zip.getEntries())
        largest = std::max (largest, entry.size);

    for (const auto limit : { 0u, 1u, 700u, largest / 2, largest - 1 })
    {
        TemporaryFolder root;
        installOldBundle (root.folder, 2);
        const auto before = snapshot (bundleIn (root.folder, 2));

        EXPECT_EQ (
            runShell ("prlimit --fsize=" + juce::String (limit) + " " + driver + " install 2 " + root.folder.getFullPathName().quoted()), 1)
            << limit;
        EXPECT_EQ (snapshot (bundleIn (root.folder, 2)), before) << limit;
        EXPECT_TRUE (noStagingLeft (root.folder)) << limit;
    }

    {
        TemporaryFolder root;
        installOldBundle (root.folder, 2);
        const auto before = snapshot (bundleIn (root.folder, 2));
        ASSERT_EQ (runShell ("chattr +i " + root.folder.getFullPathName().quoted()), 0);

        EXPECT_EQ (runShell (driver + " install 2 " + root.folder.getFullPathName().quoted()), 1);
        EXPECT_EQ (snapshot (bundleIn (root.folder, 2)), before);

        // The bundle cannot leave the folder, so removing it fails; what it held is gone.
        EXPECT_EQ (runShell (driver + " uninstall 2 " + root.folder.getFullPathName().quoted()), 1);
        EXPECT_TRUE (bundleIn (root.folder, 2).isDirectory());
    }

    {
        // An ordinary user cannot write into a folder root owns.
        TemporaryFolder root;
        installOldBundle (root.folder, 2);
        const auto before = snapshot (bundleIn (root.folder, 2));

        EXPECT_EQ (runShell ("setpriv --reuid=65534 --regid=65534 --clear-groups " + driver + " install 2 "
                             + root.folder.getFullPathName().quoted()),
                   1);
        EXPECT_EQ (snapshot (bundleIn (root.folder, 2)), before);
    }
}

// A kill at every mutating system call of one install: afterwards the bundle path
// holds exactly the old bundle or exactly the new one, and a second run completes it.
TEST (Installer, SurvivesAKillAtEveryMutatingCall)
{
    const auto driver = juce::File (OM_TEST_DRIVER).getFullPathName().quoted();
    const juce::StringArray calls { "unlink", "unlinkat", "rmdir", "mkdir", "mkdirat", "openat", "write", "fsync", "rename", "renameat2" };
    TemporaryFolder root;
    const auto folder = root.folder.getChildFile ("lv2");
    const auto bundle = bundleIn (folder, 2);
    const auto expectedNew = expectedBundle (2);

    auto resetToOldBundle = [&]
    {
        FileOps::removeTree (folder);
        installOldBundle (folder, 2);
        return snapshot (bundle);
    };
    const auto old = resetToOldBundle();

    // How often one install makes each call.
    const auto log = root.folder.getChildFile ("calls.log");
    // LeakSanitizer cannot run under a tracer; the sanitized build runs these without it.
    const juce::String strace = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq ";
    ASSERT_EQ (runShell (strace + "-o " + log.getFullPathName().quoted() + " -e trace=" + calls.joinIntoString (",") + " " + driver
                         + " install 2 " + folder.getFullPathName().quoted()),
               0);
    std::map<juce::String, int> counts;

    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (const auto name = line.fromFirstOccurrenceOf (" ", false, false).trim().upToFirstOccurrenceOf ("(", false, false);
            calls.contains (name))
            ++counts[name];

    int crashPoints = 0;

    for (const auto& [call, count] : counts)
    {
        for (int when = 1; when <= count; ++when)
        {
            resetToOldBundle();
            runShell (strace + "-o /dev/null -e trace=" + call + " -e inject=" + call + ":signal=SIGKILL:when=" + juce::String (when) + " "
                      + driver + " install 2 " + folder.getFullPathName().quoted());

            const auto afterCrash = snapshot (bundle);
            EXPECT_TRUE (afterCrash == old || afterCrash == expectedNew) << call << " #" << when;

            EXPECT_EQ (runShell (driver + " install 2 " + folder.getFullPathName().quoted()), 0) << call << " #" << when;
            EXPECT_EQ (snapshot (bundle), expectedNew) << call << " #" << when;
            EXPECT_TRUE (noStagingLeft (folder)) << call << " #" << when;
            ++crashPoints;
        }
    }

    EXPECT_GT (crashPoints, 20);
    std::printf ("crash points: %d, all converged\n", crashPoints);
}

// Hosts scanning the folder while an install is paused before its swap find no
// plug-in in the staging folder.
TEST (Installer, AHostScanningMidInstallSeesNoStagedBundle)
{
    TemporaryFolder root;
    const auto folder = root.folder.getChildFile ("lv2");
    const auto driver = juce::File (OM_TEST_DRIVER).getFullPathName().quoted();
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
