#include "helpers/RenderHelpers.h"
#include "look/Palette.h"
#include "page/MainComponent.h"

namespace
{
// The leftmost column in a strip that holds caption-coloured pixels.
int leftmostInk (const juce::Image& image, juce::Rectangle<int> strip, juce::Colour ink)
{
    for (int x = strip.getX(); x < strip.getRight(); ++x)
        if (countColour (image, strip.withX (x).withWidth (1), ink, 40) > 0)
            return x;

    return -1;
}
} // namespace

TEST (PagePaint, DrawsTheFixedPartsOnTheGrid)
{
    TemporaryHome home;
    MainComponent page;

    for (const int size : { 600, 800 })
    {
        page.setSize (size, size);
        const auto image = render (page);
        const float unit = (float) size / 100.0f;
        auto at = [unit] (float units) { return (int) (units * unit); };

        EXPECT_TRUE (pixelIs (image, size - 3, at (50), colorDark1)) << size;
        EXPECT_TRUE (pixelIs (image, size / 2, 0, colorHighlight2)) << size;
        EXPECT_TRUE (pixelIs (image, size / 2, at (1) - 1, colorHighlight2)) << size;
        EXPECT_TRUE (pixelIs (image, size / 2, at (1) + 1, colorDark1)) << size;
        EXPECT_TRUE (pixelIs (image, size / 2, at (27.5f), colorLight2)) << "formats rule " << size;
        EXPECT_TRUE (pixelIs (image, size / 2, at (71.5f), colorLight2)) << "extras rule " << size;
        EXPECT_TRUE (pixelIs (image, size / 2, at (27.5f) - 2, colorDark1)) << size;
        EXPECT_TRUE (pixelIs (image, size - at (1.5f), size - at (1.5f), over (colorDark1, colorLight2.withAlpha (0.5f)), 2))
            << "corner dot " << size;

        // Idle extra tile: grey at half alpha, with the icon in the dark ink inside its 6 x 6 area.
        const auto eula = childButton (page, "EULA")->getBounds();
        EXPECT_TRUE (pixelIs (image, eula.getX() + at (1), eula.getY() + at (1), over (colorDark1, colorLight2.withAlpha (0.5f))));
        EXPECT_GT (countColour (image, eula.reduced (at (2)), colorDark2, 1), 0);
    }
}

TEST (PagePaint, FormatTilesShowInstalledAndSelectedStates)
{
    TemporaryHome home;
    home.folder.getChildFile (".vst3/Halcyra.vst3").createDirectory();
    MainComponent page;
    page.selected = { false, true, false };
    auto image = render (page);

    // VST3 installed, not selected: blue at 0.9 over the background, no outline.
    const auto blue = over (colorDark1, colorHighlight2.withAlpha (0.9f));
    EXPECT_TRUE (pixelIs (image, 280, 210, blue));
    EXPECT_TRUE (pixelIs (image, 25, 210, blue));

    // Its icon is fitted into (30, 186, 48, 48) and drawn in the dark ink; the space to its right is plain fill.
    EXPECT_GT (countColour (image, { 30, 186, 48, 48 }, colorDark2, 1), 40);
    EXPECT_EQ (countColour (image, { 79, 186, 12, 48 }, colorDark2, 1), 0);

    // CLAP not installed, selected: grey at 0.35 inside a 3-pixel yellow outline.
    const auto grey = over (colorDark1, colorLight2.withAlpha (0.35f));
    EXPECT_TRUE (pixelIs (image, 560, 225, grey));
    EXPECT_TRUE (pixelIs (image, 306, 210, colorHighlight3));
    EXPECT_TRUE (pixelIs (image, 440, 180, colorHighlight3));
    EXPECT_TRUE (pixelIs (image, 310, 210, grey));
    EXPECT_TRUE (pixelIs (image, 440, 183, grey));

    // LV2 not installed, not selected: grey at 0.35 to its edge.
    EXPECT_TRUE (pixelIs (image, 25, 282, grey));

    // The status texts differ in width: "NOT INSTALLED" reaches further right than "INSTALLED".
    const auto statusInk = [&image] (juce::Rectangle<int> strip)
    {
        for (int x = strip.getRight(); --x >= strip.getX();)
            if (countColour (image, strip.withX (x).withWidth (1), colorDark1, 30) > 0)
                return x;
        return -1;
    };
    EXPECT_GT (statusInk ({ 93, 286, 195, 17 }), statusInk ({ 93, 214, 195, 17 }) + 20);
}

TEST (PagePaint, ShiftTurnsTheInstallCaptionIntoUninstall)
{
    TemporaryHome home;
    MainComponent page;
    const juce::Rectangle<int> captionStrip { 500, 505, 92, 18 };

    const auto normal = leftmostInk (render (page), captionStrip, colorLight2);
    page.modifierKeysChanged (juce::ModifierKeys (juce::ModifierKeys::shiftModifier));
    const auto shifted = leftmostInk (render (page), captionStrip, colorLight2);
    page.modifierKeysChanged (juce::ModifierKeys (0));
    const auto released = leftmostInk (render (page), captionStrip, colorLight2);

    ASSERT_GT (normal, 0);
    EXPECT_LT (shifted, normal) << "UNINSTALL is wider than INSTALL";
    EXPECT_EQ (released, normal);
}

TEST (PagePaint, ATooLongTitleEndsInAnEllipsis)
{
    TemporaryHome home;
    MainComponent page;
    page.productName = "Halcyra Extended Signature Collection Bundle";

    // The title's rectangle is the page's width from x 24, so it ends past the
    // page's right edge: paint into a wider image to see all of it.
    juce::Image image (juce::Image::ARGB, 700, 600, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        page.paint (g);
    }

    // Title glyphs stand between y 48 and 102; the ellipsis is three dots on the baseline.
    const juce::Rectangle<int> titleBand { 24, 48, 676, 50 };
    int right = -1;

    for (int x = titleBand.getRight(); --x >= titleBand.getX() && right < 0;)
        if (countColour (image, titleBand.withX (x).withWidth (1), colorLight2, 60) > 0)
            right = x;

    EXPECT_GT (right, 590);
    EXPECT_LE (right, 624);
    EXPECT_EQ (countColour (image, { right - 20, 48, 21, 25 }, colorLight2, 60), 0) << "only dots near the end, no letter tops";
    EXPECT_GT (countColour (image, { right - 20, 80, 21, 22 }, colorLight2, 60), 0);
}

TEST (PagePaint, HoverAndPressChangeTheTiles)
{
    TemporaryHome home;
    home.folder.getChildFile (".vst3/Halcyra.vst3").createDirectory();
    MainComponent page;
    OnScreen screen (page);

    screen.moveTo ({ 280, 210 });
    EXPECT_TRUE (pixelIs (render (page), 280, 210, colorHighlight2)) << "hovered installed tile is opaque";

    screen.moveTo ({ 500, 282 });
    EXPECT_TRUE (pixelIs (render (page), 25, 282, over (colorDark1, colorLight2.withAlpha (0.35f))));
    screen.moveTo ({ 200, 282 });
    EXPECT_TRUE (pixelIs (render (page), 25, 282, over (colorDark1, colorLight2.withAlpha (0.5f))));

    screen.moveTo ({ 30, 445 });
    EXPECT_TRUE (pixelIs (render (page), 26, 443, over (colorDark1, colorLight2.withAlpha (0.75f))));

    screen.moveTo ({ 482, 137 });
    screen.press();
    auto pressed = render (page);
    EXPECT_TRUE (pixelIs (pressed, 482, 137, colorHighlight1));
    screen.release();
    EXPECT_TRUE (pixelIs (render (page), 482, 137, over (colorDark1, colorLight2.withAlpha (0.1f))));
    EXPECT_EQ (page.selected, (std::array<bool, 3> { true, true, true }));
}
