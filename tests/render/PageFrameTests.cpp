// The page in a window of any shape: drawn whole at the largest square that fits,
// centred, with its controls where they are drawn.
#include "helpers/RenderHelpers.h"
#include "look/Palette.h"
#include "page/PageFrame.h"

namespace
{
bool sameImages (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// A place on the page's 100 x 100 grid, in the frame's pixels.
juce::Point<int> onPage (juce::Rectangle<int> page, float x, float y)
{
    const auto unit = (float) page.getWidth() / 100.0f;
    return page.getPosition() + juce::Point<float> (x * unit, y * unit).toInt();
}
} // namespace

// Window shapes a desktop may give: its own square, a tiling manager's tiles (wide
// and tall), a full screen, and sizes that leave odd margins.
TEST (PageFrame, DrawsThePageWholeAndCentredInAnyShape)
{
    TemporaryHome home;
    PageFrame frame;
    frame.setVisible (true);
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (600, 600)) << "the window starts at the page's size";

    struct Case
    {
        int width, height;
        juce::Rectangle<int> page;
    };

    for (const auto& c :
         { Case { 600, 600, { 0, 0, 600, 600 } }, Case { 1276, 995, { 140, 0, 995, 995 } }, Case { 995, 1276, { 0, 140, 995, 995 } },
           Case { 1916, 1413, { 251, 0, 1413, 1413 } }, Case { 401, 900, { 0, 249, 401, 401 } } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        frame.setSize (c.width, c.height);
        ASSERT_EQ (frame.page.getBounds(), c.page);
        const auto image = render (frame);
        saveArtefact (image, "page-in-" + juce::String (c.width) + "x" + juce::String (c.height));

        // The top band spans the page, not the window; the margins are the page's background.
        EXPECT_TRUE (pixelIs (image, c.page.getCentreX(), c.page.getY(), colorHighlight2));
        EXPECT_TRUE (pixelIs (image, c.page.getX(), c.page.getY(), colorHighlight2));
        EXPECT_TRUE (pixelIs (image, c.page.getRight() - 1, c.page.getY(), colorHighlight2));

        if (c.page.getX() > 0)
        {
            EXPECT_TRUE (pixelIs (image, c.page.getX() - 1, c.page.getY(), colorDark1)) << "left margin";
            EXPECT_TRUE (pixelIs (image, c.page.getRight(), c.page.getY(), colorDark1)) << "right margin";
        }

        if (c.page.getY() > 0)
        {
            EXPECT_TRUE (pixelIs (image, c.page.getCentreX(), c.page.getY() - 1, colorDark1)) << "top margin";
            EXPECT_TRUE (pixelIs (image, c.page.getCentreX(), c.page.getBottom(), colorDark1)) << "bottom margin";
        }

        // The whole page is there, its last controls too: the INSTALL tile (its grey
        // face left of the icon) and the corner dots.
        const auto installFace = onPage (c.page, 87.0f, 74.5f);
        EXPECT_TRUE (pixelIs (image, installFace.x, installFace.y, over (colorDark1, colorLight2.withAlpha (0.5f)), 2)) << "INSTALL";
        const auto dot = onPage (c.page, 98.5f, 98.5f);
        EXPECT_TRUE (pixelIs (image, dot.x, dot.y, over (colorDark1, colorLight2.withAlpha (0.5f)), 2)) << "corner dot";

        // Each control catches the pointer where it is drawn.
        for (const auto& control : PageControls::all)
        {
            if (! childButton (frame.page, control.name)->isVisible())
                continue;

            const auto centre = onPage (c.page, control.place.x + control.place.w / 2, control.place.y + control.place.h / 2);
            const auto* under = frame.getComponentAt (centre);
            ASSERT_NE (under, nullptr);
            EXPECT_EQ (under->getName(), juce::String (control.name)) << "at " << centre.toString();
        }
    }
}

// In its own square the frame shows exactly the page, as the window did before it had one.
TEST (PageFrame, InASquareWindowThePictureIsThePagesOwn)
{
    TemporaryHome home;
    PageFrame frame;
    MainComponent page;

    for (const int size : { 600, 800 })
    {
        frame.setSize (size, size);
        page.setSize (size, size);
        EXPECT_TRUE (sameImages (render (frame), render (page))) << size;
    }
}

// The pointer and the keyboard on a page drawn with margins around it: the hover
// help, a click and the focus mark all land on the control drawn there.
TEST (PageFrame, ControlsWorkWhereTheyAreDrawnInAWideWindow)
{
    TemporaryHome home;
    PageFrame frame;
    frame.setSize (1000, 600);
    OnScreen screen (frame);
    ASSERT_EQ (frame.page.getBounds(), juce::Rectangle<int> (200, 0, 600, 600));

    screen.moveTo (onPage (frame.page.getBounds(), 91.0f, 78.5f));
    EXPECT_TRUE (OnScreen::pumpUntil ([&] { return frame.page.helpLabel->getText() == PageControls::named ("INSTALL")->help; }))
        << "the help line tells of INSTALL";

    frame.page.keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_TRUE (OnScreen::pumpUntil ([&] { return childButton (frame.page, "VST3")->hasKeyboardFocus (true); }));
    const auto mark = onPage (frame.page.getBounds(), 4.75f, 35.0f);
    EXPECT_TRUE (pixelIs (render (frame), mark.x, mark.y, colorLight1)) << "the focus mark on the VST3 tile";

    screen.moveTo (onPage (frame.page.getBounds(), 26.0f, 35.0f));
    screen.click();
    EXPECT_TRUE (OnScreen::pumpUntil ([&] { return frame.page.selected[vst3Format]; })) << "a click on the VST3 tile selects it";
    const auto outline = onPage (frame.page.getBounds(), 4.0f, 35.0f);
    EXPECT_TRUE (pixelIs (render (frame), outline.x, outline.y, colorHighlight3)) << "its outline where it is drawn";
}
