// What the page shows about a pass: a busy INSTALL tile while a long one runs, and
// the failed formats' reasons on the help line after one fails.
#include "core/InstallLog.h"
#include "helpers/RenderHelpers.h"
#include "look/Palette.h"
#include "page/MainComponent.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>

namespace
{
void click (MainComponent& page, const juce::String& name) { page.buttonClicked (childButton (page, name)); }

bool passEnds (MainComponent& page)
{
    return OnScreen::pumpUntil ([&page] { return ! page.getPassState().isRunning(); }, 60000);
}

const juce::Rectangle<int> installTile { 516, 441, 60, 60 }, installCaption { 500, 501, 92, 20 };
} // namespace

// A pass held up by another run in the same folder takes long enough to show: the
// INSTALL icon turns, its caption reads INSTALLING and the help line says what it
// waits for; tiles, SELECT ALL and a second INSTALL are ignored until it ends.
TEST (PassState, ALongPassShowsABusyInstallTileAndTakesNoSecondClick)
{
    TemporaryHome home;
    MainComponent page;
    const auto idle = render (page);
    const auto folder = home.folder.getChildFile (".lv2");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    auto other = std::make_unique<HeldLock> (folder);

    page.selected = { false, false, true };
    click (page, "INSTALL");
    ASSERT_TRUE (OnScreen::pumpUntil ([&page] { return page.getPassState().isBusy(); }));
    EXPECT_TRUE (OnScreen::pumpUntil ([&page] { return page.helpLabel->getText() == "Waiting for another installer to finish in ~/.lv2"; }))
        << page.helpLabel->getText();

    const auto first = render (page);
    OnScreen::pump (300);
    const auto later = render (page);
    saveArtefact (first, "busy-install");

    EXPECT_NE (countColour (first, installCaption, colorLight2, 40), countColour (idle, installCaption, colorLight2, 40))
        << "the caption reads INSTALLING";
    int changed = 0;

    for (int y = installTile.getY(); y < installTile.getBottom(); ++y)
        for (int x = installTile.getX(); x < installTile.getRight(); ++x)
            changed += first.getPixelAt (x, y) != later.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (changed, 20) << "the icon turns";

    click (page, "INSTALL");
    click (page, "VST3");
    click (page, "SELECT_ALL");
    EXPECT_EQ (page.selected, (std::array<bool, 3> { false, false, true })) << "clicks wait for the pass";

    other.reset(); // the other run ends
    ASSERT_TRUE (passEnds (page));
    EXPECT_TRUE (page.successPanel->success);
    EXPECT_FALSE (page.getPassState().isBusy());
    EXPECT_FALSE (home.folder.getChildFile (".vst3").exists()) << "no second pass";
    EXPECT_EQ (countColour (render (page), installCaption, colorLight2, 40), countColour (idle, installCaption, colorLight2, 40));
}

// INSTALL clicked as soon as a result shows starts the next pass, though the last
// pass's log line still waits for its turn (another copy holds the log).
TEST (PassState, AClickRightAfterAResultIsNeverLost)
{
    TemporaryHome home;
    const auto locks = InstallLog::fileFor (home.folder).getSiblingFile ("locks");
    ASSERT_TRUE (locks.createDirectory().wasOk());
    ASSERT_EQ (::chmod (locks.getFullPathName().toRawUTF8(), 0700), 0);
    const int turn = ::open (locks.getChildFile ("install.log.lock").getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_TRUE (turn >= 0 && ::flock (turn, LOCK_EX | LOCK_NB) == 0) << "the log's turn held";
    MainComponent page;

    page.selected = { false, false, true };
    click (page, "INSTALL");
    ASSERT_TRUE (passEnds (page));
    ::close (turn);

    click (page, "VST3");
    click (page, "INSTALL");
    ASSERT_TRUE (passEnds (page));
    EXPECT_TRUE (page.successPanel->success);
    EXPECT_TRUE (home.folder.getChildFile (".vst3/Halcyra.vst3").isDirectory()) << "the second pass ran";
}

// After a failed pass the help line names the first failed format, where and why, and
// how many more, on one line, until the pointer next enters a button; the log says the same.
TEST (PassState, AFailedPassNamesItsReasonsOnTheHelpLine)
{
    TemporaryHome home;
    const auto clap = home.folder.getChildFile (".clap");
    ASSERT_TRUE (clap.createDirectory().wasOk());
    ASSERT_EQ (runShell ("chattr +i " + clap.getFullPathName().quoted()), 0);
    MainComponent page;
    OnScreen screen (page);

    page.selected = { true, true, false };
    {
        // And a disk that fills up at 100 kB: the VST3 library does not fit.
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit previous {};
        ::getrlimit (RLIMIT_FSIZE, &previous);
        const rlimit limit { 100000, previous.rlim_max };
        ::setrlimit (RLIMIT_FSIZE, &limit);
        click (page, "INSTALL");
        ASSERT_TRUE (passEnds (page));
        ::setrlimit (RLIMIT_FSIZE, &previous);
    }

    // The first cause, in plain words, with the place as the user knows it, and how many more.
    const juce::String line =
        "VST3: a file is too large for the disk of ~/.vst3 (and 1 more) " + juce::String::charToString (0x2014) + " click for details";
    EXPECT_FALSE (page.successPanel->success);
    EXPECT_EQ (page.helpLabel->getText(), line);

    const auto image = render (page);
    saveArtefact (image, "failure-help-line");
    EXPECT_GT (countColour (image, page.helpLabel->getBounds(), over (colorDark1, colorLight2.withAlpha (0.5f)), 10), 50)
        << "the cause is drawn";

    const auto log = InstallLog::fileFor (home.folder).loadFileAsString();
    EXPECT_TRUE (log.contains ("Halcyra.so: File too large")) << log;
    EXPECT_TRUE (log.contains ("Operation not permitted")) << log;

    // Leaving INSTALL keeps it; a button brings its own text, and leaving it the cause again.
    screen.moveTo ({ 300, 500 });
    EXPECT_EQ (page.helpLabel->getText(), line);
    screen.moveTo (childButton (page, "EULA")->getBounds().getCentre());
    EXPECT_EQ (page.helpLabel->getText(), "Click to read End-User License Agreement");
    screen.moveTo ({ 300, 500 });
    EXPECT_EQ (page.helpLabel->getText(), line);

    // A click on it tells everything: both formats, with their full paths and causes.
    click (page, "DETAILS");
    ASSERT_NE (page.getDetailsPanel(), nullptr);
    const auto details = page.getDetailsPanel()->getText();
    EXPECT_TRUE (details.contains ("VST3: failed\n    " + home.folder.getFullPathName() + "/.vst3/Halcyra.vst3\n")) << details;
    EXPECT_TRUE (details.contains ("CLAP: failed\n    " + clap.getFullPathName() + "/Halcyra.clap\n")) << details;
    EXPECT_TRUE (details.contains ("Cause: not allowed to write in ~/.clap")) << details;
    EXPECT_TRUE (details.contains ("The install log: " + InstallLog::fileFor (home.folder).getFullPathName())) << details;
}

// The page's pass makes missing folders only in the home folder: a settings file
// naming a folder on a disk that is not mounted gets nothing made in the disk's place.
TEST (PassState, NothingIsMadeWhereADiskIsNotMounted)
{
    TemporaryHome home;
    TemporaryFolder media;
    auto folders = Settings::defaultInstallFolders (home.folder);
    folders[lv2Format] = media.folder.getChildFile ("Audio/Plug-ins/LV2");
    const auto settings = Settings::settingsFileIn (Settings::settingsFolderFor (home.folder));
    ASSERT_TRUE (settings.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settings.replaceWithText (Settings::settingsText (folders)));
    MainComponent page;

    page.selected = { false, false, true };
    click (page, "INSTALL");
    ASSERT_TRUE (passEnds (page));
    const auto line = page.helpLabel->getText();
    EXPECT_TRUE (line.startsWith ("LV2: ") && line.contains ("/Audio does not exist (a disk not mounted?)")) << line;
    EXPECT_EQ (media.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
