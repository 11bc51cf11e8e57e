// The page from the keyboard, drawn into images: the focus mark, Space acting as a
// click, Escape closing a panel, and the names assistive technology reads.
#include "helpers/RenderHelpers.h"
#include "look/Palette.h"
#include "page/MainComponent.h"

namespace
{
bool press (MainComponent& page, int keyCode, juce::ModifierKeys modifiers = {})
{
    return page.keyPressed (juce::KeyPress (keyCode, modifiers, 0));
}

bool focusIsOn (juce::Component* control)
{
    return OnScreen::pumpUntil ([control] { return control->hasKeyboardFocus (true); });
}

const juce::Colour idleTile = over (colorDark1, colorLight2.withAlpha (0.35f));
} // namespace

// The mark is a thin ring just inside the focused control, in the bright text colour:
// at 600 px its left side covers x 27.75 to 29.25 on the VST3 tile, at 800 px 37 to 39.
TEST (Keyboard, TheFocusMarkShowsOnTheFocusedControlOnceTheKeyboardIsUsed)
{
    TemporaryHome home;
    MainComponent page;
    OnScreen screen (page);
    auto* vst3 = childButton (page, "VST3");

    EXPECT_TRUE (pixelIs (render (page), 28, 210, idleTile)) << "no mark before the keyboard is used";

    EXPECT_TRUE (press (page, juce::KeyPress::tabKey));
    ASSERT_TRUE (focusIsOn (vst3));
    auto image = render (page);
    saveArtefact (image, "focus-mark");
    EXPECT_TRUE (pixelIs (image, 28, 210, colorLight1));
    EXPECT_TRUE (pixelIs (image, 310, 210, idleTile)) << "CLAP is not focused";
    EXPECT_TRUE (pixelIs (image, 25, 210, idleTile)) << "the mark stays inside the tile";

    EXPECT_TRUE (press (page, juce::KeyPress::tabKey));
    ASSERT_TRUE (focusIsOn (childButton (page, "CLAP")));
    image = render (page);
    EXPECT_TRUE (pixelIs (image, 310, 210, colorLight1));
    EXPECT_TRUE (pixelIs (image, 28, 210, idleTile));

    // Shift+Tab goes back, and from the first control round to INSTALL.
    press (page, juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    press (page, juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (focusIsOn (childButton (page, "INSTALL")));
    EXPECT_TRUE (pixelIs (render (page), 520, 470, colorLight1));

    // The mark scales with the page.
    press (page, juce::KeyPress::tabKey);
    ASSERT_TRUE (focusIsOn (vst3));
    page.setSize (800, 800);
    EXPECT_TRUE (pixelIs (render (page), 37, 280, colorLight1));
    EXPECT_TRUE (pixelIs (render (page), 36, 280, idleTile));

    // A click hides it again.
    screen.moveTo ({ 400, 760 });
    screen.click();
    EXPECT_TRUE (pixelIs (render (page), 37, 280, idleTile));
}

TEST (Keyboard, SpaceActsAsAClickAndEscapeClosesAPanel)
{
    TemporaryHome home;
    MainComponent page;
    OnScreen screen (page);
    auto tabTo = [&page] (const juce::String& name)
    {
        for (int i = 0; i < 12 && ! childButton (page, name)->hasKeyboardFocus (false); ++i)
            press (page, juce::KeyPress::tabKey);

        return focusIsOn (childButton (page, name));
    };

    ASSERT_TRUE (tabTo ("VST3"));
    press (page, juce::KeyPress::spaceKey);
    EXPECT_TRUE (OnScreen::pumpUntil ([&page] { return page.selected[vst3Format]; })) << "Space toggles the tile";

    // The licence panel takes the focus; Tab stays among its controls; Escape closes
    // it and gives the focus back to EULA.
    ASSERT_TRUE (tabTo ("EULA"));
    press (page, juce::KeyPress::spaceKey);
    ASSERT_TRUE (OnScreen::pumpUntil ([&page] { return page.eulaPanel != nullptr && page.eulaPanel->isShowing(); }));
    EXPECT_EQ (page.focusOrder(), page.eulaPanel->focusOrder());
    press (page, juce::KeyPress::tabKey);
    EXPECT_TRUE (focusIsOn (childButton (*page.eulaPanel, "X")));
    press (page, juce::KeyPress::escapeKey);
    EXPECT_EQ (page.eulaPanel->getParentComponent(), nullptr);
    EXPECT_TRUE (focusIsOn (childButton (page, "EULA")));

    // The support panel's close mark, from the keyboard, does the same.
    ASSERT_TRUE (tabTo ("SUPPORT"));
    press (page, juce::KeyPress::spaceKey);
    ASSERT_TRUE (OnScreen::pumpUntil ([&page] { return page.supportPanel != nullptr && page.supportPanel->isShowing(); }));
    press (page, juce::KeyPress::tabKey);
    press (page, juce::KeyPress::tabKey);
    ASSERT_TRUE (focusIsOn (childButton (*page.supportPanel, "X")));
    press (page, juce::KeyPress::spaceKey);
    EXPECT_TRUE (OnScreen::pumpUntil ([&page] { return page.supportPanel->getParentComponent() == nullptr; }));
    EXPECT_TRUE (focusIsOn (childButton (page, "SUPPORT")));

    // INSTALL installs; with Shift held it uninstalls.
    const auto bundle = home.folder.getChildFile (".vst3/Halcyra.vst3");
    ASSERT_TRUE (tabTo ("INSTALL"));
    press (page, juce::KeyPress::spaceKey);
    EXPECT_TRUE (OnScreen::pumpUntil ([&] { return page.successPanel != nullptr && ! page.getPassState().isRunning(); }, 60000));
    EXPECT_TRUE (bundle.isDirectory());

    page.selected[vst3Format] = true;
    ASSERT_TRUE (tabTo ("INSTALL"));
    press (page, juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (OnScreen::pumpUntil ([&] { return ! bundle.exists() && ! page.getPassState().isRunning(); }, 60000));
}

TEST (Keyboard, EveryClickableAreaHasAnAccessibleNameAndDescription)
{
    TemporaryHome home;
    MainComponent page;

    for (auto* child : page.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            EXPECT_TRUE (button->getTitle().isNotEmpty()) << button->getName();
            EXPECT_TRUE (button->getDescription().isNotEmpty()) << button->getName();
            EXPECT_EQ (button->getHelpText(), button->getDescription()) << button->getName();

            if (const auto help = page.helpTextFor (button->getName()); help.isNotEmpty())
            {
                EXPECT_EQ (button->getDescription(), help) << "the help line's text";
            }
        }
    }

    EXPECT_EQ (childButton (page, "VST3")->getDescription(), "Select to install VST3");
    EXPECT_EQ (childButton (page, "VST3")->getTitle(), "VST3 format");

    page.buttonClicked (childButton (page, "SUPPORT"));
    page.buttonClicked (childButton (page, "EULA"));

    for (auto* panel : { static_cast<juce::Component*> (page.supportPanel.get()), static_cast<juce::Component*> (page.eulaPanel.get()) })
        for (auto* child : panel->getChildren())
            EXPECT_TRUE (child->getTitle().isNotEmpty()) << child->getName();
}
