// Installing in a stream: the payload archives carry restart points, so a large
// file is inflated in chunks on several workers and written as each is ready; the
// whole file is still checked, a chunk that lies is refused, and a kill while
// chunks are in flight leaves the old bundle or the new one, never a mix.
#include "core/FileOps.h"
#include "core/Installer.h"
#include "core/ZipArchive.h"
#include "helpers/BundleHelpers.h"

#include <set>

namespace
{
uint32_t read32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }

// An LV2 bundle whose library is 24 MiB (half random, half zeros, as machine code
// compresses), packed by the build's packer with a restart point every MiB.
struct LargeBundle
{
    LargeBundle()
    {
        const auto bundle = scratch.folder.getChildFile ("Halcyra.lv2");
        EXPECT_TRUE (bundle.createDirectory().wasOk());
        juce::MemoryBlock library (24 << 20, true);
        juce::Random random (19);

        for (size_t i = 0; i < library.getSize(); i += 8192)
            random.fillBitsRandomly (static_cast<char*> (library.getData()) + i, 4096);

        EXPECT_TRUE (bundle.getChildFile ("libHalcyra.so").replaceWithData (library.getData(), library.getSize()));
        EXPECT_TRUE (bundle.getChildFile ("manifest.ttl").replaceWithText ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"));
        EXPECT_EQ (runShell ("cd " + scratch.folder.getFullPathName().quoted() + " && " + juce::String (OM_PACK).quoted() + " "
                             + archive.getFullPathName().quoted()
                             + " 1048576 Halcyra.lv2/ Halcyra.lv2/libHalcyra.so Halcyra.lv2/manifest.ttl"),
                   0);
        archive.loadFileAsData (bytes);
    }

    TemporaryFolder scratch;
    juce::File archive = scratch.folder.getChildFile ("large.zip");
    juce::MemoryBlock bytes;

    juce::File staged() const { return scratch.folder.getChildFile ("Halcyra.lv2"); }

    // Where the library's restart points are, in the archive's central directory.
    uint8_t* restartPoints()
    {
        auto* base = static_cast<uint8_t*> (bytes.getData());
        const auto directory = read32 (base + bytes.getSize() - 22 + 16);

        for (auto* p = base + directory; p + 4 < base + bytes.getSize(); ++p)
            if (p[0] == 0x6f && p[1] == 0x6d && (p[2] | (p[3] << 8)) == 23 * 8)
                return p + 4;

        return nullptr;
    }
};

} // namespace

// The payload archives: standard zip files other tools read, whose large files are
// cut into chunks at the build's restart points, one after the other.
TEST (Stream, ThePayloadArchivesCarryRestartPointsOtherReadersSkip)
{
    for (const auto* name : { "vst3.zip", "clap.zip", "lv2.zip" })
    {
        const auto archive = juce::File (OM_PAYLOAD_DIR).getChildFile (name).getFullPathName().quoted();
        EXPECT_EQ (runShell ("unzip -tq " + archive), 0) << name;
        EXPECT_EQ (runShell ("bsdtar -tf " + archive + " >/dev/null"), 0) << name;
    }

    ZipArchive zip;
    const auto archive = Installer::embeddedArchives()[vst3Format];
    ASSERT_TRUE (zip.open (archive.data, archive.size).wasOk());
    const auto& library = zip.getEntries()[3];
    ASSERT_GT (library.size, (uint32_t) OM_RESTART_BYTES) << "the VST3 library is large enough to have a restart point";
    ASSERT_EQ (library.chunks.size(), (library.size + OM_RESTART_BYTES - 1) / OM_RESTART_BYTES);

    for (size_t i = 0; i < library.chunks.size(); ++i)
    {
        EXPECT_EQ (library.chunks[i].begin, i * OM_RESTART_BYTES);
        EXPECT_EQ (library.chunks[i].end, std::min<size_t> ((i + 1) * OM_RESTART_BYTES, library.size));
        EXPECT_EQ (library.chunks[i].compressedBegin, i == 0 ? 0 : library.chunks[i - 1].compressedEnd);
    }

    EXPECT_EQ (library.chunks.back().compressedEnd, library.compressedSize);
}

// One large file's chunks are inflated and written by several workers, and the file
// comes out whole.
TEST (Stream, ALargeFileIsInflatedOnSeveralWorkers)
{
    LargeBundle large;
    TemporaryFolder root;
    const auto log = root.folder.getChildFile ("writes.log");
    const auto bundle = root.folder.getChildFile ("lv2/Halcyra.lv2");

    ASSERT_EQ (runShell (strace + "-e trace=pwrite64 -o " + log.getFullPathName().quoted() + " " + driver + " install-zip "
                         + large.archive.getFullPathName().quoted() + " " + bundle.getFullPathName().quoted()),
               0);
    EXPECT_TRUE (sameTree (bundle, large.staged()));

    std::set<juce::String> writers;

    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (line.contains ("pwrite64") && line.contains (" = 1048576")) // whole, or resumed after another thread's call
            writers.insert (line.upToFirstOccurrenceOf (" ", false, false));

    EXPECT_GE (writers.size(), 2u) << log.loadFileAsString().substring (0, 2000);
}

// Restart points that do not tell the truth are found out: the install fails and
// the old bundle stays exactly as it was.
TEST (Stream, RestartPointsThatLieAreRefused)
{
    struct Lie
    {
        const char* name;
        size_t point;     // which restart point
        int compressed;   // added to its compressed offset
        int uncompressed; // added to its uncompressed offset
    };

    const Lie lies[] = {
        { "an uncompressed offset a byte off", 5, 0, 1 },
        { "a compressed offset inside a block", 5, 3, 0 },
        { "points out of order", 6, -600000, 0 },
        { "a point past the end", 22, 0, 30 << 20 },
    };

    for (const auto& lie : lies)
    {
        LargeBundle large;
        TemporaryFolder root;
        const auto bundle = root.folder.getChildFile ("Halcyra.lv2");
        ASSERT_TRUE (Installer::installBundle (bundle, Installer::embeddedArchives()[2]).wasOk());
        auto* points = large.restartPoints();
        ASSERT_NE (points, nullptr);

        auto* entry = points + lie.point * 8;
        const auto compressed = read32 (entry) + (uint32_t) lie.compressed, uncompressed = read32 (entry + 4) + (uint32_t) lie.uncompressed;

        for (int i = 0; i < 4; ++i)
        {
            entry[i] = (uint8_t) (compressed >> (8 * i));
            entry[4 + i] = (uint8_t) (uncompressed >> (8 * i));
        }

        TemporaryFolder copy; // the old bundle, as it was
        ASSERT_EQ (runShell ("cp -a " + bundle.getFullPathName().quoted() + " " + copy.folder.getFullPathName().quoted()), 0);
        EXPECT_TRUE (Installer::installBundle (bundle, { large.bytes.getData(), large.bytes.getSize() }).failed()) << lie.name;
        EXPECT_TRUE (sameTree (bundle, copy.folder.getChildFile ("Halcyra.lv2"))) << lie.name;
        EXPECT_TRUE (root.folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".Halcyra.staging*").isEmpty()) << lie.name;
    }
}

// A kill at a write of a large file's chunks, while others are in flight on other
// workers: the bundle is its old self or its new self, and the next run completes
// it. (strace counts each thread's calls: the run dies at the first worker to make
// its n-th write, so only the first few n kill.)
TEST (Stream, AKillWhileChunksAreInFlightLeavesTheOldBundleOrTheNew)
{
    LargeBundle large;
    TemporaryFolder root, old;
    const auto bundle = root.folder.getChildFile ("Halcyra.lv2");
    const auto install = driver + " install-zip " + large.archive.getFullPathName().quoted() + " " + bundle.getFullPathName().quoted();
    const auto oldBundle = old.folder.getChildFile ("Halcyra.lv2");
    ASSERT_TRUE (Installer::installBundle (oldBundle, Installer::embeddedArchives()[2]).wasOk());

    int kills = 0;

    for (int when = 1; when <= 8; ++when)
    {
        FileOps::removeTree (root.folder);
        ASSERT_EQ (runShell ("mkdir -p " + root.folder.getFullPathName().quoted() + " && cp -a " + oldBundle.getFullPathName().quoted()
                             + " " + root.folder.getFullPathName().quoted()),
                   0);

        if (runShell (strace + "-o /dev/null -e inject=pwrite64:signal=SIGKILL:when=" + juce::String (when) + " " + install) != 0)
            ++kills;

        EXPECT_TRUE (sameTree (bundle, oldBundle) || sameTree (bundle, large.staged())) << "killed at write " << when;
        EXPECT_EQ (runShell (install), 0) << when;
        EXPECT_TRUE (sameTree (bundle, large.staged())) << when;
        EXPECT_TRUE (root.folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".Halcyra.staging*").isEmpty()) << when;
    }

    EXPECT_GE (kills, 3) << "the kills came while the file was being written";
}

// A deflated entry longer than the reader inflates in one go (no restart points:
// four files of 256 MiB of zeros, 1 MiB zipped) is refused before anything is
// written: the old bundle stays, and the run's memory stays small.
TEST (Stream, ALongPieceWithoutRestartPointsIsRefusedInLittleMemory)
{
    TemporaryFolder scratch, root;
    const auto bundle = scratch.folder.getChildFile ("Halcyra.lv2");
    ASSERT_TRUE (bundle.createDirectory().wasOk());
    ASSERT_EQ (runShell ("cd " + bundle.getFullPathName().quoted()
                         + " && for i in 1 2 3 4; do head -c 256M /dev/zero >zeros-$i.bin; done && cd .. && zip -q -r large.zip "
                           "Halcyra.lv2 && rm -r Halcyra.lv2"),
               0);
    const auto target = root.folder.getChildFile ("Halcyra.lv2");
    ASSERT_TRUE (target.createDirectory().wasOk() && target.getChildFile ("manifest.ttl").replaceWithText ("the old bundle"));

    juce::String out;
    EXPECT_EQ (runShell (driver + " peak install-zip " + scratch.folder.getChildFile ("large.zip").getFullPathName().quoted() + " "
                             + target.getFullPathName().quoted() + " 2>&1",
                         &out),
               1);
    EXPECT_TRUE (out.contains ("bytes without a restart point (at most 4194304)")) << out;
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's own bookkeeping is not the installer's memory
    EXPECT_LE (out.fromFirstOccurrenceOf ("peak memory: ", false, false).getIntValue(), 32 * 1024) << out;
#endif
    EXPECT_EQ (target.getChildFile ("manifest.ttl").loadFileAsString(), "the old bundle");
    EXPECT_EQ (target.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
