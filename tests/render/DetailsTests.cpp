// When something is wrong the page says what, why and what to do, and keeps it
// until read: the first cause on the help line with "click for details", back
// whenever the pointer leaves a button, until the next pass; a click there lays the
// details over the page like the licence panel. Drawn at 600 and 800 for a table of
// causes, the screenshots saved with the other artefacts.
#include "core/InstallLog.h"
#include "helpers/RenderHelpers.h"
#include "look/Palette.h"
#include "page/MainComponent.h"

#include <cerrno>

namespace
{
void click (MainComponent& page, const juce::String& name) { page.buttonClicked (childButton (page, name)); }

const juce::String more = " " + juce::String::charToString (0x2014) + " click for details";

Installer::FormatOutcome failed (int format, const juce::File& bundle, int error, const juce::File& path, const juce::String& message)
{
    return { format, bundle, FileOps::Result::fail (message, error, path) };
}

// The details panel lies over the whole page: a tile's place shows the panel's
// background, its title and close mark are drawn, and so is its text.
void expectDetailsPanel (const juce::Image& image, float unit)
{
    const auto at = [unit] (float x, float y) { return juce::Point<int> ((int) (x * unit), (int) (y * unit)); };
    // The VST3 tile's left edge, left of the text, which runs across the rest of the tile.
    EXPECT_TRUE (pixelIs (image, at (4.2f, 35).x, at (4.2f, 35).y, colorDark1)) << "the VST3 tile is covered";
    EXPECT_GT (countColour (image, juce::Rectangle<float> (4, 1, 30, 6).transformedBy (juce::AffineTransform::scale (unit)).toNearestInt(),
                            colorLight1, 60),
               20)
        << "the title";
    EXPECT_GT (countColour (image,
                            juce::Rectangle<float> (88, 1.5f, 8, 8).transformedBy (juce::AffineTransform::scale (unit)).toNearestInt(),
                            over (colorDark1, colorLight2.withAlpha (0.5f)), 40),
               10)
        << "the close mark";
    EXPECT_GT (countColour (image,
                            juce::Rectangle<float> (4, 12, 92, 20).transformedBy (juce::AffineTransform::scale (unit)).toNearestInt(),
                            colorLight1, 80),
               100)
        << "the text";
}
} // namespace

TEST (Details, EachCauseOnTheHelpLineAndInTheDetailsPanel)
{
    struct Case
    {
        juce::String name;
        std::function<Installer::FormatOutcome (const juce::File& home)> make;
        juce::String helpLine, inDetails;
    };

    const Case cases[] = {
        { "permission",
          [] (const juce::File& home)
          {
              const auto clap = home.getChildFile (".clap");
              clap.createDirectory();
              runShell ("chown 65534 " + clap.getFullPathName().quoted());
              return failed (1, clap.getChildFile ("Halcyra.clap"), EACCES, clap,
                             "cannot create a staging folder in " + clap.getFullPathName() + ": Permission denied");
          },
          "CLAP: no permission to write in ~/.clap (owned by nobody)", "The system said: cannot create a staging folder in" },
        { "owned-by-another-user",
          [] (const juce::File& home)
          {
              const auto bundle = home.getChildFile (".vst3/Halcyra.vst3");
              bundle.createDirectory();
              runShell ("chown 65534 " + bundle.getFullPathName().quoted());
              return failed (0, bundle, EACCES, bundle, "cannot move away " + bundle.getFullPathName() + ": Permission denied");
          },
          "VST3: no permission to replace ~/.vst3/Halcyra.vst3 (owned by nobody)",
          "Remedy: It was put there as nobody. To remove it: sudo rm -rf '" },
        { "disk-full",
          [] (const juce::File& home)
          {
              const auto bundle = home.getChildFile (".clap/Halcyra.clap");
              return failed (1, bundle, ENOSPC, bundle, "cannot write " + bundle.getFullPathName() + ": No space left on device");
          },
          "CLAP: disk full in ~/.clap", "Remedy: Free some space on that disk, then install again." },
        { "read-only",
          [] (const juce::File& home)
          {
              const auto lv2 = home.getChildFile (".lv2");
              return failed (2, lv2.getChildFile ("Halcyra.lv2"), EROFS, lv2,
                             "cannot create a staging folder in " + lv2.getFullPathName() + ": Read-only file system");
          },
          "LV2: read-only file system: ~/.lv2", "Cause: read-only file system: ~/.lv2" },
        { "dangling-link",
          [] (const juce::File& home)
          {
              const auto lv2 = home.getChildFile (".lv2");
              juce::File ("/mnt/om-test-not-mounted/lv2").createSymbolicLink (lv2, false);
              return failed (2, lv2.getChildFile ("Halcyra.lv2"), ENOENT, lv2,
                             lv2.getFullPathName() + " links to /mnt/om-test-not-mounted/lv2, which does not exist");
          },
          "LV2: ~/.lv2 links to /mnt/om-test-not-mounted/lv2, which does not exist (a disk not mounted?)", "Remedy: Mount that disk" },
    };

    for (const auto& c : cases)
    {
        for (const int size : { 600, 800 })
        {
            TemporaryHome home;
            MainComponent page;
            page.setSize (size, size);
            Installer::PassOutcome outcome;
            outcome.formats.push_back (c.make (home.folder));
            page.passFinished (outcome);

            const auto* details = childButton (page, "DETAILS");
            ASSERT_NE (details, nullptr);
            EXPECT_TRUE (details->isVisible()) << c.name;
            EXPECT_EQ (details->getBounds(), page.helpLabel->getBounds());
            // A long path is shortened in the middle to fit the line.
            if (page.helpLabel->getFont().getStringWidthFloat (c.helpLine + more) <= (float) page.helpLabel->getWidth() - 10.0f)
                EXPECT_EQ (page.helpLabel->getText(), c.helpLine + more) << c.name << " at " << size;
            else
                EXPECT_TRUE (page.helpLabel->getText().containsChar (0x2026)) << page.helpLabel->getText();

            const auto withHelpLine = render (page);
            saveArtefact (withHelpLine, "details-help-line-" + c.name + "-" + juce::String (size));
            click (page, "DETAILS");
            ASSERT_NE (page.getDetailsPanel(), nullptr);
            EXPECT_TRUE (page.getDetailsPanel()->getText().contains (c.inDetails)) << page.getDetailsPanel()->getText();
            EXPECT_TRUE (
                page.getDetailsPanel()->getText().contains ("The install log: " + InstallLog::fileFor (home.folder).getFullPathName()));

            const auto image = render (page);
            saveArtefact (image, "details-" + c.name + "-" + juce::String (size));
            expectDetailsPanel (image, (float) size / 100.0f);

            // What a user reads closely reads at least as easily as the help line: letters
            // as tall, and a contrast of at least 4.5:1 against the panel.
            const auto helpLetter = firstLetterIn (withHelpLine, page.helpLabel->getBounds(), colorDark1);
            const auto detailsLetter = firstLetterIn (
                image,
                juce::Rectangle<float> (4, 12, 92, 80).transformedBy (juce::AffineTransform::scale ((float) size / 100.0f)).toNearestInt(),
                colorDark1);
            EXPECT_GT (helpLetter.height, size / 100) << c.name;
            EXPECT_GE (detailsLetter.height, helpLetter.height) << c.name << " at " << size;
            EXPECT_GE (detailsLetter.contrast, 4.5) << c.name << " at " << size;

            // Escape closes it; the help line still tells of the trouble.
            EXPECT_TRUE (page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_EQ (page.getDetailsPanel()->getParentComponent(), nullptr);
            EXPECT_TRUE (page.helpLabel->getText().endsWith (more));
        }
    }
}

// A settings file that cannot be read is told at start instead of the version; the
// details name the file and the reader's message.
TEST (Details, AnUnreadableSettingsFileIsToldAtStart)
{
    TemporaryHome home;
    const auto file = Settings::settingsFileIn (Settings::settingsFolderFor (home.folder));
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>\n<Plugin_Manager_Settings VST3_Path=\"/opt/vst3\" & CLAP_Path=\"x\"/>"));

    MainComponent page;
    EXPECT_EQ (page.helpLabel->getText(), "The settings file could not be read: using the default folders" + more);
    EXPECT_EQ (page.installFolders, Settings::defaultInstallFolders (home.folder));
    saveArtefact (render (page), "details-help-line-unreadable-settings-600");

    click (page, "DETAILS");
    ASSERT_NE (page.getDetailsPanel(), nullptr);
    const auto details = page.getDetailsPanel()->getText();
    EXPECT_TRUE (details.startsWith ("The settings file " + file.getFullPathName()
                                     + " could not be read: it holds an \"&\" that begins no "
                                       "whole reference (write \"&amp;\" for \"&\")."))
        << details;
    const auto image = render (page);
    saveArtefact (image, "details-unreadable-settings-600");
    expectDetailsPanel (image, 6.0f);

    // A file that is read well changes nothing: the version, no details.
    TemporaryHome other;
    MainComponent fine;
    EXPECT_EQ (fine.helpLabel->getText(), "1.0.5");
    EXPECT_FALSE (childButton (fine, "DETAILS")->isVisible());
}

// Nothing of this shows after a pass that succeeds; with nothing selected the help
// line says what to do; a control the keyboard reaches says what it does.
TEST (Details, OnlyTroubleIsToldAndEveryControlExplainsItself)
{
    TemporaryHome home;
    MainComponent page;
    OnScreen screen (page);

    Installer::PassOutcome fine;
    fine.formats.push_back ({ 1, home.folder.getChildFile (".clap/Halcyra.clap"), FileOps::Result::ok() });
    page.passFinished (fine);
    EXPECT_FALSE (childButton (page, "DETAILS")->isVisible());
    EXPECT_FALSE (page.helpLabel->getText().contains ("details"));

    page.passFinished (Installer::PassOutcome {});
    EXPECT_EQ (page.helpLabel->getText(), "Select a format to install");
    EXPECT_FALSE (childButton (page, "DETAILS")->isVisible());

    EXPECT_FALSE (page.hasDetails());

    EXPECT_TRUE (page.keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    ASSERT_TRUE (OnScreen::pumpUntil ([&page] { return childButton (page, "VST3")->hasKeyboardFocus (true); }));
    EXPECT_EQ (page.helpLabel->getText(), "Select to install VST3");
    page.keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_TRUE (OnScreen::pumpUntil ([&page] { return childButton (page, "INSTALL")->hasKeyboardFocus (true); }));
    EXPECT_EQ (page.helpLabel->getText(), "Click to install selected. Shift-click to uninstall selected");
}
