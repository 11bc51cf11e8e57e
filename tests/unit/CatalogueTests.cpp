/*
 * Checks the resources embedded in the program against the files they were made from, and the
 * lookup functions that find them by symbol. The plain tests walk the generated name table,
 * compare the bytes with the files on disk and try names that must not match. The parameterised
 * tests take one row of expectations per plug-in archive and check it twice: the embedded bytes
 * through ZipArchive, and the payload file through the unzip program.
 */
#include "BinaryData.h"
#include "core/ZipArchive.h"
#include "helpers/TestHelpers.h"

#include <sys/stat.h>

namespace
{
const juce::File resources { OM_RESOURCES_DIR };
const juce::File payload { OM_PAYLOAD_DIR };

// Takes an original file name such as "lv2.zip", not a symbol such as "lv2_zip": the extension
// alone decides which folder is searched.
juce::File sourceOf (const juce::String& fileName)
{
    return fileName.endsWith (".zip") ? payload.getChildFile (fileName) : resources.getChildFile (fileName);
}
} // namespace

TEST (Catalogue, ListsTheResourcesInOrder)
{
    const char* expected[] = {
        "lv2_zip",       "clap_zip",         "vst3_zip",      "SourceSansProBold_ttf", "SourceSansProRegular_ttf", "om_ferro_png",
        "icon_aax_svg",  "icon_auv2_svg",    "icon_auv3_svg", "icon_clap_svg",         "icon_discord_svg",         "icon_eula_svg",
        "icon_help_svg", "icon_install_svg", "icon_lv2_svg",  "icon_mail_svg",         "icon_manual_svg",          "icon_success_svg",
        "icon_vst3_svg", "icon_warning_svg", "icon_web_svg"
    };

    // Has to stop the test on a mismatch, because the loop below indexes both arrays up to 20.
    ASSERT_EQ (BinaryData::namedResourceListSize, 21);

    for (int i = 0; i < 21; ++i)
        EXPECT_STREQ (BinaryData::namedResourceList[i], expected[i]) << i;

    // The two tables run in parallel: index 3 is SourceSansProBold_ttf in one and its file name in
    // the other.
    EXPECT_STREQ (BinaryData::originalFilenames[3], "SourceSansPro-Bold.ttf");
    EXPECT_STREQ (BinaryData::originalFilenames[20], "icon_web.svg");
}

TEST (Catalogue, EveryResourceHoldsItsFileFollowedByAZeroByte)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = -1;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        juce::MemoryBlock file;
        ASSERT_TRUE (sourceOf (BinaryData::originalFilenames[i]).loadFileAsData (file)) << BinaryData::originalFilenames[i];

        ASSERT_NE (data, nullptr);
        EXPECT_EQ ((size_t) size, file.getSize()) << BinaryData::originalFilenames[i];
        EXPECT_EQ (std::memcmp (data, file.getData(), file.getSize()), 0) << BinaryData::originalFilenames[i];
        // The zero byte lies just past the reported size, so size counts only the file's own
        // bytes.
        EXPECT_EQ (data[size], 0) << BinaryData::originalFilenames[i];
    }

    EXPECT_EQ (BinaryData::lv2_zipSize, (int) payload.getChildFile ("lv2.zip").getSize());
    EXPECT_EQ (BinaryData::SourceSansProRegular_ttfSize, (int) resources.getChildFile ("SourceSansPro-Regular.ttf").getSize());
}

TEST (Catalogue, LooksUpOnlyExactSymbols)
{
    int size = -1;
    // Compares addresses, not text: the lookup must hand back the embedded array itself.
    EXPECT_EQ (BinaryData::getNamedResource ("lv2_zip", size), BinaryData::lv2_zip);
    EXPECT_EQ (size, BinaryData::lv2_zipSize);

    // Near misses: the file name instead of the symbol, other letter case, nothing, one character
    // short and one too many.
    for (const char* name : { "lv2.zip", "LV2_ZIP", "Lv2_zip", "", "lv2_zi", "lv2_zipx", "SourceSansPro-Bold.ttf" })
    {
        // Starting from -1 shows that a failed lookup itself writes 0, rather than leaving the
        // caller's value.
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }

    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (Catalogue, ANameSharingASymbolsHashIsNotThatResource)
{
    // "Aa" and "BB" share the hash 31 * h + c; so do these two spellings, built
    // from "lv2_zip" by trading one step of the first letter against the second.
    int size = -1;
    // Gives "mW2_zip": 31 * 109 + 87 and 31 * 108 + 118 are both 3466, and the rest of the name is
    // the same. A lookup that trusted the hash without comparing the text would return the LV2
    // archive here.
    const std::string collision = std::string (1, (char) ('l' + 1)) + (char) ('v' - 31) + "2_zip";
    EXPECT_EQ (BinaryData::getNamedResource (collision.c_str(), size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (Catalogue, OriginalFilenames)
{
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("SourceSansProBold_ttf"), "SourceSansPro-Bold.ttf");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("vst3_zip"), "vst3.zip");
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("icon_vst3.svg"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("ICON_VST3_SVG"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (nullptr), nullptr);
}

// The archive table: entry, folder or file, permission bits.
struct ArchiveRow
{
    // Folder names end in a slash, as ZIP archives store them.
    const char* name;
    bool isFolder;
    uint32_t permissions;
};

struct ArchiveCase
{
    // Serves three purposes: the lookup key, the source of the payload's file name and the test's
    // name suffix, so it may hold only letters, digits and underscores.
    const char* symbol;
    const char* topLevel;
    std::vector<ArchiveRow> rows;
};

class PayloadArchive : public ::testing::TestWithParam<ArchiveCase>
{
};

TEST_P (PayloadArchive, HasTheEntriesOrderMethodsAndModesOfTheTable)
{
    const auto& expected = GetParam();
    int size = 0;
    const auto* data = BinaryData::getNamedResource (expected.symbol, size);
    ZipArchive zip;
    ASSERT_TRUE (zip.open (data, (size_t) size).wasOk());

    const auto& entries = zip.getEntries();
    // Stops on a mismatch, since the loop uses one index for both lists; a reordered archive
    // therefore fails too.
    ASSERT_EQ (entries.size(), expected.rows.size());

    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].name, expected.rows[i].name);
        EXPECT_EQ (entries[i].isFolder, expected.rows[i].isFolder);
        // In the ZIP format method 0 is stored and 8 is deflated: folders have nothing to
        // compress, files must be deflated.
        EXPECT_EQ (entries[i].method, expected.rows[i].isFolder ? 0 : 8) << entries[i].name;
        EXPECT_EQ (entries[i].permissions, expected.rows[i].permissions) << entries[i].name;

        if (expected.rows[i].isFolder)
        {
            EXPECT_EQ (entries[i].size, 0u);
        }
    }

    EXPECT_TRUE (zip.checkLayout (expected.topLevel).wasOk());
}

TEST_P (PayloadArchive, UnpacksToOneTopLevelItem)
{
    const auto& expected = GetParam();
    TemporaryFolder target;
    // Turns "clap_zip" into "clap.zip".
    const auto archive = payload.getChildFile (juce::String (expected.symbol).replace ("_zip", ".zip"));

    ASSERT_EQ (runShell ("unzip -q " + archive.getFullPathName().quoted() + " -d " + target.folder.getFullPathName().quoted()), 0);

    // Not recursive, and hidden items count as well, so a stray dot file beside the bundle would
    // fail the test.
    const auto items = target.folder.findChildFiles (juce::File::findFilesAndDirectories, false);
    ASSERT_EQ (items.size(), 1);
    EXPECT_EQ (items[0].getFileName(), expected.topLevel);
    // The CLAP plug-in is a single library file; the LV2 and VST3 bundles are folders.
    EXPECT_EQ (items[0].isDirectory(), juce::String (expected.topLevel) != "Halcyra.clap");
}

// Rows follow the order of the entries in each archive. OM_VST3_ARCH_FOLDER is joined to its
// neighbours by literal concatenation, so it must be a string literal.
INSTANTIATE_TEST_SUITE_P (Catalogue, PayloadArchive,
                          ::testing::Values (ArchiveCase { "lv2_zip",
                                                           "Halcyra.lv2",
                                                           { { "Halcyra.lv2/", true, 0775 },
                                                             { "Halcyra.lv2/dsp.ttl", false, 0644 },
                                                             { "Halcyra.lv2/libHalcyra.so", false, 0775 },
                                                             { "Halcyra.lv2/ui.ttl", false, 0644 },
                                                             { "Halcyra.lv2/manifest.ttl", false, 0644 } } },
                                             ArchiveCase { "clap_zip", "Halcyra.clap", { { "Halcyra.clap", false, 0775 } } },
                                             ArchiveCase { "vst3_zip",
                                                           "Halcyra.vst3",
                                                           { { "Halcyra.vst3/", true, 0775 },
                                                             { "Halcyra.vst3/Contents/", true, 0775 },
                                                             { "Halcyra.vst3/Contents/" OM_VST3_ARCH_FOLDER "/", true, 0775 },
                                                             { "Halcyra.vst3/Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so", false, 0775 },
                                                             { "Halcyra.vst3/Contents/Resources/", true, 0775 },
                                                             { "Halcyra.vst3/Contents/Resources/moduleinfo.json", false, 0664 } } }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.symbol); });
