/*
 * Checks the result, agreement and support panels that cover the page, first alone and then on it.
 * A panel tested alone gets its unit and bounds by hand, under a look and feel installed for the
 * test, and its pixels and child bounds are compared. The Overlays tests open panels through the
 * page's buttons: the page adds the panel as its front child and sizes it, and the panel's X takes
 * it off the page while the page goes on owning it.
 */
#include "helpers/RenderHelpers.h"
#include "look/Palette.h"
#include "page/MainComponent.h"

namespace
{
template <typename Panel>
void showAtScale6 (Panel& panel)
{
    // The unit goes in before the bounds, because setBounds lays the children out at once with the
    // unit it finds. The two must agree: 600 pixels for 100 units is 6.
    panel.scale = 6.0f;
    panel.setBounds (0, 0, 600, 600);
}

// Installs the look and feel as JUCE's default for one test. Declare it before the panels, so that
// they are destroyed while it still exists.
struct LookAndFeelScope
{
    LookAndFeelScope() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    // JUCE does not own the default, so it is reset here, before the member it points to is
    // destroyed.
    ~LookAndFeelScope() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    CustomLookAndFeel lookAndFeel;
};
} // namespace

TEST (ResultPanel, DrawsTheBoxWithItsIconAndMessage)
{
    LookAndFeelScope lookAndFeel;

    for (const bool success : { true, false })
    {
        panel_success panel;
        showAtScale6 (panel);
        panel.success = success;
        const auto image = render (panel);

        EXPECT_EQ (image.getPixelAt (100, 100).getAlpha(), 0) << "transparent around the box";
        EXPECT_TRUE (pixelIs (image, 215, 300, juce::Colours::black, 0));
        // The stroke is centred on x 210 and runs from 209.25 to 210.75, so columns 209 and 210
        // are both partly covered. The wide tolerance counts them all: 2 columns x 20 rows = 40.
        EXPECT_EQ (countColour (image, { 209, 290, 2, 20 }, colorLight1, 80), 40) << "outline 1.5 px on the box edge";
        EXPECT_EQ (image.getPixelAt (207, 300).getAlpha(), 0);

        const auto iconColour = success ? juce::Colour (40, 201, 55) : juce::Colour (255, 170, 0);
        EXPECT_GT (countColour (image, { 258, 258, 84, 84 }, iconColour, 2), 2000);
        EXPECT_EQ (countColour (image, { 210, 210, 180, 46 }, iconColour, 2), 0);

        // White text resting on the text area's bottom edge (y 378).
        EXPECT_GT (countColour (image, { 222, 360, 156, 18 }, juce::Colours::white, 60), 30);
        EXPECT_EQ (countColour (image, { 222, 379, 156, 10 }, juce::Colours::white, 60), 0);
    }

    // Unconfigured, the panel reports success laid out with the unit 9.
    panel_success fresh;
    // The box starts 35 units in: x 210 at unit 6, x 315 at unit 9. The probes at 310 and 320
    // stand on either side of that edge.
    fresh.setBounds (0, 0, 900, 900);
    const auto image = render (fresh);
    EXPECT_TRUE (fresh.success);
    EXPECT_EQ (image.getPixelAt (310, 310).getAlpha(), 0);
    EXPECT_TRUE (pixelIs (image, 320, 450, juce::Colours::black, 0));
}

TEST (EulaPanel, ShowsTheAgreementInAPlainEditor)
{
    LookAndFeelScope lookAndFeel;
    panel_eula panel (om_eula);
    showAtScale6 (panel);

    // The editor has to stay the panel's first child: this test and the Overlays test find it by
    // index.
    auto* editor = dynamic_cast<juce::TextEditor*> (panel.getChildComponent (0));
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (24, 72, 552, 480));
    // The button is larger than the mark drawn in it: 48 pixels square, with the 24-pixel circle
    // 12 pixels in from each side, at (540, 21).
    EXPECT_EQ (childButton (panel, "X")->getBounds(), juce::Rectangle<int> (528, 9, 48, 48));
    EXPECT_EQ (editor->getText(), om_eula);
    EXPECT_TRUE (editor->isMultiLine());
    // The text can be typed over; the Overlays test shows that such changes are gone when the
    // panel is opened again.
    EXPECT_FALSE (editor->isReadOnly());
    EXPECT_EQ (editor->getCaretPosition(), 0);
    EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 14.0f);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), colorLight2);
    // Both outlines have the colour of the panel's background, so no frame shows around the
    // editor, focused or not.
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId), colorDark1);
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), colorDark1);

    const auto image = render (panel);
    EXPECT_TRUE (pixelIs (image, 5, 300, colorDark1, 0));
    EXPECT_GT (countColour (image, { 24, 12, 300, 25 }, colorLight1, 60), 50) << "title above baseline 36";
    EXPECT_GT (countColour (image, { 24, 72, 552, 100 }, colorLight2, 60), 200) << "agreement text";

    // Close mark: a 1.5-pixel circle in (540, 21, 24, 24) at half opacity.
    const auto dim = over (colorDark1, colorLight2.withAlpha (0.5f));
    // The top and the left end of the circle. The thin stroke covers these pixels only in part,
    // hence the tolerance of 25.
    EXPECT_TRUE (pixelIs (image, 552, 21, dim, 25));
    EXPECT_TRUE (pixelIs (image, 540, 33, dim, 25));
    EXPECT_EQ (countColour (image, { 530, 11, 44, 44 }, colorLight2, 10), 0) << "not hovered: never full brightness";

    for (const int width : { 600, 1000 })
    {
        panel.scale = (float) width / 100.0f;
        panel.setBounds (0, 0, width, width);
        // A font tied to the unit would grow from 14 to about 23 pixels at width 1000.
        EXPECT_FLOAT_EQ (editor->getFont().getHeight(), 14.0f) << "the agreement does not follow the unit";
    }
}

TEST (SupportPanel, LaysOutContactsAndAboutText)
{
    LookAndFeelScope lookAndFeel;
    panel_support panel;
    // The path is shown at the end of the about text, so it is set before the panel is drawn.
    panel.settingsPath = "/home/u/Music/Ostrel Mave";
    showAtScale6 (panel);

    EXPECT_EQ (childButton (panel, "X")->getBounds(), juce::Rectangle<int> (528, 9, 48, 48));
    EXPECT_EQ (childButton (panel, "DISCORD")->getBounds(), juce::Rectangle<int> (60, 90, 60, 60));
    EXPECT_EQ (childButton (panel, "MAIL")->getBounds(), juce::Rectangle<int> (60, 210, 60, 60));
    EXPECT_EQ (panel.getChildComponent (0)->getName(), "X");
    EXPECT_EQ (panel.getChildComponent (1)->getName(), "DISCORD");
    EXPECT_EQ (panel.getChildComponent (2)->getName(), "MAIL");

    const auto image = render (panel);
    const auto idleFace = over (colorDark1, colorLight2.withAlpha (0.5f));
    // Two pixels inside the tile's left edge, clear of the glyph, which starts at x 72.
    EXPECT_TRUE (pixelIs (image, 62, 120, idleFace));
    EXPECT_TRUE (pixelIs (image, 62, 240, idleFace));
    EXPECT_GT (countColour (image, { 72, 102, 36, 36 }, colorDark2, 1), 100) << "Discord glyph recoloured";
    EXPECT_GT (countColour (image, { 72, 222, 36, 36 }, juce::Colour (0x1d, 0x1d, 0x1b), 1), 50) << "mail glyph keeps its near-black";
    EXPECT_GT (countColour (image, { 60, 55, 200, 30 }, colorLight1, 60), 50) << "DISCORD heading";
    EXPECT_GT (countColour (image, { 132, 90, 420, 60 }, colorLight2, 60), 100) << "Discord paragraph";
    EXPECT_GT (countColour (image, { 60, 390, 480, 60 }, colorLight2, 60), 100) << "about paragraph";
    EXPECT_GT (countColour (image, { 60, 512, 200, 17 }, colorLight2, 60), 30) << "copyright line above baseline 528";
    EXPECT_EQ (countColour (image, { 60, 530, 200, 20 }, colorLight2, 60), 0);

    const auto about = panel.aboutText();
    EXPECT_TRUE (about.startsWith ("The Ostrel Mave Plugin Manager v1.0.5 cross-platform installater. \n"));
    EXPECT_TRUE (about.endsWith ("/home/u/Music/Ostrel Mave/PluginManagerSettings.txt"));
    // The word and its full stop take 12 characters and a space follows, so the first line break
    // stands 13 after the word's start.
    EXPECT_EQ (about.indexOfChar ('\n'), about.indexOf ("installater.") + 13);
}

TEST (SupportPanel, ContactButtonsLaunchTheirLinksAndStayOpen)
{
    TemporaryHome home;
    const auto log = home.folder.getChildFile ("links.txt");
    // PATH is put back by hand further down. An ASSERT added before that point would return early
    // and leave the fixtures on the path for later tests.
    const juce::String previousPath (std::getenv ("PATH"));
    ::setenv ("PATH", (juce::String (OM_FIXTURES_DIR) + ":" + previousPath).toRawUTF8(), 1);
    ::setenv ("OM_LINK_LOG", log.getFullPathName().toRawUTF8(), 1);

    MainComponent page;
    page.buttonClicked (childButton (page, "SUPPORT"));
    auto& panel = *page.supportPanel;
    panel.buttonClicked (childButton (panel, "DISCORD"));

    // Waits up to about two seconds for a finished line, so that the Discord link is logged before
    // the mail link is launched.
    for (int i = 0; i < 100 && ! log.loadFileAsString().contains ("\n"); ++i)
        juce::Thread::sleep (20);

    panel.buttonClicked (childButton (panel, "MAIL"));

    for (int i = 0; i < 100 && juce::StringArray::fromLines (log.loadFileAsString().trim()).size() < 2; ++i)
        juce::Thread::sleep (20);

    ::setenv ("PATH", previousPath.toRawUTF8(), 1);
    EXPECT_EQ (juce::StringArray::fromLines (log.loadFileAsString().trim()),
               (juce::StringArray { "https://discord.gg/ostrelmave", "mailto:support@ostrelmave.com" }));
    // Unlike X, the contact buttons leave the panel on the page.
    EXPECT_EQ (panel.getParentComponent(), &page);
}

TEST (Overlays, FollowTheContractOnThePage)
{
    TemporaryHome home;
    MainComponent page;

    page.buttonClicked (childButton (page, "EULA"));
    // This pointer stays good while the panel is merely closed, but must not be used once the page
    // has opened the agreement again; the test fetches a new one then.
    auto* first = page.eulaPanel.get();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentComponent(), &page);
    EXPECT_EQ (first->getBounds(), page.getBounds());
    EXPECT_TRUE (first->isAlwaysOnTop());
    EXPECT_FLOAT_EQ (first->scale, 6.0f);
    EXPECT_EQ (page.getChildren().getLast(), first);

    // Typed text does not survive closing and reopening.
    auto* editor = dynamic_cast<juce::TextEditor*> (first->getChildComponent (0));
    editor->setText ("scribbled");
    first->buttonClicked (childButton (*first, "X"));
    EXPECT_EQ (first->getParentComponent(), nullptr);
    EXPECT_EQ (page.eulaPanel.get(), first) << "closed, still owned";

    page.setSize (700, 700);
    EXPECT_EQ (first->getParentComponent(), nullptr) << "a layout does not bring it back";

    page.buttonClicked (childButton (page, "EULA"));
    auto* second = page.eulaPanel.get();
    // The page was resized while the panel was closed, so opening must apply the current unit, 700
    // / 100 = 7.
    EXPECT_FLOAT_EQ (second->scale, 7.0f);
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (0, 0, 700, 700));
    EXPECT_EQ (dynamic_cast<juce::TextEditor*> (second->getChildComponent (0))->getText(), om_eula);

    int eulaPanels = 0;

    for (auto* child : page.getChildren())
        eulaPanels += dynamic_cast<panel_eula*> (child) != nullptr ? 1 : 0;

    // Reopening must not leave an earlier agreement panel among the page's children.
    EXPECT_EQ (eulaPanels, 1);

    // The support panel follows resizes while open, at the new unit.
    second->buttonClicked (childButton (*second, "X"));
    page.buttonClicked (childButton (page, "SUPPORT"));
    EXPECT_EQ (page.supportPanel->settingsPath, home.folder.getChildFile ("Music/Ostrel Mave").getFullPathName());
    // No reopening here: the resize itself must pass the new unit and bounds to the open panel.
    // The closed agreement stays off the page.
    page.setSize (800, 800);
    EXPECT_FLOAT_EQ (page.supportPanel->scale, 8.0f);
    EXPECT_EQ (page.supportPanel->getBounds(), juce::Rectangle<int> (0, 0, 800, 800));
    EXPECT_EQ (childButton (*page.supportPanel, "DISCORD")->getBounds(), juce::Rectangle<int> (80, 120, 80, 80));
    EXPECT_EQ (page.eulaPanel->getParentComponent(), nullptr);
}

TEST (Overlays, PanelBackgroundsSwallowClicks)
{
    TemporaryHome home;
    MainComponent page;
    OnScreen screen (page);

    // Over the VST3 tile: the support panel's background (beside the Discord
    // paragraph), then the agreement's text area.
    page.buttonClicked (childButton (page, "SUPPORT"));
    OnScreen::pump (200);
    // Inside the VST3 tile, which covers (24, 180, 270, 60), and between the support panel's two
    // contact tiles. A click that fell through would select VST3.
    screen.moveTo ({ 250, 200 });
    screen.click();
    EXPECT_EQ (page.selected, (std::array<bool, 3> {})) << "the click stayed on the support panel";
    page.supportPanel->buttonClicked (childButton (*page.supportPanel, "X"));

    page.buttonClicked (childButton (page, "EULA"));
    OnScreen::pump (200);
    screen.moveTo ({ 150, 210 });
    screen.click();
    EXPECT_EQ (page.selected, (std::array<bool, 3> {})) << "the click stayed on the licence panel";

    // The close mark brightens under the pointer.
    screen.moveTo ({ 552, 33 });
    // The pointer is at the circle's centre. Full colorLight2 appears only now; the panel drawn
    // without a pointer has none of it here.
    EXPECT_GT (countColour (render (*page.eulaPanel), { 538, 19, 28, 28 }, colorLight2, 10), 10);

    screen.moveTo ({ 552, 33 });
    screen.click();
    EXPECT_EQ (page.eulaPanel->getParentComponent(), nullptr);
    screen.moveTo ({ 100, 210 });
    screen.click();
    // Also shows that the clicks sent this way do reach the page when no panel covers it, so the
    // empty selections above were the panels' doing.
    EXPECT_TRUE (page.selected[vst3Format]) << "the page takes clicks again";
}

TEST (Overlays, SupportFacesShowHoverAndPress)
{
    TemporaryHome home;
    MainComponent page;
    OnScreen screen (page);
    page.buttonClicked (childButton (page, "SUPPORT"));
    OnScreen::pump (200);

    // The centre of the DISCORD tile. Its face goes from alpha 0.5 when idle to 0.75 when hovered,
    // and to solid colorHighlight1 when pressed.
    screen.moveTo ({ 90, 120 });
    EXPECT_TRUE (pixelIs (render (*page.supportPanel), 62, 120, over (colorDark1, colorLight2.withAlpha (0.75f))));
    screen.press();
    EXPECT_TRUE (pixelIs (render (*page.supportPanel), 62, 120, colorHighlight1));
    EXPECT_TRUE (pixelIs (render (*page.supportPanel), 62, 240, over (colorDark1, colorLight2.withAlpha (0.5f))));
}
