// Deciding what an install does with a bundle that is there, by reading it: the
// versions compared as numbers, and a comparison that a hostile bundle cannot hang,
// lead outside the bundle or make read without end.
#include "core/Plan.h"
#include "helpers/BundleHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>

TEST (Plan, VersionsCompareAsDottedNumbers)
{
    struct Case
    {
        const char *a, *b;
        std::optional<int> order;
    };

    const Case cases[] = {
        { "1.0.4", "1.0.4", 0 },       { "1.0.10", "1.0.9", 1 },  { "1.0.3", "1.0.4", -1 },
        { "2", "1.99.99", 1 },         { "1.0", "1.0.0", 0 },     { "1.0.0.1", "1.0", 1 },
        { "01.002", "1.2", 0 },        { "1.0.4", "1.0.40", -1 }, { "99999999999999999999.1", "99999999999999999999.0", 1 },
        { "1.0.4-beta", "1.0.4", {} }, { "", "1.0.4", {} },       { "1..0", "1.0", {} },
        { ".1", "0.1", {} },           { "1.0.", "1.0", {} },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (Plan::compareVersions (c.a, c.b), c.order) << c.a << " against " << c.b;

        if (c.order.has_value())
        {
            EXPECT_EQ (Plan::compareVersions (c.b, c.a), -*c.order) << c.b << " against " << c.a;
        }
    }
}

// A FIFO or a link where the archive has a file, a link out of the bundle where it
// has a folder, a huge sparse file and a hundred thousand extra files: each is a
// difference, none is opened for reading past what the archive gives, and the
// comparison ends (a FIFO opened for reading would wait for a writer for ever).
TEST (Plan, AHostileBundleIsComparedWithoutHangingOrLeavingIt)
{
    TemporaryFolder folder, outside;
    const auto vst3 = bundleIn (folder.folder, vst3Format), lv2 = bundleIn (folder.folder, lv2Format);
    ASSERT_TRUE (Installer::installBundle (vst3, archives[vst3Format]).wasOk());
    ASSERT_TRUE (Installer::installBundle (lv2, archives[lv2Format]).wasOk());

    // VST3: its Contents a link to a whole copy elsewhere; the version is not read through it.
    ASSERT_EQ (runShell ("mv " + vst3.getChildFile ("Contents").getFullPathName().quoted() + " " + outside.folder.getFullPathName().quoted()
                         + " && ln -s " + outside.folder.getChildFile ("Contents").getFullPathName().quoted() + " "
                         + vst3.getChildFile ("Contents").getFullPathName().quoted()),
               0);
    EXPECT_EQ (Inspect::versionOf (vst3, vst3Format), "");
    Inspect::Comparison comparison;
    ASSERT_TRUE (Inspect::compare (vst3, archives[vst3Format], mode_t (022), comparison).wasOk());
    EXPECT_FALSE (comparison.same());

    for (const auto& difference : comparison.named)
    {
        if (difference.path != vst3.getChildFile ("Contents"))
        {
            EXPECT_EQ (difference.what, "missing") << difference.path.getFullPathName() << ": read through the link";
        }
    }

    // LV2: its description a FIFO, its library a sparse file of 64 GiB, and 100,000 files more.
    const auto description = lv2.getChildFile ("dsp.ttl"), library = lv2.getChildFile ("libHalcyra.so");
    ASSERT_TRUE (description.deleteFile() && library.deleteFile());
    ASSERT_EQ (::mkfifo (description.getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_EQ (runShell ("truncate -s 64G " + library.getFullPathName().quoted()), 0);
    const auto extra = lv2.getChildFile ("extra");
    ASSERT_TRUE (extra.createDirectory().wasOk());

    for (int i = 0; i < 100000; ++i)
        ::close (::open (extra.getChildFile (juce::String (i)).getFullPathName().toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));

    EXPECT_EQ (Inspect::versionOf (lv2, lv2Format), "");
    Inspect::Comparison lv2Comparison;
    ASSERT_TRUE (Inspect::compare (lv2, archives[lv2Format], mode_t (022), lv2Comparison).wasOk());
    EXPECT_EQ (lv2Comparison.count, 100000u + 3u) << "the FIFO, the library and the extra folder with its files";
    EXPECT_EQ (lv2Comparison.named.size(), Inspect::Comparison::namedAtMost);
    std::map<juce::String, juce::String> said;

    for (const auto& difference : lv2Comparison.named)
        said[difference.path.getFileName()] = difference.what;

    EXPECT_EQ (said["dsp.ttl"], "changed: not a file");
    EXPECT_TRUE (said["libHalcyra.so"].startsWith ("changed: 68719476736 bytes, expected ")) << said["libHalcyra.so"];

    // The plan for it: the version cannot be read, so the bundle is replaced.
    Installer::FormatOutcome format { lv2Format, lv2, FileOps::Result::ok() };
    Plan::decide (format, archives[lv2Format], {}, false);
    EXPECT_EQ (format.action, Installer::Action::replace);
}
