#include "MainComponent.h"

#include "BinaryData.h"
#include "ClickableArea.h"
#include "Installer.h"
#include "Links.h"
#include "Palette.h"
#include "ProjectInfo.h"

namespace
{
// The page is laid out on a 100 x 100 grid; one unit is scale pixels.
struct Place
{
    float x, y, w, h;
    juce::Rectangle<int> at (float unit) const { return (juce::Rectangle<float> (x, y, w, h) * unit).toNearestInt(); }
};

constexpr Place firstExtraTile { 4.0f, 73.5f, 10.0f, 10.0f };
constexpr float extraTileStep = 11.5f;
constexpr float installTileX = 86.0f;
constexpr Place selectAllTile { 80.0f, 22.5f, 16.0f, 4.0f };
constexpr Place formatTiles[numFormats] { { 4.0f, 30.0f, 45.0f, 10.0f }, { 51.0f, 30.0f, 45.0f, 10.0f }, { 4.0f, 42.0f, 45.0f, 10.0f } };
constexpr Place helpLine { 4.0f, 90.0f, 92.0f, 3.0f };
constexpr float helpTextHeight = 3.0f;

const char* const formatIconData[numFormats] = { BinaryData::icon_vst3_svg, BinaryData::icon_clap_svg, BinaryData::icon_lv2_svg };
const int formatIconSizes[numFormats] = { BinaryData::icon_vst3_svgSize, BinaryData::icon_clap_svgSize, BinaryData::icon_lv2_svgSize };
const char* const extraIconData[5] = { BinaryData::icon_eula_svg, BinaryData::icon_manual_svg, BinaryData::icon_web_svg,
                                       BinaryData::icon_help_svg, BinaryData::icon_install_svg };
const int extraIconSizes[5] = { BinaryData::icon_eula_svgSize, BinaryData::icon_manual_svgSize, BinaryData::icon_web_svgSize,
                                BinaryData::icon_help_svgSize, BinaryData::icon_install_svgSize };
} // namespace

MainComponent::MainComponent()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    scale = 9.0f;
    uninstallMode = false;

    for (int i = 0; i < numFormats; ++i)
        formatIcons[(size_t) i] = loadInkedIcon (formatIconData[i], formatIconSizes[i]);

    for (int i = 0; i < 5; ++i)
        extraIcons[(size_t) i] = loadInkedIcon (extraIconData[i], extraIconSizes[i]);

    platformSuffix = " for Linux";
    productName = juce::String ("Halcyra").replaceFirstOccurrenceOf ("_", " ");
    productVersion = "1.0.4";
    productUrl = juce::URL (Links::productPage);
    manualUrl = juce::URL (Links::productManual);

    const auto locations = Settings::loadOrCreate (juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    settingsFolder = locations.settingsFolder;
    installFolders = locations.installFolders;

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i] = makeTransparentButton (*this, *this, extra_names[(int) i]);

    for (size_t i = 0; i < (size_t) numFormats; ++i)
    {
        selected[i] = isInstalled ((int) i);
        formatButtons[i] = makeTransparentButton (*this, *this, format_names[(int) i]);
    }

    installButton = makeTransparentButton (*this, *this, "INSTALL");
    selectAllButton = makeTransparentButton (*this, *this, "SELECT_ALL");

    helpLabel = std::make_unique<juce::Label> (juce::String(), juce::String());
    addAndMakeVisible (*helpLabel);
    helpLabel->setJustificationType (juce::Justification::centred);
    helpLabel->setColour (juce::Label::textColourId, colorLight2.withAlpha (0.5f));
    helpLabel->setText (ProjectInfo::versionString, juce::dontSendNotification);
    helpLabel->setEditable (false);

    setSize (600, 600);
}

MainComponent::~MainComponent() = default;

bool MainComponent::isInstalled (int formatIndex) const
{
    return isBundlePresent (bundlePathFor (installFolders[(size_t) formatIndex], productName, formatIndex));
}

void MainComponent::resized()
{
    scale = (float) getWidth() * 0.01f;

    auto extraTile = firstExtraTile;

    for (auto& button : extraButtons)
    {
        button->setBounds (extraTile.at (scale));
        extraTile.x += extraTileStep;
    }

    installButton->setBounds (Place { installTileX, firstExtraTile.y, firstExtraTile.w, firstExtraTile.h }.at (scale));
    selectAllButton->setBounds (selectAllTile.at (scale));

    for (size_t i = 0; i < (size_t) numFormats; ++i)
        formatButtons[i]->setBounds (formatTiles[i].at (scale));

    helpLabel->setFont (juce::Font (lookAndFeel.getFont (0)).withHeight (helpTextHeight * scale));
    helpLabel->setBounds (helpLine.at (scale));

    // Open or closed, the licence and support panels follow the page; a closed one stays off it.
    if (eulaPanel != nullptr)
        layOver (*eulaPanel);

    if (supportPanel != nullptr)
        layOver (*supportPanel);
}

void MainComponent::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    if (name == "EULA")
        openEula();
    else if (name == "WEBSITE")
        productUrl.launchInDefaultBrowser();
    else if (name == "MANUAL")
        manualUrl.launchInDefaultBrowser();
    else if (name == "SUPPORT")
        openSupport();
    else if (const auto format = format_names.indexOf (name); format >= 0 && format < numFormats)
    {
        selected[(size_t) format] = ! selected[(size_t) format];
        repaint();
    }
    else if (name == "INSTALL")
        runInstall();
    else if (name == "SELECT_ALL")
    {
        selected.fill (true);
        repaint();
    }
}

void MainComponent::openEula()
{
    eulaPanel = std::make_unique<panel_eula> (om_eula);
    addAndMakeVisible (*eulaPanel);
    layOver (*eulaPanel);
}

void MainComponent::openSupport()
{
    supportPanel = std::make_unique<panel_support>();
    addAndMakeVisible (*supportPanel);
    supportPanel->settingsPath = settingsFolder.getFullPathName();
    layOver (*supportPanel);
}

void MainComponent::runInstall()
{
    const bool success =
        Installer::runPass (selected, uninstallMode, installFolders, productName, Installer::embeddedArchives()).succeeded();
    repaint();

    successPanel = std::make_unique<panel_success>();
    addAndMakeVisible (*successPanel);
    successPanel->success = success;
    layOver (*successPanel);

    // The proxy fades a picture of the box and takes no clicks, so the page stays usable.
    juce::Desktop::getInstance().getAnimator().animateComponent (successPanel.get(), getBounds(), 0.0f, 3000, true, 0.0, 0.0);
}

void MainComponent::buttonStateChanged (juce::Button* button)
{
    if (! button->isMouseOver (false))
    {
        helpLabel->setText ({}, juce::dontSendNotification);
        return;
    }

    const auto name = button->getName();
    juce::String text;

    if (name == "EULA")
        text = "Click to read End-User License Agreement";
    else if (name == "MANUAL")
        text = "Click to open product manual in your web browser";
    else if (name == "WEBSITE")
        text = "Click to open product page on the Ostrel Mave website";
    else if (name == "SUPPORT")
        text = "Email and Discord support";
    else if (const auto format = format_names.indexOf (name); format >= 0 && format < numFormats)
        text = isInstalled (format) ? "Select to update " + name + " to " + productVersion : "Select to install " + name;
    else if (name == "INSTALL")
        text = juce::String ("Click to install selected. ") + "Shift-click to uninstall selected";
    else
        return;

    helpLabel->setText (text, juce::dontSendNotification);
}

void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    const std::bitset<4> now ((unsigned long) (modifiers.getRawFlags() & 0xf));
    const auto changed = now ^ modifierState;

    for (int flag = 0; flag < 4; ++flag)
        if (changed[(size_t) flag])
            modifierChanged (flag, now[(size_t) flag]);

    modifierState = now;
}

void MainComponent::modifierChanged (int flag, bool isDown)
{
    if (flag == 0)
        uninstallMode = isDown;

    repaint();
}
