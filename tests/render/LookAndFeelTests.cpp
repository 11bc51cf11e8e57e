/*
 * Checks the fonts, colours and combo box drawing of CustomLookAndFeel, and that the embedded
 * format icons show one mark each. Most checks call the look-and-feel directly and compare
 * typeface pointers, colour ids or pixels of an image drawn in memory, so no window is opened. The
 * font test alone installs its object as JUCE's default, shared by the whole process, and has to
 * take it out again. The icon test needs no look-and-feel: it draws each SVG twice, as stored and
 * with its hidden layers removed.
 */
#include "BinaryData.h"
#include "helpers/RenderHelpers.h"
#include "look/CustomLookAndFeel.h"
#include "look/Palette.h"

TEST (LookAndFeel, GetFontGivesBoldForOneOnly)
{
    CustomLookAndFeel lookAndFeel;
    const auto bold = lookAndFeel.getFont (1), regular = lookAndFeel.getFont (0);

    // Compares typeface objects, not names, so getFont must hand out the same object each time it
    // is asked for the same face.
    EXPECT_NE (bold.get(), regular.get());
    EXPECT_TRUE (bold->getName().contains ("Source Sans"));
    EXPECT_EQ (bold->getStyle(), "Bold");
    EXPECT_EQ (regular->getStyle(), "Regular");

    // Numbers on both sides of 1, a negative one and a large one all fall back to the regular
    // face.
    for (const int number : { 0, 2, -1, 100 })
        EXPECT_EQ (lookAndFeel.getFont (number).get(), regular.get()) << number;
}

TEST (LookAndFeel, EveryFontDrawsInTheEmbeddedRegularFace)
{
    CustomLookAndFeel lookAndFeel;
    // A juce::Font finds its typeface through the default look-and-feel, so the plain Font objects
    // below reach the embedded face only while this is set.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const auto regular = lookAndFeel.getFont (0);

    EXPECT_EQ (juce::Font (17.0f).getTypefacePtr().get(), regular.get());
    EXPECT_EQ (juce::Font().getTypefacePtr().get(), regular.get());
    // Neither a typeface name nor the bold flag may lead away from the regular face.
    EXPECT_EQ (juce::Font ("DejaVu Serif", 12.0f, juce::Font::bold).getTypefacePtr().get(), regular.get());
    EXPECT_EQ (lookAndFeel.getPopupMenuFont().getTypefacePtr().get(), regular.get());

    // Must run before lookAndFeel is destroyed, and later tests expect JUCE's own default. The
    // checks above are EXPECT, which carries on after a failure, so this line is still reached.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (LookAndFeel, ColourSchemeAndPopupFont)
{
    CustomLookAndFeel lookAndFeel;
    // The first byte is alpha: 0x80 is 128 of 255, a highlight about half transparent.
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0x8086cf7a));
    EXPECT_EQ (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId), colorDark1);
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), colorDark1);
    EXPECT_EQ (lookAndFeel.findColour (juce::ScrollBar::thumbColourId), colorLight2);
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), colorLight1);
    EXPECT_EQ (lookAndFeel.findColour (juce::AlertWindow::textColourId), colorLight2);

    const auto font = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 30.0f);
    EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
    // JUCE takes this as a share of the font height: 0.1 of 30 adds 3 units between letters.
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.1f);
}

TEST (LookAndFeel, ComboBoxIsAFullyRoundedBarInEveryState)
{
    CustomLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (120, 20);

    // Both images start fully transparent, so an alpha of 0 later means that nothing was painted
    // there. Index 0 is the box at rest, index 1 the box held down.
    juce::Image images[2] = { { juce::Image::ARGB, 120, 20, true }, { juce::Image::ARGB, 120, 20, true } };

    for (int pressed = 0; pressed < 2; ++pressed)
    {
        juce::Graphics g (images[pressed]);
        lookAndFeel.drawComboBox (g, 120, 20, pressed == 1, 100, 0, 20, 20, box);
    }

    EXPECT_TRUE (pixelIs (images[0], 60, 10, colorDark2, 0));
    EXPECT_TRUE (pixelIs (images[0], 10, 10, colorDark2, 0));
    // With a radius of 10 the corner's circle is centred on (10, 10); the middle of pixel (0, 0)
    // lies about 13.4 away, so it stays clear.
    EXPECT_EQ (images[0].getPixelAt (0, 0).getAlpha(), 0) << "rounded with corner size 10";
    EXPECT_EQ (images[0].getPixelAt (119, 19).getAlpha(), 0);

    // ASSERT ends the test at the first differing pixel instead of reporting up to 2400 of them.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ (images[0].getPixelAt (x, y), images[1].getPixelAt (x, y));
}

TEST (LookAndFeel, ComboBoxTextIsPlacedQuietly)
{
    CustomLookAndFeel lookAndFeel;
    juce::ComboBox box;
    box.setSize (120, 24);
    juce::Label label;
    label.setText ("Preset", juce::dontSendNotification);

    struct Counter : juce::Label::Listener
    {
        void labelTextChanged (juce::Label*) override { ++changes; }
        int changes = 0;
    } counter;
    // Added after the text is set, so the counter sees only what positionComboBoxText does.
    label.addListener (&counter);

    lookAndFeel.positionComboBoxText (box, label);

    // The height is the box's 24 less 2, while the width is the box's full 120.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 120, 22));
    // 16.8 is 0.7 of the box's height of 24; the tolerance allows for float rounding.
    EXPECT_NEAR (label.getFont().getHeight(), 16.8f, 0.001f);
    EXPECT_EQ (label.getFont().getStyleFlags(), juce::Font::plain);
    EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label.getText(), "Preset");
    EXPECT_EQ (counter.changes, 0);
    // The counter is destroyed before the label, so the label must not keep a pointer to it.
    label.removeListener (&counter);
}

TEST (Icons, HiddenLayersOfTheFormatIconsStayHidden)
{
    // Each 32 x 32 format icon holds all six format marks; its style sheet hides
    // the five that are not its own. It must draw exactly as its own mark alone.
    const std::pair<const char*, int> icons[] = { { BinaryData::icon_vst3_svg, BinaryData::icon_vst3_svgSize },
                                                  { BinaryData::icon_clap_svg, BinaryData::icon_clap_svgSize },
                                                  { BinaryData::icon_lv2_svg, BinaryData::icon_lv2_svgSize },
                                                  { BinaryData::icon_aax_svg, BinaryData::icon_aax_svgSize } };

    auto draw = [] (juce::Drawable& icon)
    {
        // A software image keeps its pixels in ordinary memory, so both drawings use the same
        // renderer and can be compared exactly. Scaling by 2 makes the 32 x 32 icon fill 64 x 64.
        juce::Image image (juce::Image::ARGB, 64, 64, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        icon.draw (g, 1.0f, juce::AffineTransform::scale (2.0f)); // no fitting: the bounds play no part
        return image;
    };

    for (const auto& [data, size] : icons)
    {
        const auto svg = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (svg, nullptr);
        // Built before the loop below takes layers out of the same XML tree.
        auto whole = juce::Drawable::createFromSVG (*svg);

        int hidden = 0;

        for (auto* layer = svg->getFirstChildElement(); layer != nullptr;)
        {
            // Fetched first, because removeChildElement with true deletes the layer and its link
            // to the next one.
            auto* next = layer->getNextElement();

            if (layer->getStringAttribute ("class") == "hidden")
            {
                svg->removeChildElement (layer, true);
                ++hidden;
            }

            layer = next;
        }

        // Without this count the comparison could pass for nothing: if no layer matched, both
        // drawings would come from the same SVG.
        EXPECT_EQ (hidden, 5);
        auto ownMarkOnly = juce::Drawable::createFromSVG (*svg);
        ASSERT_NE (ownMarkOnly, nullptr);
        const auto a = draw (*whole), b = draw (*ownMarkOnly);
        int inked = 0;

        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                ASSERT_EQ (a.getPixelAt (x, y), b.getPixelAt (x, y)) << x << ", " << y;
                inked += a.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            }

        // Two blank drawings would be equal too, so the mark must cover more than 50 of the 4096
        // pixels.
        EXPECT_GT (inked, 50);
    }
}
