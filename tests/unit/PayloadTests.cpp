// The stand-in bundles are real plug-ins: genuine shared objects with the entry
// points hosts look for, and an LV2 bundle that lilv lists.
#include "BinaryData.h"
#include "Installer.h"
#include "TestHelpers.h"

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
