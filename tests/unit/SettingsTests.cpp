/*
 * Tries how the install folders are found at the start: a settings file in the home is written
 * with the defaults if none is there, read if it is, and left as it is if it makes no sense. Most
 * tests make a temporary home, put a file in it, call Settings::loadOrCreate and compare both the
 * folders returned and what is on disk afterwards. A refused or missing path comes back as an
 * empty juce::File, which is followed on into the bundle path and an install pass. Where input
 * could hang or crash the reader, or a limit must not hit the tests themselves, a separate driver
 * process does the loading and its exit status is checked.
 */
#include "core/FileOps.h"
#include "core/Installer.h"
#include "core/Settings.h"
#include "core/UserDatabase.h"
#include "helpers/TestHelpers.h"

#include <chrono>

namespace
{
// The place is asked of Settings, so these tests follow it. The shell commands further down spell
// the file name out and have to be changed by hand with it.
juce::File settingsFile (const juce::File& home) { return Settings::settingsFileIn (Settings::settingsFolderFor (home)); }

// A failed ASSERT leaves only this helper: the calling test goes on and would then see no settings
// file, or an old one.
void writeSettings (const juce::File& home, const juce::String& text)
{
    ASSERT_TRUE (Settings::settingsFolderFor (home).createDirectory().wasOk());
    // No UTF-16, no byte order mark and, with nullptr, line ends as they stand in the text, so a
    // later comparison with the same text is exact.
    ASSERT_TRUE (settingsFile (home).replaceWithText (text, false, false, nullptr));
}

// The attributes go in as they are, without escaping, which lets a test write faulty markup such
// as a bare "&".
juce::String settingsWith (const juce::String& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Plugin_Manager_Settings " + attributes + "/>\n";
}
} // namespace

TEST (Settings, FirstStartWritesTheDefaultsAndCreatesNoInstallFolder)
{
    TemporaryFolder home;
    const auto locations = Settings::loadOrCreate (home.folder);

    EXPECT_EQ (locations.settingsFolder, home.folder.getChildFile ("Music/Ostrel Mave"));
    EXPECT_EQ (locations.installFolders[vst3Format], home.folder.getChildFile (".vst3"));
    EXPECT_EQ (locations.installFolders[clapFormat], home.folder.getChildFile (".clap"));
    EXPECT_EQ (locations.installFolders[lv2Format], home.folder.getChildFile (".lv2"));

    // The framework's writer with its default format: declaration, blank line, CR LF,
    // attributes wrapped after 60 characters under the first one.
    const auto h = home.folder.getFullPathName();
    // Compared to the last byte. The indent is 25 spaces, the length of "<Plugin_Manager_Settings
    // " with its final space. Where the lines break between the paths depends on their length, and
    // so on that of the temporary home.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
        "<Plugin_Manager_Settings Important_Note:=\"These are the paths that all Ostrel Mave installers will use for "
        "their respective formats. Edit them to personal taste, but keep in mind that some formats have specific "
        "homes. Use this feature at your own risk; follow the naming and separator conventions exactly as you see "
        "them, or you could end up with unintended consequences. If you delete this file, the next time you run the "
        "Plugin Manager for any OM product, a new one with the default locations will be written.\"\r\n"
        "                         CLAP_Path=\""
        + h + "/.clap\" VST3_Path=\"" + h
        + "/.vst3\"\r\n"
          "                         LV2_Path=\""
        + h + "/.lv2\"/>\r\n";
    EXPECT_EQ (settingsFile (home.folder).loadFileAsString(), expected);

    // The first start only names the defaults. Folders are made when an existing file is read, as
    // the next test shows.
    for (const auto& folder : locations.installFolders)
        EXPECT_FALSE (folder.exists());
}

TEST (Settings, ExistingFileIsReadInAnyOrderAndLeftUntouched)
{
    TemporaryFolder home;
    const auto base = home.folder.getFullPathName();
    // The root has another name, the order is changed and one attribute is unknown, so the paths
    // have to be found by attribute name alone. The slash at the end of the LV2 path must not
    // survive into the folder.
    const auto text = "<?xml version=\"1.0\"?>\n<Other LV2_Path=\"" + base + "/a/lv2/\" Extra=\"1\" VST3_Path=\"" + base
        + "/b/vst3\" CLAP_Path=\"~/c\"/>";
    writeSettings (home.folder, text);

    // Must stand before the load, and is a different folder from the home passed to it, so the
    // test can tell which of the two "~" was expanded against.
    const TemporaryHome tildeHome; // "~" expands against HOME
    const auto locations = Settings::loadOrCreate (home.folder);

    EXPECT_EQ (locations.installFolders[vst3Format], home.folder.getChildFile ("b/vst3"));
    EXPECT_EQ (locations.installFolders[clapFormat], tildeHome.folder.getChildFile ("c"));
    EXPECT_EQ (locations.installFolders[lv2Format], home.folder.getChildFile ("a/lv2"));

    for (const auto& folder : locations.installFolders)
        EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();

    EXPECT_EQ (settingsFile (home.folder).loadFileAsString(), text);
}

TEST (Settings, MissingOrRefusedPathsLeaveTheirFormatWithoutAFolder)
{
    struct Case
    {
        juce::String value;
        bool accepted;
    };

    // ".." is refused as a whole path component, here in "../x" and "/a/../../etc", while "..x" is
    // an ordinary name and passes. The tab is refused as a control character, and "~" with an
    // unknown account has no home to lead to.
    for (const auto& c :
         { Case { "", false }, Case { "x", false }, Case { "../x", false }, Case { "/a/../../etc", false }, Case { "/ok/..x/y", true },
           Case { "/tab\there", false }, Case { "/fine/lv2", true }, Case { "~no_such_account/x", false } })
    {
        const auto folder = Settings::folderFromSetting (c.value);
        EXPECT_EQ (folder != juce::File(), c.accepted) << c.value;

        if (! c.accepted)
        {
            // The refusal has to carry through: a bundle path built on an empty folder would
            // otherwise be relative, and point somewhere by chance.
            EXPECT_EQ (bundlePathFor (folder, "Halcyra", 2), juce::File()) << c.value;
        }
    }

    // "~name" is that account's home folder, as the user database file gives it.
    const auto roots = UserDatabase::accountIn ("/etc/passwd", 0);
    ASSERT_TRUE (roots.has_value());
    // The expected home is read from the same database, since root's need not be /root.
    EXPECT_EQ (Settings::folderFromSetting ("~root/x"), juce::File (juce::String (roots->home) + "/x"));

    TemporaryFolder home;
    // CLAP is refused and LV2 is missing. Both end as an empty folder, and neither falls back to
    // its default, which would install to a place the file does not name.
    writeSettings (home.folder, settingsWith ("VST3_Path=\"" + home.folder.getFullPathName() + "/v\" CLAP_Path=\"../x\""));
    const auto locations = Settings::loadOrCreate (home.folder);

    EXPECT_EQ (locations.installFolders[vst3Format], home.folder.getChildFile ("v"));
    EXPECT_EQ (locations.installFolders[clapFormat], juce::File());
    EXPECT_EQ (locations.installFolders[lv2Format], juce::File());
    EXPECT_FALSE (isBundlePresent (bundlePathFor (locations.installFolders[lv2Format], "Halcyra", 2)));
}

// A value deeper than any real folder or longer than a path may be is refused with
// a reason, and the start makes nothing for it; the install fails at once, saying so.
// Below the bounds, a deep path that partly exists resolves through its links.
TEST (Settings, DeepOrOverlongPathsAreRefusedAndNothingIsMadeForThem)
{
    TemporaryFolder home;
    // With 3,000 folders of two bytes each this is also longer than 4,095 bytes, yet the depth is
    // the reason expected. The overlong path below has a single long name, so only its length can
    // be at fault.
    auto deep = home.folder.getFullPathName() + "/x";

    for (int i = 0; i < 3000; ++i)
        deep << "/a";

    const auto overlong = home.folder.getFullPathName() + "/" + juce::String::repeatedString ("n", 5000);
    ASSERT_EQ (Settings::whyRefused (deep), "the settings file names a path deeper than 128 folders");
    ASSERT_EQ (Settings::whyRefused (overlong), "the settings file names a path longer than 4095 bytes");

    writeSettings (home.folder, settingsWith ("VST3_Path=\"" + overlong + "\" LV2_Path=\"" + deep + "\""));
    const auto locations = Settings::loadOrCreate (home.folder);
    EXPECT_EQ (locations.installFolders[vst3Format], juce::File());
    EXPECT_EQ (locations.installFolders[lv2Format], juce::File());
    EXPECT_FALSE (home.folder.getChildFile ("x").exists()) << "no folder made for it";

    // In the order VST3, CLAP, LV2: only LV2 is chosen, so the pass has one outcome.
    std::array<bool, numFormats> selected { false, false, true };
    const auto outcome = Installer::runPass (selected, false, locations.installFolders, "Halcyra", Installer::embeddedArchives());
    ASSERT_EQ (outcome.formats.size(), 1u);
    // The pass is given the folders but not the reasons for the refusal, so its message stays this
    // short.
    EXPECT_EQ (outcome.formats[0].result.getErrorMessage(), "no install folder");

    // 100 levels below the link, which with the few of the temporary folder stays within the limit
    // of 128.
    auto accepted = home.folder.getChildFile ("link").getFullPathName();

    for (int i = 0; i < 100; ++i)
        accepted << "/b";

    ASSERT_TRUE (home.folder.getChildFile ("real").createDirectory().wasOk());
    ASSERT_TRUE (home.folder.getChildFile ("real").createSymbolicLink (home.folder.getChildFile ("link"), false));
    EXPECT_EQ (Settings::whyRefused (accepted), "");
    // Only the link exists, not the folders below it. It is replaced by its target and the missing
    // rest is kept, so /link/b/b becomes /real/b/b and so on. This holds while the temporary
    // folder's own path has no link in it.
    EXPECT_EQ (FileOps::realPath (juce::File (accepted)), accepted.replace ("/link/", "/real/"));
}

// Each says why it was not read, for the details panel.
TEST (Settings, UnreadableFilesGiveTheDefaultsAndStayAsTheyAre)
{
    const auto deep = juce::String::repeatedString ("<a>", 100000);

    struct Case
    {
        // The reason is compared by its beginning, so details such as a parser's message or the
        // size limit may follow.
        juce::String text, why;
    };

    // The checks shadow one another. The deep nesting comes to 300,000 bytes and is stopped by its
    // size, while 100 empty elements are only 400 bytes and need the limit on markup. Most of the
    // others hold the path /tmp/x, so a file that was read in part would show up in the folders.
    const Case bad[] = {
        { "", "it is not well-formed XML" },
        { "<?xml version=\"1.0\"?>\n<Plugin_Manager_Settings VST3_Path=\"/tmp/x", "it is not well-formed XML" },
        { juce::String::fromUTF8 ("\xff\xfe\x00\x01garbage", 9), "it is not well-formed XML" },
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"/dev/zero\">\n<r VST3_Path=\"/tmp/x\"/>", "it declares a DOCTYPE or an ENTITY" },
        { "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n<r VST3_Path=\"&e;\"/>", "it declares a DOCTYPE" },
        { deep, "it is larger than" },
        { juce::String::repeatedString ("<a/>", 100), "it holds far more markup than a settings file has" },
        { settingsWith ("VST3_Path=\"/tmp/x\" Padding=\"" + juce::String::repeatedString ("p", 70000) + "\""), "it is larger than" },
        // Found by fuzzing: the framework's parser never returns from the first, and
        // reads past the end of the second.
        { "<r VST3_Path=\"/tmp/x\"><?x?>a</r>", "it holds a processing instruction" },
        { "\n<Pl>&#x", "it holds an \"&\" that begins no whole reference" },
        // A hand-editing mistake: a bare "&" in a path.
        { settingsWith ("VST3_Path=\"/tmp/x & y\""), "it holds an \"&\" that begins no whole reference" },
    };

    for (const auto& [text, why] : bad)
    {
        TemporaryFolder home;
        writeSettings (home.folder, text);
        // Taken from the file and not from the text, as bytes that are not valid UTF-8 may load
        // differently from how they were written.
        const auto before = settingsFile (home.folder).loadFileAsString();

        // A parser that stalls on such input is stopped by the test runner's timeout.
        const auto locations = Settings::loadOrCreate (home.folder);

        EXPECT_EQ (locations.installFolders, Settings::defaultInstallFolders (home.folder)) << text.substring (0, 60);
        EXPECT_TRUE (locations.unreadable.startsWith (why)) << locations.unreadable;
        EXPECT_EQ (settingsFile (home.folder).loadFileAsString(), before);
        // Reading a good file makes its folders, so this one would exist if a path from a refused
        // file had been used.
        EXPECT_FALSE (juce::File ("/tmp/x").exists());
    }
}

TEST (Settings, NonAsciiHomeRoundTripsThroughNumericReferences)
{
    TemporaryFolder parent;
    const auto home = parent.folder.getChildFile (juce::String::fromUTF8 ("J\xc3\xbcrgen \xe9\x9f\xb3"));
    ASSERT_TRUE (home.createDirectory().wasOk());

    const auto written = Settings::loadOrCreate (home);
    const auto text = settingsFile (home).loadFileAsString();
    // Without this the loop below would pass on an empty text.
    ASSERT_TRUE (text.isNotEmpty());

    for (auto c : text)
        ASSERT_LT ((int) c, 128) << "the writer passes only ASCII through";

    // The numbers are the code points in decimal: U+00FC is 252 and U+97F3 is 38899.
    EXPECT_TRUE (text.contains ("J&#252;rgen &#38899;/.vst3"));

    // The first call wrote the file, and this one has to read it back, turning the references into
    // the same folder names.
    const auto read = Settings::loadOrCreate (home);
    EXPECT_EQ (read.installFolders, written.installFolders);
    EXPECT_EQ (read.installFolders[vst3Format], home.getChildFile (".vst3"));
}

TEST (Settings, AFailedWriteLeavesNoPartialFileAndIsRetriedNextStart)
{
    TemporaryFolder home;
    const auto folder = Settings::settingsFolderFor (home.folder);
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // A file size limit makes every write past 100 bytes fail, as a full disk would.
    const auto probe = juce::File (OM_TEST_DRIVER);
    // The limit is set for the driver alone, as it would hit every file this process writes.
    // Passing such a limit also raises SIGXFSZ, which ends a process by default, so status 0 shows
    // that the driver outlived the failed write.
    ASSERT_EQ (runShell ("prlimit --fsize=100 " + probe.getFullPathName().quoted() + " settings " + home.folder.getFullPathName().quoted()),
               0);
    EXPECT_FALSE (settingsFile (home.folder).exists());
    // Nothing at all may be left, which covers a temporary file beside the real one.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());

    Settings::loadOrCreate (home.folder);
    // The end of the last element shows that the whole file was written this time.
    EXPECT_TRUE (settingsFile (home.folder).loadFileAsString().endsWith ("/.lv2\"/>\r\n"));
}

TEST (Settings, BundlePathIsTheFoldersChildNamedByProductAndExtension)
{
    const juce::File folder ("/home/u/.vst3");
    EXPECT_EQ (bundlePathFor (folder, "Halcyra", 0).getFullPathName(), "/home/u/.vst3/Halcyra.vst3");
    // A slash at the end of the folder must not be doubled in the bundle's path. None of these
    // folders exists, so the path is put together from names alone.
    EXPECT_EQ (bundlePathFor (juce::File ("/x/"), "Halcyra", 1).getFullPathName(), "/x/Halcyra.clap");
    EXPECT_EQ (bundlePathFor (juce::File ("/x/y/"), "Halcyra", 2), juce::File ("/x/y").getChildFile ("Halcyra.lv2"));
}

TEST (Settings, ByteOrderMarksOfOtherEditorsAreRead)
{
    TemporaryFolder home;
    const auto folder = home.folder.getChildFile ("from-the-file");
    const auto text = settingsWith ("VST3_Path=\"" + folder.getFullPathName() + "\"");

    auto utf16 = [&text] (bool bigEndian)
    {
        juce::MemoryOutputStream bytes;
        // The mark is U+FEFF in the byte order of the text: FE FF for big-endian, FF FE for
        // little-endian.
        bytes.writeByte ((char) (bigEndian ? 0xfe : 0xff));
        bytes.writeByte ((char) (bigEndian ? 0xff : 0xfe));

        // Writes one 16-bit unit for each character, which is enough as long as the text has no
        // character that needs a UTF-16 pair.
        for (auto p = text.toUTF16(); ! p.isEmpty(); ++p)
            bigEndian ? bytes.writeShortBigEndian ((short) *p.getAddress()) : bytes.writeShort ((short) *p.getAddress());

        return bytes.getMemoryBlock();
    };

    juce::MemoryBlock utf8 ("\xef\xbb\xbf", 3);
    utf8.append (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (const auto& [name, bytes] :
         { std::pair { "UTF-8 with a mark", utf8 }, std::pair { "UTF-16LE", utf16 (false) }, std::pair { "UTF-16BE", utf16 (true) } })
    {
        // The home is the same for all three, so each file replaces the one before it.
        ASSERT_TRUE (Settings::settingsFolderFor (home.folder).createDirectory().wasOk());
        ASSERT_TRUE (settingsFile (home.folder).replaceWithData (bytes.getData(), bytes.getSize()));
        EXPECT_EQ (Settings::loadOrCreate (home.folder).installFolders[vst3Format], folder) << name;
    }

    // Half a UTF-16 pair, or an odd length, is not text.
    for (const auto& bad : { juce::MemoryBlock ("\xff\xfe<\0a\0\x00\xd8", 8), juce::MemoryBlock ("\xff\xfe<\0a", 5) })
    {
        // The first block ends in 00 D8, which is U+D800, the first half of a pair with no second.
        // The other has 5 bytes: the mark, "<" and only one byte of the next unit.
        ASSERT_TRUE (settingsFile (home.folder).replaceWithData (bad.getData(), bad.getSize()));
        EXPECT_EQ (Settings::loadOrCreate (home.folder).installFolders, Settings::defaultInstallFolders (home.folder));
    }
}

// In a process of its own with a 1 MiB stack, so a parser that recursed once per
// element would crash rather than pass.
TEST (Settings, NoMarkupUpToTheSizeCapCrashesOrStallsTheStart)
{
    // In each pattern the "<a>" is never closed, and the "/>" stands in text, an attribute, a
    // comment or after a reference. A check that counted every "/>" as an end would take the file
    // for flat while the nesting grows with each repeat.
    const juce::StringArray patterns { "<a>/>", "<a x=\"/>\">", "<a><!--/>-->", "<a>&lt;/>" };

    for (const auto& pattern : patterns)
    {
        TemporaryFolder home;
        // Fills about 60 KiB, below the size at which a file is refused unread. "<a>/>" has 5
        // characters, so it is repeated 12,288 times, each a level deeper.
        const auto text = "<r>" + juce::String::repeatedString (pattern, (60 * 1024) / pattern.length());
        writeSettings (home.folder, text);

        // The stack limit holds for this shell and what it starts. A crash, or a timeout, which
        // gives 124, makes the status other than 0.
        EXPECT_EQ (runShell ("ulimit -s 1024; timeout 60 " + driver + " settings " + home.folder.getFullPathName().quoted()), 0) << pattern;
        EXPECT_EQ (settingsFile (home.folder).loadFileAsString(), text) << pattern;
    }

    // A file of the maker's installers, with comments added by hand, still reads.
    TemporaryFolder home;
    // The limits on markup must not hit comments, here one before and one after the root element.
    writeSettings (home.folder,
                   "<?xml version=\"1.0\"?>\n<!-- written by hand -->\n<Plugin_Manager_Settings LV2_Path=\"" + home.folder.getFullPathName()
                       + "/l\"/>\n<!-- end -->");
    EXPECT_EQ (Settings::loadOrCreate (home.folder).installFolders[lv2Format], home.folder.getChildFile ("l"));
}

// What stands at the settings path is the user's: a FIFO, a device or a link is
// never replaced, nor waited on; a link to a regular file is read through.
TEST (Settings, LinksAndSpecialFilesAreNeverReplacedNorWaitedOn)
{
    struct Case
    {
        const char* what;
        juce::String make; // a shell command run in the settings folder
        // A shell test that succeeds only if what was made is still there unchanged.
        juce::String stillThere;
    };

    // A FIFO would make a reader wait and /dev/zero would never end. For the dangling link
    // gone.txt must not appear either, which would mean that the defaults had been written through
    // the link.
    for (const auto& c : { Case { "a FIFO", "mkfifo PluginManagerSettings.txt", "test -p PluginManagerSettings.txt" },
                           Case { "a link to a device", "ln -s /dev/zero PluginManagerSettings.txt",
                                  "test \"$(readlink PluginManagerSettings.txt)\" = /dev/zero" },
                           Case { "a dangling link", "ln -s gone.txt PluginManagerSettings.txt",
                                  "test \"$(readlink PluginManagerSettings.txt)\" = gone.txt && test ! -e gone.txt" },
                           Case { "a link to a FIFO", "mkfifo fifo && ln -s fifo PluginManagerSettings.txt",
                                  "test -p fifo && test -L PluginManagerSettings.txt" } })
    {
        TemporaryFolder home;
        const auto folder = Settings::settingsFolderFor (home.folder);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        const auto inFolder = "cd " + folder.getFullPathName().quoted() + " && ";
        ASSERT_EQ (runShell (inFolder + c.make), 0) << c.what;

        // The driver goes first because its wait can be cut off after 20 seconds. Only once it has
        // ended well is the same load tried in this process, where a wait would hold up all the
        // tests.
        EXPECT_EQ (runShell ("timeout 20 " + driver + " settings " + home.folder.getFullPathName().quoted()), 0) << c.what;
        EXPECT_EQ (runShell (inFolder + c.stillThere), 0) << c.what;
        EXPECT_EQ (Settings::loadOrCreate (home.folder).installFolders, Settings::defaultInstallFolders (home.folder)) << c.what;
    }

    TemporaryFolder home;
    const auto target = home.folder.getChildFile ("dotfiles/settings.txt");
    // Creating the file also makes the dotfiles folder around it.
    ASSERT_TRUE (target.create().wasOk());
    ASSERT_TRUE (target.replaceWithText (settingsWith ("CLAP_Path=\"" + home.folder.getFullPathName() + "/c\"")));
    ASSERT_TRUE (Settings::settingsFolderFor (home.folder).createDirectory().wasOk());
    ASSERT_TRUE (target.createSymbolicLink (settingsFile (home.folder), false));

    EXPECT_EQ (Settings::loadOrCreate (home.folder).installFolders[clapFormat], home.folder.getChildFile ("c"));
    // A file saved by renaming a new one over it would have put a regular file in the link's
    // place.
    EXPECT_TRUE (settingsFile (home.folder).isSymbolicLink());
}
