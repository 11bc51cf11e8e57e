// What the window says about a failure: a short cause first, then the place as the
// user knows it, the usual remedy, and the whole story for the details panel.
#include "core/Reasons.h"
#include "helpers/TestHelpers.h"

#include <cerrno>

namespace
{
// The path is where the system call failed: the parent folder, the bundle or a file inside it. The
// cases below rely on that difference, so it is passed apart from the bundle.
Installer::FormatOutcome failed (int format, const juce::File& bundle, const juce::String& message, int error, const juce::File& path)
{
    return { format, bundle, FileOps::Result::fail (message, error, path) };
}

} // namespace

TEST (Reasons, CausesInPlainWordsWithTheirPlaces)
{
    TemporaryFolder home;
    const auto vst3 = home.folder.getChildFile (".vst3"), clap = home.folder.getChildFile (".clap"),
               lv2 = home.folder.getChildFile (".lv2");
    const auto vst3Bundle = vst3.getChildFile ("Halcyra.vst3"), clapBundle = clap.getChildFile ("Halcyra.clap");
    const auto lv2Bundle = lv2.getChildFile ("Halcyra.lv2");

    // Another user's folder and another user's bundle (as a sudo'd copy leaves one).
    ASSERT_TRUE (clap.createDirectory().wasOk());
    // Makes .vst3 as well, which stays with the test's own user. Only the bundle changes hands in
    // the next step, so the owner to be named is the bundle's, not the folder's.
    ASSERT_TRUE (vst3Bundle.getChildFile ("Contents").createDirectory().wasOk());
    // Giving files away needs root, and without it the test stops here. The expected texts also
    // need user 65534 to be called nobody in the user database.
    ASSERT_EQ (runShell ("chown 65534 " + clap.getFullPathName().quoted() + " && chown -R 65534 " + vst3Bundle.getFullPathName().quoted()),
               0);
    // A folder that links to a disk that is not there.
    ASSERT_TRUE (juce::File ("/mnt/om-test-not-mounted/lv2").createSymbolicLink (lv2, false));
    const auto aFile = home.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (aFile.create().wasOk());

    struct Case
    {
        Installer::FormatOutcome outcome;
        // True asks for the words of a removal: "remove" in place of "replace", and a remedy that
        // does not end in "then install again".
        bool uninstall;
        juce::String cause, remedy;
    };

    // The first three all carry EACCES and differ by path and by the uninstall flag. A failure in
    // the .clap folder itself is told as "write in ~/.clap" with no remedy, one at the bundle
    // during a removal as "remove", and one at Contents/x still names the whole bundle, since that
    // is what has to go before a new install. An empty remedy means that none may be given.
    const Case cases[] = {
        { failed (1, clapBundle, "cannot create a staging folder in " + clap.getFullPathName() + ": Permission denied", EACCES, clap),
          false,
          "no permission to write in ~/.clap (owned by nobody)",
          {} },
        { failed (0, vst3Bundle, "cannot move away " + vst3Bundle.getFullPathName() + ": Permission denied", EACCES, vst3Bundle), true,
          "no permission to remove ~/.vst3/Halcyra.vst3 (owned by nobody)",
          "It was put there as nobody. To remove it: sudo rm -rf '" + vst3Bundle.getFullPathName() + "'." },
        { failed (0, vst3Bundle, "cannot write " + vst3Bundle.getFullPathName() + "/Contents/x: Permission denied", EACCES,
                  vst3Bundle.getChildFile ("Contents/x")),
          false, "no permission to replace ~/.vst3/Halcyra.vst3 (owned by nobody)",
          "It was put there as nobody. To remove it: sudo rm -rf '" + vst3Bundle.getFullPathName() + "', then install again." },
        { failed (1, clapBundle, "cannot write " + clapBundle.getFullPathName() + ": No space left on device", ENOSPC, clapBundle), false,
          "disk full in ~/.clap", "Free some space on that disk, then install again." },
        { failed (2, lv2Bundle, "cannot create a staging folder in " + lv2.getFullPathName() + ": Read-only file system", EROFS, lv2),
          false,
          "read-only file system: ~/.lv2",
          {} },
        { failed (2, lv2Bundle, lv2.getFullPathName() + " links to /mnt/om-test-not-mounted/lv2, which does not exist", ENOENT, lv2), false,
          "~/.lv2 links to /mnt/om-test-not-mounted/lv2, which does not exist (a disk not mounted?)",
          "Mount that disk, or let the settings file name another folder, then install again." },
        { failed (2, aFile.getChildFile ("Halcyra.lv2"), aFile.getFullPathName() + " is a file, not a folder", ENOTDIR, aFile),
          false,
          "~/notes.txt is a file, not a folder",
          {} },
        { failed (0, vst3Bundle, "another installer is still working in " + vst3.getFullPathName(), EBUSY, vst3), false,
          "another installer is still working in ~/.vst3", "Let it finish, then install again." },
        // The rest in the system's own words, paths as the user knows them.
        { failed (1, clapBundle, "cannot flush " + clapBundle.getFullPathName() + ": Stale file handle", ESTALE, clapBundle),
          false,
          "cannot flush ~/.clap/Halcyra.clap: Stale file handle",
          {} },
        { failed (0, {}, "no install folder: the settings file names a relative path", 0, {}),
          false,
          "no install folder: the settings file names a relative path",
          {} },
    };

    for (const auto& c : cases)
    {
        const auto told = Reasons::tell (c.outcome, c.uninstall, home.folder);
        EXPECT_EQ (told.cause, c.cause) << c.outcome.result.getErrorMessage();
        EXPECT_EQ (told.remedy, c.remedy) << c.outcome.result.getErrorMessage();
    }
}

// A long path is shortened in the middle: its start says where, its end says what.
TEST (Reasons, LongPathsAreShortenedInTheMiddle)
{
    const juce::File home ("/home/someone");
    const juce::File deep ("/home/someone/Music/Plug-ins/Shared with the studio/2026/VST3/Halcyra.vst3");

    EXPECT_EQ (Reasons::shownPath (deep, home), "~/Music/Plug-ins/Shared with the studio/2026/VST3/Halcyra.vst3");
    EXPECT_EQ (Reasons::shownPath (home, home), "~");
    EXPECT_EQ (Reasons::shownPath (juce::File ("/opt/plug-ins"), home), "/opt/plug-ins");

    // One character, so it costs one towards the limit although it takes three bytes in UTF-8.
    const auto ellipsis = juce::String::charToString (0x2026);
    // This makes 27 characters: "~/Music/" is 8, the ellipsis 1 and "/VST3/Halcyra.vst3" 18.
    // Keeping "2026/" too would make 32, over the limit of 30.
    EXPECT_EQ (Reasons::shownPath (deep, home, 30), "~/Music/" + ellipsis + "/VST3/Halcyra.vst3") << "whole folders go";
    // Exactly 16: 2 for "~/", 1 for the ellipsis and 13 for "/Halcyra.vst3", so a text may be as
    // long as the limit.
    EXPECT_EQ (Reasons::shownPath (deep, home, 16), "~/" + ellipsis + "/Halcyra.vst3");

    // Shorter than that, letters go from the middle.
    const auto shortened = Reasons::shownPath (deep, home, 12);
    EXPECT_EQ (shortened.length(), 12);
    // Even the shortest form with whole names needs 16, so names are cut too: 5 characters at the
    // start, the ellipsis and 6 at the end make 12.
    EXPECT_TRUE (shortened.startsWith ("~/Mus") && shortened.endsWith ("a.vst3")) << shortened;
}

// The details: every format with its outcome, full path, cause, remedy and the
// system's words; where the log is or why it could not be written; the settings
// file's trouble.
TEST (Reasons, TheDetailsTellTheWholeStory)
{
    TemporaryFolder home;
    const auto vst3Bundle = home.folder.getChildFile (".vst3/Halcyra.vst3"), clapBundle = home.folder.getChildFile (".clap/Halcyra.clap");
    ASSERT_TRUE (vst3Bundle.createDirectory().wasOk());
    // The owner in the cause is looked up on the disk, so this bundle has to exist. The CLAP
    // bundle is not made, since a success is told from its outcome alone.
    ASSERT_EQ (runShell ("chown 65534 " + vst3Bundle.getFullPathName().quoted()), 0);

    Installer::PassOutcome pass;
    pass.formats.push_back (
        failed (0, vst3Bundle, "cannot move away " + vst3Bundle.getFullPathName() + ": Permission denied", EACCES, vst3Bundle));
    pass.formats.push_back ({ 1, clapBundle, FileOps::Result::ok() });

    Settings::Locations settings { Settings::settingsFolderFor (home.folder), Settings::defaultInstallFolders (home.folder), {}, {} };
    Reasons::Story story;
    // The story keeps pointers, so pass and settings must outlive it. The changes made to settings
    // further down therefore show in the second text without setting the pointer again.
    story.pass = &pass;
    story.log = home.folder.getChildFile (".local/state/om_installer/install.log");
    story.settings = &settings;

    // Compared whole, so the blank lines and the indent of four spaces count too. The cause shows
    // the short "~" path, while the remedy gives the full one, because a shell does not expand "~"
    // inside quotes. As the settings have no trouble yet, the text ends at the log's path.
    EXPECT_EQ (Reasons::details (story, home.folder),
               "VST3: failed\n    " + vst3Bundle.getFullPathName()
                   + "\n    Cause: no permission to replace ~/.vst3/Halcyra.vst3 (owned by nobody)\n    Remedy: It was put there as "
                     "nobody. To remove it: sudo rm -rf '"
                   + vst3Bundle.getFullPathName() + "', then install again.\n    The system said: cannot move away "
                   + vst3Bundle.getFullPathName() + ": Permission denied\n\nCLAP: installed\n    " + clapBundle.getFullPathName()
                   + "\n\nThe install log: " + story.log.getFullPathName());

    story.logged = FileOps::Result::fail ("cannot open " + story.log.getFullPathName() + ": Read-only file system", EROFS, story.log);
    settings.unreadable = "it is not well-formed XML (unmatched tags)";
    // The problems are indexed by format, and 2 is LV2, as the expected texts name it.
    settings.problems[2] = "the settings file names a relative path";
    const auto told = Reasons::details (story, home.folder);
    const auto file = Settings::settingsFileIn (settings.settingsFolder).getFullPathName();
    EXPECT_TRUE (
        told.contains ("The install log could not be written: cannot open " + story.log.getFullPathName() + ": Read-only file system"))
        << told;
    EXPECT_TRUE (told.contains ("The settings file " + file + " could not be read: it is not well-formed XML (unmatched tags).")) << told;
    EXPECT_TRUE (told.contains ("names no usable folder for LV2: the settings file names a relative path")) << told;

    // Both troubles are set here and the unreadable file is told first. Clearing one after the
    // other brings out the LV2 line and then an empty text, which stands for no trouble.
    EXPECT_EQ (Reasons::settingsTrouble (settings), "The settings file could not be read: using the default folders");
    settings.unreadable.clear();
    EXPECT_EQ (Reasons::settingsTrouble (settings), "The settings file names no usable folder for LV2");
    settings.problems[2].clear();
    EXPECT_EQ (Reasons::settingsTrouble (settings), "");
}
