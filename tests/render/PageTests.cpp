/*
 * Drives the page component directly, without its frame: layout, click dispatch, install passes,
 * uninstall mode, links and hover help. Most tests hand clicks straight to the page's handler, so
 * only the hover test puts it on a screen. Each test makes its TemporaryHome before the page,
 * because the page looks for installed formats under that home while it is being built. The result
 * of a pass is read from the page's successPanel and from the files left in the home.
 */
#include "helpers/RenderHelpers.h"
#include "look/Palette.h"
#include "page/MainComponent.h"

namespace
{
// Calls the page's handler itself, so hit testing plays no part. A name with no button on the page
// is sent through a stray button, which lets a test show that the dispatch ignores it.
void click (MainComponent& page, const juce::String& name)
{
    juce::TextButton stray;
    stray.setName (name);
    auto* button = childButton (page, name);
    page.buttonClicked (button != nullptr ? button : &stray);
}

// INSTALL runs its pass in the background: wait for its result.
void install (MainComponent& page)
{
    click (page, "INSTALL");
    // A pass that does not end is recorded as a failure but does not stop the calling test, so
    // successPanel still has to be checked before its first use.
    EXPECT_TRUE (OnScreen::pumpUntil ([&page] { return ! page.getPassState().isRunning(); }, 60000)) << "the pass ended";
}

// Makes an empty folder, parents included. That is enough for the page to count a format as
// installed.
void makeBundle (const juce::File& home, const juce::String& path) { home.getChildFile (path).createDirectory(); }

// Records the addresses handed to the desktop's link handler.
struct LinkLog
{
    // Puts the fixtures folder first on PATH, so a program there is found before a system one of
    // the same name. The change is process-wide and must be made before the page launches a link.
    LinkLog()
        : previousPath (std::getenv ("PATH"))
    {
        ::setenv ("PATH", (juce::String (OM_FIXTURES_DIR) + ":" + previousPath).toRawUTF8(), 1);
        ::setenv ("OM_LINK_LOG", log.getFullPathName().toRawUTF8(), 1);
    }

    ~LinkLog()
    {
        ::setenv ("PATH", previousPath.toRawUTF8(), 1);
        log.deleteFile();
    }

    // Polls for about two seconds at most (100 x 20 ms), then returns whatever is there, so the
    // caller must check the number of lines.
    juce::StringArray waitForLines (int count) const
    {
        for (int i = 0; i < 100 && readLines().size() < count; ++i)
            juce::Thread::sleep (20);

        return readLines();
    }

    // Without the trim, the final line break would count as one more, empty line. A log that does
    // not exist yet reads as no lines.
    juce::StringArray readLines() const { return juce::StringArray::fromLines (log.loadFileAsString().trim()); }

    juce::String previousPath;
    juce::File log { juce::File::createTempFile ("links") };
};
} // namespace

// The grid is 100 units wide, so the unit is 6 pixels at 600 and 8 at 800. SELECT_ALL at (80,
// 22.5), 16 x 4 units, thus becomes (480, 135, 96, 24) and then (640, 180, 128, 32).
TEST (Page, LaysOutTheGridAtAnySize)
{
    TemporaryHome home;
    MainComponent page;

    struct Expected
    {
        const char* name;
        juce::Rectangle<int> at600, at800;
    };

    const Expected table[] = {
        { "EULA", { 24, 441, 60, 60 }, { 32, 588, 80, 80 } },      { "MANUAL", { 93, 441, 60, 60 }, { 124, 588, 80, 80 } },
        { "WEBSITE", { 162, 441, 60, 60 }, { 216, 588, 80, 80 } }, { "SUPPORT", { 231, 441, 60, 60 }, { 308, 588, 80, 80 } },
        { "INSTALL", { 516, 441, 60, 60 }, { 688, 588, 80, 80 } }, { "SELECT_ALL", { 480, 135, 96, 24 }, { 640, 180, 128, 32 } },
        { "VST3", { 24, 180, 270, 60 }, { 32, 240, 360, 80 } },    { "CLAP", { 306, 180, 270, 60 }, { 408, 240, 360, 80 } },
        { "LV2", { 24, 252, 270, 60 }, { 32, 336, 360, 80 } },
    };

    // Read before any setSize: a new page already has its 600-pixel layout.
    EXPECT_FLOAT_EQ (page.scale, 6.0f);

    for (const auto& row : table)
        EXPECT_EQ (childButton (page, row.name)->getBounds(), row.at600) << row.name;

    EXPECT_EQ (page.helpLabel->getBounds(), juce::Rectangle<int> (24, 540, 552, 18));
    EXPECT_FLOAT_EQ (page.helpLabel->getFont().getHeight(), 18.0f);

    page.setSize (800, 800);
    EXPECT_FLOAT_EQ (page.scale, 8.0f);

    for (const auto& row : table)
        EXPECT_EQ (childButton (page, row.name)->getBounds(), row.at800) << row.name;

    EXPECT_EQ (page.helpLabel->getBounds(), juce::Rectangle<int> (32, 720, 736, 24));

    for (auto* child : page.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            // The buttons only take the input; the tiles seen on the page are painted by the page
            // itself.
            EXPECT_EQ (button->getAlpha(), 0.0f) << button->getName();
        }
    }
}

TEST (Page, StartsWithInstalledFormatsSelected)
{
    TemporaryHome home;
    {
        MainComponent page;
        EXPECT_EQ (page.selected, (std::array<bool, 3> { false, false, false }));
        EXPECT_EQ (page.helpLabel->getText(), "1.0.5");
        EXPECT_EQ (page.settingsFolder, home.folder.getChildFile ("Music/Ostrel Mave"));
    }

    makeBundle (home.folder, ".vst3/Halcyra.vst3");
    // A plain file here, folders for the other two: the presence test accepts both.
    home.folder.getChildFile (".clap/Halcyra.clap").create();
    makeBundle (home.folder, ".lv2/Halcyra.lv2");
    MainComponent page;
    EXPECT_EQ (page.selected, (std::array<bool, 3> { true, true, true }));
}

TEST (Page, DispatchesClicksByName)
{
    TemporaryHome home;
    MainComponent page;

    click (page, "CLAP");
    EXPECT_EQ (page.selected, (std::array<bool, 3> { false, true, false }));
    click (page, "CLAP");
    EXPECT_EQ (page.selected, (std::array<bool, 3> { false, false, false }));

    // Selecting LV2 first makes SELECT_ALL start from a mixed state, where toggling each format
    // would give a different result.
    click (page, "LV2");
    click (page, "SELECT_ALL");
    EXPECT_EQ (page.selected, (std::array<bool, 3> { true, true, true }));
    click (page, "SELECT_ALL");
    EXPECT_EQ (page.selected, (std::array<bool, 3> { true, true, true })) << "SELECT ALL never clears";

    // Names must match in full and in case, so "vst3" is not VST3. "X" belongs to the panels, not
    // to the page.
    for (const auto* unknown : { "vst3", "SETTINGS", "AAX", "X", "" })
        click (page, unknown);

    EXPECT_EQ (page.selected, (std::array<bool, 3> { true, true, true }));
    EXPECT_EQ (page.eulaPanel, nullptr);
    EXPECT_EQ (page.supportPanel, nullptr);
    EXPECT_EQ (page.successPanel, nullptr);
}

TEST (Page, InstallRunsThePassAndShowsTheResult)
{
    TemporaryHome home;
    MainComponent page;

    install (page);
    ASSERT_NE (page.successPanel, nullptr);
    // A pass with an empty selection reports failure and creates nothing, not even the format's
    // parent folder.
    EXPECT_FALSE (page.successPanel->success) << "nothing selected";
    EXPECT_FALSE (home.folder.getChildFile (".vst3").exists());

    click (page, "VST3");
    click (page, "LV2");
    install (page);
    EXPECT_TRUE (page.successPanel->success);
    EXPECT_TRUE (home.folder.getChildFile (".vst3/Halcyra.vst3/Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so").existsAsFile());
    EXPECT_TRUE (home.folder.getChildFile (".lv2/Halcyra.lv2/manifest.ttl").existsAsFile());
    EXPECT_FALSE (home.folder.getChildFile (".clap").exists());
    // A finished pass clears the selection, so the click on LV2 below selects it alone and VST3
    // stays installed.
    EXPECT_EQ (page.selected, (std::array<bool, 3> { false, false, false }));

    page.modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    click (page, "LV2");
    install (page);
    EXPECT_TRUE (page.successPanel->success);
    EXPECT_FALSE (home.folder.getChildFile (".lv2/Halcyra.lv2").exists());
    // Uninstalling removes the bundle but keeps the folder it stood in.
    EXPECT_TRUE (home.folder.getChildFile (".lv2").isDirectory());
    EXPECT_TRUE (home.folder.getChildFile (".vst3/Halcyra.vst3").isDirectory());
}

TEST (Page, ShiftAloneSwitchesUninstallMode)
{
    TemporaryHome home;
    MainComponent page;
    using MK = juce::ModifierKeys;

    struct Step
    {
        int flags;
        bool uninstall;
    };

    for (const auto& step :
         { Step { MK::shiftModifier, true }, Step { MK::shiftModifier | MK::ctrlModifier, true }, Step { MK::ctrlModifier, false },
           Step { MK::altModifier, false }, Step { MK::altModifier | MK::leftButtonModifier, false },
           Step { MK::shiftModifier | MK::leftButtonModifier, true }, Step { 0, false } })
    {
        page.modifierKeysChanged (MK (step.flags));
        EXPECT_EQ (page.uninstallMode, step.uninstall) << step.flags;
        // Only the low four bits are kept, which drops the mouse buttons: shift with the left
        // button is 1 + 16 = 17, stored as 1.
        EXPECT_EQ (page.modifierState.to_ulong(), (unsigned long) (step.flags & 0xf));
    }

    // A report with unchanged bits changes nothing, even when the mode was set another way.
    page.uninstallMode = true;
    // The last step left the stored bits at 0, so this report is unchanged and must not recompute
    // the mode.
    page.modifierKeysChanged (MK (0));
    EXPECT_TRUE (page.uninstallMode);
}

TEST (Page, WebsiteAndManualGoToTheLinkHandler)
{
    TemporaryHome home;
    LinkLog links;
    MainComponent page;

    click (page, "WEBSITE");
    // The first address must be logged before the second launch, or the two could arrive in either
    // order.
    links.waitForLines (1);
    click (page, "MANUAL");

    const auto lines = links.waitForLines (2);
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "https://ostrelmave.com/plugins/halcyra");
    EXPECT_EQ (lines[1], "https://docs.ostrelmave.com/halcyra/Halcyra-Manual.pdf");
}

TEST (Page, HelpLineFollowsThePointer)
{
    TemporaryHome home;
    makeBundle (home.folder, ".lv2/Halcyra.lv2");
    MainComponent page;
    OnScreen screen (page);

    struct Hover
    {
        const char* name;
        const char* text;
    };

    // The line starts with the manager's own version, 1.0.5; the format texts below name 1.0.4,
    // the version on offer. The two numbers are independent.
    EXPECT_EQ (page.helpLabel->getText(), "1.0.5");
    screen.moveTo (childButton (page, "SELECT_ALL")->getBounds().getCentre());
    EXPECT_EQ (page.helpLabel->getText(), "1.0.5") << "SELECT ALL leaves the line alone";

    for (const auto& hover : { Hover { "EULA", "Click to read End-User License Agreement" },
                               Hover { "MANUAL", "Click to open product manual in your web browser" },
                               Hover { "WEBSITE", "Click to open product page on the Ostrel Mave website" },
                               Hover { "SUPPORT", "Email and Discord support" }, Hover { "VST3", "Select to install VST3" },
                               Hover { "CLAP", "Select to install CLAP" }, Hover { "LV2", "Select to update LV2 to 1.0.4" },
                               Hover { "INSTALL", "Click to install selected. Shift-click to uninstall selected" } })
    {
        screen.moveTo (childButton (page, hover.name)->getBounds().getCentre());
        EXPECT_EQ (page.helpLabel->getText(), hover.text);
    }

    // Just below the help line, over no button: leaving a control empties the line and does not
    // bring the version back.
    screen.moveTo ({ 300, 560 });
    EXPECT_EQ (page.helpLabel->getText(), "");

    // The presence test is made afresh on every hover.
    makeBundle (home.folder, ".vst3/Halcyra.vst3");
    screen.moveTo (childButton (page, "VST3")->getBounds().getCentre());
    EXPECT_EQ (page.helpLabel->getText(), "Select to update VST3 to 1.0.4");
}
