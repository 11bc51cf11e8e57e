// The stand-in bundles are real plug-ins: genuine shared objects with the entry
// points hosts look for, and an LV2 bundle that lilv lists.
#include "BinaryData.h"
#include "core/Installer.h"
#include "core/Unpacker.h"
#include "core/Vst3Machine.h"
#include "helpers/TestHelpers.h"

namespace
{
juce::File unpack (const juce::File& into, const char* archive)
{
    EXPECT_EQ (runShell ("unzip -q " + juce::File (OM_PAYLOAD_DIR).getChildFile (archive).getFullPathName().quoted() + " -d "
                         + into.getFullPathName().quoted()),
               0);
    return into;
}

juce::String dynamicSymbols (const juce::File& library)
{
    juce::String out;
    EXPECT_EQ (runShell ("nm -D --defined-only " + library.getFullPathName().quoted(), &out), 0);
    return out;
}
} // namespace

TEST (Payload, LibrariesExportTheirFormatsEntryPoints)
{
    TemporaryFolder folder;
    unpack (folder.folder, "lv2.zip");
    unpack (folder.folder, "clap.zip");
    unpack (folder.folder, "vst3.zip");

    EXPECT_TRUE (dynamicSymbols (folder.folder.getChildFile ("Halcyra.lv2/libHalcyra.so")).contains (" lv2_descriptor"));
    EXPECT_TRUE (dynamicSymbols (folder.folder.getChildFile ("Halcyra.clap")).contains (" clap_entry"));
    EXPECT_TRUE (dynamicSymbols (folder.folder.getChildFile ("Halcyra.vst3/Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so"))
                     .contains (" GetPluginFactory"));
}

TEST (Payload, ModuleInfoIsJsonNamingTheProductVersion)
{
    TemporaryFolder folder;
    unpack (folder.folder, "vst3.zip");
    const auto json = juce::JSON::parse (folder.folder.getChildFile ("Halcyra.vst3/Contents/Resources/moduleinfo.json").loadFileAsString());

    ASSERT_TRUE (json.isObject());
    EXPECT_EQ (json["Version"].toString(), "1.0.4");
    EXPECT_EQ (json["Name"].toString(), "Halcyra");
}

TEST (Payload, LilvListsTheInstalledLv2PluginAndNotABrokenOne)
{
    TemporaryFolder folder;
    const auto lv2 = folder.folder.getChildFile ("lv2");
    ASSERT_TRUE (Installer::installBundle (lv2.getChildFile ("Halcyra.lv2"), Installer::embeddedArchives()[2]).wasOk());

    juce::String out;
    ASSERT_EQ (runShell ("LV2_PATH=" + lv2.getFullPathName().quoted() + " lv2ls", &out), 0);
    EXPECT_EQ (out.trim(), "https://ostrelmave.com/plugins/halcyra");

    // A bundle whose manifest is damaged is not listed: the check above can fail.
    lv2.getChildFile ("Halcyra.lv2/manifest.ttl").replaceWithText ("@prefix broken");
    ASSERT_EQ (runShell ("LV2_PATH=" + lv2.getFullPathName().quoted() + " lv2ls 2>/dev/null", &out), 0);
    EXPECT_FALSE (out.contains ("halcyra"));
}

// Hosts look for the VST3 library in Contents/<machine>-linux/. The 32-bit ARM build
// takes <machine> from uname(), as those hosts do; the others keep the built name.
TEST (Payload, TheVst3LibraryGoesToTheFolderOfTheMachine)
{
    struct Case
    {
        const char* machine;
        bool followsKernel;
        juce::String folder;
    };

    for (const auto& c : std::vector<Case> { { "armv7l", true, "armv7l-linux" },
                                             { "aarch64", true, "aarch64-linux" },
                                             { "armv8l", true, "armv8l-linux" },
                                             { "", true, OM_VST3_ARCH_FOLDER },
                                             { "../x", true, OM_VST3_ARCH_FOLDER },
                                             { "aarch64", false, OM_VST3_ARCH_FOLDER } })
        EXPECT_EQ (Vst3Machine::folderFor (c.machine, c.followsKernel), c.folder) << c.machine;

    EXPECT_EQ (Vst3Machine::folderHere(), OM_VST3_ARCH_FOLDER) << "x86-64 and 64-bit ARM builds keep the built folder";

    // The carried archive, its library folder moved as for a 64-bit kernel, unpacks
    // to the same bundle with the library there and nothing left under the old name.
    TemporaryFolder folder;
    const auto original = unpack (folder.folder.getChildFile ("original"), "vst3.zip").getChildFile ("Halcyra.vst3/Contents");
    const auto archive = Installer::embeddedArchives()[vst3Format];
    ZipArchive zip;
    ASSERT_TRUE (zip.open (archive.data, archive.size).wasOk());
    zip.moveFolder ("Halcyra.vst3/Contents/" OM_VST3_ARCH_FOLDER, "Halcyra.vst3/Contents/moved-linux");
    ASSERT_TRUE (zip.checkLayout ("Halcyra.vst3").wasOk());
    const auto payload = folder.folder.getChildFile ("moved");
    ASSERT_TRUE (payload.createDirectory());
    Unpacker unpacker (2);
    ASSERT_TRUE (unpacker.unpack (zip, payload).wasOk());

    const auto moved = payload.getChildFile ("Halcyra.vst3/Contents");
    EXPECT_FALSE (moved.getChildFile (OM_VST3_ARCH_FOLDER).exists());
    juce::MemoryBlock before, after;
    ASSERT_TRUE (original.getChildFile (OM_VST3_ARCH_FOLDER "/Halcyra.so").loadFileAsData (before));
    ASSERT_TRUE (moved.getChildFile ("moved-linux/Halcyra.so").loadFileAsData (after));
    EXPECT_TRUE (before == after);
    EXPECT_TRUE (
        moved.getChildFile ("Resources/moduleinfo.json").hasIdenticalContentTo (original.getChildFile ("Resources/moduleinfo.json")));
}
