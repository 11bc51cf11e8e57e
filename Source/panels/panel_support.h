/*
 * Paints the contact buttons' faces, icons and texts itself, while transparent child buttons
 * supply the bounds and the clicks. resized turns the unit rectangles into button bounds and paint
 * reads those bounds back, so both need the same scale. buttonClicked leaves the close button to
 * OverlayPanel and hands the other two links to the desktop.
 */
#pragma once

#include "BinaryData.h"
#include "panels/OverlayPanel.h"
#include "product/Links.h"
#include "product/ProjectInfo.h"

// Support and about, laid over the whole page: Discord and mail buttons with a
// paragraph each, the about text naming the settings file, and the copyright line.
class panel_support : public OverlayPanel
{
public:
    // The folder only, without a trailing slash, since aboutText adds one before the file name. It
    // is read at each paint, so a change shows at the next repaint.
    juce::String settingsPath;

    // The close button is made first, yet it comes last in focusOrder, which does not follow the
    // order of creation.
    panel_support()
    {
        discordIcon = loadInkedIcon (BinaryData::icon_discord_svg, BinaryData::icon_discord_svgSize);
        mailIcon = loadInkedIcon (BinaryData::icon_mail_svg, BinaryData::icon_mail_svgSize);
        addCloseButton ("Close support and about");
        discordButton = makeTransparentButton (*this, *this, "DISCORD", "Discord", "Open the Ostrel Mave Discord in your web browser");
        mailButton = makeTransparentButton (*this, *this, "MAIL", "E-mail", "Write to Ostrel Mave support");
    }

    ~panel_support() override = default;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (colorDark1);
        paintCloseMark (g);

        drawHeading (g, "DISCORD", discordHeading, 5.0f, colorLight1);
        drawContact (g, *discordButton, *discordIcon, discordText);
        drawHeading (g, "E-MAIL", mailHeading, 5.0f, colorLight1);
        drawContact (g, *mailButton, *mailIcon, mailText);

        drawHeading (g, "ABOUT OSTREL MAVE PLUGIN MANAGER", aboutHeading, 3.0f, colorLight2);
        g.setFont (paragraphHeight * scale);
        g.drawFittedText (aboutText(), (aboutHeading.translated (0.0f, 8.0f).withHeight (30.0f) * scale).toNearestInt(),
                          juce::Justification::topLeft, maxParagraphLines);

        // The text holds UTF-8 bytes beyond ASCII, so it has to go through fromUTF8 to be read
        // correctly.
        g.drawSingleLineText (juce::String::fromUTF8 (copyrightUtf8), (int) (copyrightX * scale), (int) (copyrightBaseline * scale));
    }

    void resized() override
    {
        // The base class places the close button; without this call it would get no bounds here.
        OverlayPanel::resized();
        discordButton->setBounds ((discordArea * scale).toNearestInt());
        mailButton->setBounds ((mailArea * scale).toNearestInt());
    }

    // Dispatch is by the names given when the buttons were made, so a name changed there must
    // change here too. An unknown name does nothing.
    void buttonClicked (juce::Button* button) override
    {
        const auto name = button->getName();

        if (name == "X")
            OverlayPanel::buttonClicked (button);
        else if (name == "DISCORD")
        {
            juce::URL (Links::discordInvite).launchInDefaultBrowser();
        }
        else if (name == "MAIL")
        {
            juce::URL (Links::supportMail).launchInDefaultBrowser();
        }
    }

    // takeFocus focuses the first entry, so Discord gets the focus on opening, and the list must
    // not be empty.
    std::vector<juce::Component*> focusOrder() const override { return { discordButton.get(), mailButton.get(), closeButton.get() }; }

    // The about paragraph, composed afresh from the installer's version and settingsPath.
    juce::String aboutText() const
    {
        // Starting from a juce::String makes each + join text; two plain character pointers cannot
        // be added.
        return juce::String ("The Ostrel Mave Plugin Manager v") + ProjectInfo::versionString + " cross-platform installater. \n"
            + "Feel free to drop us a line if you have any suggestions or questions concerning its use. "
            + "You can edit the default installation paths in the text file found at " + settingsPath + "/PluginManagerSettings.txt";
    }

private:
    // Layout in units of scale.
    static inline const juce::Rectangle<float> discordArea { 10.0f, 15.0f, 10.0f, 10.0f };
    // Sits 20 units below discordArea, as mailHeading does below discordHeading; move them
    // together to keep both blocks alike.
    static inline const juce::Rectangle<float> mailArea { 10.0f, 35.0f, 10.0f, 10.0f };
    static inline const juce::Rectangle<float> discordHeading { 10.0f, 7.0f, 80.0f, 10.0f };
    static inline const juce::Rectangle<float> mailHeading { 10.0f, 27.0f, 80.0f, 10.0f };
    static inline const juce::Rectangle<float> aboutHeading { 10.0f, 57.0f, 80.0f, 10.0f };
    // The offset is the button's width of 10 plus a gap of 2, so a paragraph starts at 22 units
    // and ends at 92.
    static constexpr float faceCorner = 1.0f, glyphInset = 2.0f, paragraphOffset = 12.0f;
    static constexpr float paragraphWidth = 70.0f, paragraphHeight = 3.0f, paragraphAreaHeight = 30.0f;
    static constexpr float copyrightX = 10.0f, copyrightBaseline = 88.0f;
    static constexpr int maxParagraphLines = 20;

    static constexpr const char* discordText =
        "The Ostrel Mave Discord is a vibrant community of musicians and producers, and this is the fastest way to get "
        "answers to simple questions. Just join and drop in the appropriate channel. ";
    static constexpr const char* mailText =
        "If you have more complicated questions, or matters that need to remain private, concerning account "
        "information, etc., feel free to email us.";
    static constexpr const char* copyrightUtf8 = "\xc2\xa9 2022 - 2023 Ostrel Mave";

    // Area and height are both in units and scaled here; text too wide for the area ends in an
    // ellipsis.
    void drawHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height, juce::Colour colour)
    {
        g.setColour (colour);
        g.setFont (height * scale);
        g.drawText (text, area * scale, juce::Justification::centredLeft, true);
    }

    // The button's bounds are already in pixels, so only the insets and offsets are multiplied by
    // scale. They must have been set by resized first. At scale 9 the icon gets 90 - 2 * 18 = 54
    // pixels each way.
    void drawContact (juce::Graphics& g, const juce::Button& button, juce::Drawable& glyph, const char* paragraph)
    {
        const auto face = button.getBounds().toFloat();

        g.setColour (faceColour (button));
        g.fillRoundedRectangle (face, faceCorner * scale);
        glyph.drawWithin (g, face.reduced (glyphInset * scale), juce::RectanglePlacement::centred, 1.0f);

        const auto text =
            face.translated (paragraphOffset * scale, 0.0f).withWidth (paragraphWidth * scale).withHeight (paragraphAreaHeight * scale);
        g.setColour (colorLight2);
        g.setFont (paragraphHeight * scale);
        g.drawFittedText (paragraph, text.toNearestInt(), juce::Justification::topLeft, maxParagraphLines);
    }

    // The panel owns its buttons; the component tree keeps plain pointers, and a deleted child
    // removes itself from its parent.
    std::unique_ptr<juce::TextButton> mailButton;
    std::unique_ptr<juce::TextButton> discordButton;
    std::unique_ptr<juce::Drawable> discordIcon;
    std::unique_ptr<juce::Drawable> mailIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_support)
};
