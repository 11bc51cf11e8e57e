// The page's drawing: every tile is painted here, under its transparent button.
#include "page/MainComponent.h"

#include "look/ClickableArea.h"

#include "look/Palette.h"
#include "product/ProjectInfo.h"

namespace
{
// Positions, sizes and text heights in units of the page's scale.
struct TextLine
{
    // The baseline is where the letters stand, not the top of the text.
    float x, baseline, height;
};

constexpr float bandHeight = 1.0f;
// The inset runs from the page's edge to the dot's centre: 1.5 less the radius of 0.5 leaves one
// unit clear.
constexpr float dotDiameter = 1.0f, dotInset = 1.5f, dotSpacing = 2.0f;
// Title and version share one box, the title at its top and the version at its bottom.
constexpr float titleX = 4.0f, titleY = 8.0f, titleBoxHeight = 12.0f, titleHeight = 9.0f, versionLineHeight = 4.0f;
constexpr TextLine makerFirstWord { 4.0f, 5.0f, 4.0f };
constexpr TextLine makerSecondWord { 13.0f, 5.0f, 4.0f };
constexpr TextLine applicationName { 75.0f, 4.0f, 3.0f };
constexpr TextLine installerVersion { 75.0f, 6.0f, 2.0f };
constexpr TextLine formatsHeading { 4.0f, 26.0f, 4.0f };
constexpr TextLine extrasHeading { 4.0f, 70.0f, 4.0f };
// The rule starts at 4 and is 92 wide, leaving 4 units free on both sides of the 100. Each rule
// lies 1.5 units under its heading's baseline, as 27.5 under 26.
constexpr float ruleX = 4.0f, ruleWidth = 92.0f, ruleThickness = 0.25f, formatsRuleY = 27.5f, extrasRuleY = 71.5f;

constexpr float cornerSize = 1.0f;
// The caption's box is the tile moved down by captionDrop, with the text at its bottom. A drop of
// 3.5 less a height of 2.5 leaves a gap of one unit under the tile.
constexpr float extraIconInset = 2.0f, installIconInset = 1.5f, captionDrop = 3.5f, captionHeight = 2.5f;
constexpr float selectAllTextHeight = 3.0f;
// The text shift equals formatIconSquare, so the text clears the icon; change the two together.
constexpr float outlineThickness = 0.5f, formatTextInset = 1.5f, formatTextShift = 10.0f;
constexpr float formatNameHeight = 3.5f, formatStatusHeight = 3.0f, formatIconSquare = 10.0f, formatIconInset = 1.0f;
// With a frame every 40 ms, a turn takes 50 steps of 7.2 degrees.
constexpr juce::uint32 busyTurnMs = 2000;
} // namespace

juce::Rectangle<int> MainComponent::installTileArea() const
{
    // Covers the tile and its caption, so the ticker need not repaint the whole page. The drop is
    // rounded up to keep the caption's last pixel row: at a scale of 6.05 it is 21.175, which
    // becomes 22.
    const auto tile = installButton->getBounds();
    return tile.getUnion (tile.translated (0, juce::roundToInt (std::ceil (captionDrop * scale))));
}

void MainComponent::paint (juce::Graphics& g)
{
    // The order matters: the backdrop fills the whole page, and paintTitles sets the typeface that
    // the later painters keep.
    paintBackdrop (g);
    paintTitles (g);
    paintExtraTiles (g);
    paintSelectAll (g);
    paintFormatTiles (g);

    // With a panel open, focusOrder returns the panel's controls, whose marks do not belong on the
    // page beneath.
    if (openPanel() == nullptr)
        drawFocusMarkOnFocused (g, focusOrder(), focusMarkVisible, scale);
}

// The background, the top band and the corner dots.
void MainComponent::paintBackdrop (juce::Graphics& g)
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    g.fillAll (colorDark1);

    g.setColour (colorHighlight2);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 100.0f, bandHeight) * scale);

    g.setColour (colorLight2.withAlpha (0.5f));
    const juce::Point<float> corner (width - dotInset * scale, height - dotInset * scale);

    // The offsets give the corner dot, one above it and one to its left. On a page of 600 by 600
    // their centres are (591, 591), (591, 579) and (579, 591).
    for (const auto offset : { juce::Point<float>(), juce::Point<float> (0.0f, -dotSpacing), juce::Point<float> (-dotSpacing, 0.0f) })
        g.fillEllipse (juce::Rectangle<float> (dotDiameter * scale, dotDiameter * scale).withCentre (corner + offset * scale));
}

// The product's title and version, the maker's and the application's names, and the
// two section headings with their rules; every later text keeps the regular face.
void MainComponent::paintTitles (juce::Graphics& g)
{
    // Draws in whatever colour is set at the time, so each call below follows its setColour.
    auto line = [&g, this] (const juce::String& text, TextLine where)
    {
        g.setFont (where.height * scale);
        g.drawSingleLineText (text, (int) (where.x * scale), (int) (where.baseline * scale));
    };

    // Sets the typeface for the rest of the paint. A later setFont with only a number changes the
    // height and keeps the face.
    g.setFont (juce::Font (lookAndFeel.getFont (0)));

    const juce::Rectangle<float> titleArea (titleX * scale, titleY * scale, (float) getWidth(), titleBoxHeight * scale);
    g.setColour (colorLight2);
    g.setFont (titleHeight * scale);
    g.drawText (productName.toUpperCase() + " DEMO", titleArea, juce::Justification::topLeft, true);
    g.setColour (colorLight2.withAlpha (0.5f));
    g.setFont (versionLineHeight * scale);
    g.drawText ("Version " + productVersion + platformSuffix, titleArea, juce::Justification::bottomLeft, true);

    g.setColour (colorLight1);
    line ("OSTREL", makerFirstWord);
    g.setColour (colorLight2);
    line ("MAVE", makerSecondWord);
    g.setColour (colorLight2.withAlpha (0.5f));
    line ("PLUGIN MANAGER", applicationName);
    line (juce::String ("v") + ProjectInfo::versionString, installerVersion);

    g.setColour (colorLight2);
    line ("FORMATS", formatsHeading);
    g.fillRect (juce::Rectangle<float> (ruleX, formatsRuleY, ruleWidth, ruleThickness) * scale);
    line ("EXTRAS", extrasHeading);
    g.fillRect (juce::Rectangle<float> (ruleX, extrasRuleY, ruleWidth, ruleThickness) * scale);
}

// The extra tiles, then INSTALL: icon on the tile, caption under it.
void MainComponent::paintExtraTiles (juce::Graphics& g)
{
    g.setFont (captionHeight * scale);

    // Runs one step past the extras on purpose: index 4 stands for INSTALL, which has an icon in
    // extraIcons but no place in extraButtons.
    for (size_t i = 0; i <= extraButtons.size(); ++i)
    {
        const bool isInstall = i == extraButtons.size();
        const auto& button = isInstall ? *installButton : *extraButtons[i];
        const auto tile = button.getBounds().toFloat();

        g.setColour (faceColour (button));
        g.fillRoundedRectangle (tile, cornerSize * scale);

        const auto iconArea = tile.reduced ((isInstall ? installIconInset : extraIconInset) * scale);
        {
            // A pass that takes a while turns the INSTALL icon slowly, one turn in busyTurnMs.
            const juce::Graphics::ScopedSaveState state (g);

            // Turns about the icon's own centre: 500 ms after the start is 500 / 2000, a quarter
            // turn. The saved state ends with this block, so the caption below stays upright.
            if (isInstall && passState.isBusy())
                g.addTransform (juce::AffineTransform::rotation (
                    juce::MathConstants<float>::twoPi
                        * (float) ((juce::Time::getMillisecondCounter() - passState.startedAtMs()) % busyTurnMs) / busyTurnMs,
                    iconArea.getCentreX(), iconArea.getCentreY()));

            extraIcons[i]->drawWithin (g, iconArea, juce::RectanglePlacement::centred, 1.0f);
        }

        // A busy pass is named by the mode it was started with, whatever Shift does now; otherwise
        // the caption follows Shift. As isBusy is asked, not isRunning, a short pass leaves the
        // caption alone.
        const auto installCaption = passState.isBusy() ? (passState.uninstalls() ? "UNINSTALLING" : "INSTALLING")
            : uninstallMode                            ? "UNINSTALL"
                                                       : "INSTALL";
        const auto caption = isInstall ? juce::String (installCaption) : extra_names[(int) i];
        g.setColour (colorLight2);
        g.drawText (caption, tile.translated (0.0f, captionDrop * scale), juce::Justification::centredBottom, true);
    }
}

// SELECT ALL: green with dark text only while pressed.
void MainComponent::paintSelectAll (juce::Graphics& g)
{
    // Asks only whether the button is held down, so the pointer merely resting on it changes
    // nothing.
    const bool pressed = selectAllButton->isMouseButtonDown();
    const auto tile = selectAllButton->getBounds().toFloat();

    g.setFont (selectAllTextHeight * scale);
    g.setColour (pressed ? colorHighlight1 : colorLight2.withAlpha (0.1f));
    g.fillRoundedRectangle (tile, cornerSize * scale);
    g.setColour (pressed ? colorDark2 : colorLight2);
    g.drawText ("SELECT ALL", tile, juce::Justification::centred, true);
}

// The format tiles: blue when installed, grey when not, yellow outline when selected.
void MainComponent::paintFormatTiles (juce::Graphics& g)
{
    for (size_t i = 0; i < (size_t) numFormats; ++i)
    {
        const auto& button = *formatButtons[i];
        // Looked up again at each paint, so a tile shows what is in the folder now, with no flag
        // to keep in step after a pass.
        const auto bundle = bundlePathFor (installFolders[i], productName, (int) i);
        const bool installed = isBundlePresent (bundle);
        // The framework reads versions from Windows resources only: on Linux this is
        // always empty, so a tile names no version (the help line names the carried one).
        const auto version = installed ? bundle.getVersion() : juce::String();
        const bool hot = button.isMouseOver() || button.isMouseButtonDown();
        const auto tile = button.getBounds().toFloat();

        // The colour tells whether the format is installed, its strength whether the pointer is
        // there: 0.9 rises to 1 for blue, 0.35 to 0.5 for grey.
        g.setColour (installed ? colorHighlight2.withAlpha (hot ? 1.0f : 0.9f) : colorLight2.withAlpha (hot ? 0.5f : 0.35f));
        g.fillRoundedRectangle (tile, cornerSize * scale);

        // Drawn after the fill, which would otherwise cover the inner half: the line is centred on
        // the tile's edge, with 0.25 units on either side.
        if (selected[i])
        {
            g.setColour (colorHighlight3);
            g.drawRoundedRectangle (tile, cornerSize * scale, outlineThickness * scale);
        }

        // The text starts 11.5 units from the tile's left edge, the inset of 1.5 plus the shift of
        // 10.
        const auto textArea = tile.reduced (formatTextInset * scale).translated (formatTextShift * scale, 0.0f);
        const auto status =
            installed ? (version.isNotEmpty() ? "v" + version + " " : juce::String()) + "INSTALLED" : juce::String ("NOT INSTALLED");

        g.setColour (colorDark1);
        g.setFont (formatNameHeight * scale);
        g.drawText (format_names[(int) i], textArea, juce::Justification::topLeft, true);
        g.setFont (formatStatusHeight * scale);
        g.drawText (status, textArea, juce::Justification::bottomLeft, true);

        // The square of 10 units at the tile's left end, less an inset of 1 on each side, leaves
        // the icon 8 units of width; it is fitted there with its proportions kept.
        formatIcons[i]->drawWithin (g, tile.withWidth (formatIconSquare * scale).reduced (formatIconInset * scale),
                                    juce::RectanglePlacement::centred, 1.0f);
    }
}
