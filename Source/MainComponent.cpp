/*
 * Lays out the installer's page, answers its clicks and keeps the help line up to date. A click
 * reaches buttonClicked(), which goes by the button's name to toggle a format, open a panel or
 * call runInstall(). The pass reports back through messages queued for the message thread, where
 * passWaiting() and passFinished() record the news. From that record (passRunning, waitingFor,
 * lastPass) restingHelp() chooses the line to show and hasDetails() decides whether a click on it
 * opens the details. The constructor must have made every control before the first resized(),
 * which uses them unchecked.
 */
#include "MainComponent.h"

#include "BinaryData.h"
#include "ClickableArea.h"
#include "Installer.h"
#include "Links.h"
#include "Palette.h"
#include "ProjectInfo.h"
#include "Reasons.h"

namespace
{
// The page is laid out on a 100 x 100 grid; one unit is scale pixels.
struct Place
{
    // In grid units until at() multiplies and rounds. On a 600 pixel page the unit is 6, so
    // firstExtraTile lands at x 24, y 441, 60 pixels square.
    float x, y, w, h;
    juce::Rectangle<int> at (float unit) const { return (juce::Rectangle<float> (x, y, w, h) * unit).toNearestInt(); }
};

constexpr Place firstExtraTile { 4.0f, 73.5f, 10.0f, 10.0f };
// A 10-unit tile plus a gap of 1.5: the four extras start at 4, 15.5, 27 and 38.5.
constexpr float extraTileStep = 11.5f;
// 86 plus the tile's 10 ends at 96, the right edge the format tiles and SELECT_ALL share, leaving
// the same margin of 4 as on the left.
constexpr float installTileX = 86.0f;
constexpr Place selectAllTile { 80.0f, 22.5f, 16.0f, 4.0f };
constexpr Place formatTiles[numFormats] { { 4.0f, 30.0f, 45.0f, 10.0f }, { 51.0f, 30.0f, 45.0f, 10.0f }, { 4.0f, 42.0f, 45.0f, 10.0f } };
constexpr Place helpLine { 4.0f, 90.0f, 92.0f, 3.0f };
constexpr float helpTextHeight = 3.0f;

// A pass shorter than this shows no busy state; a longer one turns the INSTALL icon.
constexpr juce::uint32 busyAfterMs = 150;
// With ticks 40 ms apart, the busy state first shows on about the fourth, at 160 ms.
constexpr int busyFrameMs = 40;

// What assistive technology calls each clickable area.
const char* const accessibleTitles[][2] = { { "VST3", "VST3 format" },      { "CLAP", "CLAP format" },       { "LV2", "LV2 format" },
                                            { "SELECT_ALL", "Select all" }, { "EULA", "License agreement" }, { "MANUAL", "Manual" },
                                            { "WEBSITE", "Website" },       { "SUPPORT", "Support" },        { "INSTALL", "Install" },
                                            { "DETAILS", "Details" } };

// The format's index ties these arrays to formatTiles, format_names, selected and installFolders:
// a new format needs its entry at the same place in each.
const char* const formatIconData[numFormats] = { BinaryData::icon_vst3_svg, BinaryData::icon_clap_svg, BinaryData::icon_lv2_svg };
const int formatIconSizes[numFormats] = { BinaryData::icon_vst3_svgSize, BinaryData::icon_clap_svgSize, BinaryData::icon_lv2_svgSize };
// The first four belong to the extras row; the fifth is for INSTALL, which has its own button
// outside extraButtons.
const char* const extraIconData[5] = { BinaryData::icon_eula_svg, BinaryData::icon_manual_svg, BinaryData::icon_web_svg,
                                       BinaryData::icon_help_svg, BinaryData::icon_install_svg };
const int extraIconSizes[5] = { BinaryData::icon_eula_svgSize, BinaryData::icon_manual_svgSize, BinaryData::icon_web_svgSize,
                                BinaryData::icon_help_svgSize, BinaryData::icon_install_svgSize };
} // namespace

MainComponent::MainComponent()
{
    // Set before any control is made, so that they all take their fonts and colours from it.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    scale = 9.0f;
    uninstallMode = false;

    for (int i = 0; i < numFormats; ++i)
        formatIcons[(size_t) i] = loadInkedIcon (formatIconData[i], formatIconSizes[i]);

    for (int i = 0; i < 5; ++i)
        extraIcons[(size_t) i] = loadInkedIcon (extraIconData[i], extraIconSizes[i]);

    platformSuffix = " for Linux";
    // Part of the path isInstalled() checks, so it must be set before the formats are preselected
    // below.
    productName = juce::String ("Halcyra").replaceFirstOccurrenceOf ("_", " ");
    productVersion = "1.0.4";
    productUrl = juce::URL (Links::productPage);
    manualUrl = juce::URL (Links::productManual);

    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // The four results are kept in separate members; settingsLocations() puts them together again
    // when trouble has to be told.
    const auto locations = Settings::loadOrCreate (home);
    settingsFolder = locations.settingsFolder;
    installFolders = locations.installFolders;
    folderProblems = locations.problems;
    settingsUnreadable = locations.unreadable;
    homeFolder = home;
    installLog = InstallLog::fileFor (home);
    lockFolders = InstallLocks::foldersFor (home);

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i] = makeTransparentButton (*this, *this, extra_names[(int) i]);

    for (size_t i = 0; i < (size_t) numFormats; ++i)
    {
        // A format already on disk starts selected, so a plain click on INSTALL updates what the
        // user has.
        selected[i] = isInstalled ((int) i);
        formatButtons[i] = makeTransparentButton (*this, *this, format_names[(int) i]);
    }

    installButton = makeTransparentButton (*this, *this, "INSTALL");
    selectAllButton = makeTransparentButton (*this, *this, "SELECT_ALL");

    helpLabel = std::make_unique<juce::Label> (juce::String(), juce::String());
    addAndMakeVisible (*helpLabel);
    helpLabel->setJustificationType (juce::Justification::centred);
    helpLabel->setColour (juce::Label::textColourId, colorLight2.withAlpha (0.5f));
    // Stands until the first help text replaces it; restingHelp() does not bring the version back.
    helpLabel->setText (ProjectInfo::versionString, juce::dontSendNotification);
    helpLabel->setEditable (false);

    // Over the help line, and shown only while it tells of trouble: a click there
    // opens the details.
    detailsButton = makeTransparentButton (*this, *this, "DETAILS");
    // makeTransparentButton() shows what it makes, so this one has to be hidden again.
    detailsButton->setVisible (false);

    // Keyboard use: the page takes the keys its controls leave, and every click,
    // on it or on a child, hides the focus mark again.
    setWantsKeyboardFocus (true);
    addMouseListener (this, true);
    // Walks the page's children, so it has to come after the last button is added.
    describeControls();

    busyTicker.onTick = [this]
    {
        // Until the limit is reached this stays false and nothing is repainted; after it, each
        // tick redraws the INSTALL tile alone.
        busy = juce::Time::getMillisecondCounter() - passStartedAt >= busyAfterMs;

        if (busy)
            repaint (installTileArea());
    };

    // Calls resized() at once, which sets scale to 6 in place of the starting 9. It also gives the
    // help line the font and width that restingHelp() measures with just below.
    setSize (600, 600);

    // A settings file that could not be used is told at once, instead of the version.
    if (hasDetails())
        showRestingHelp();
}

MainComponent::~MainComponent() = default;

bool MainComponent::isInstalled (int formatIndex) const
{
    // Looked up anew at each call, so the answer changes as soon as a pass has added or removed
    // the bundle. The index is not checked here: callers keep it within 0 to numFormats - 1.
    return isBundlePresent (bundlePathFor (installFolders[(size_t) formatIndex], productName, formatIndex));
}

void MainComponent::resized()
{
    // The width alone sets the unit, so the grid fits a square page: 900 pixels wide gives 9
    // pixels a unit.
    scale = (float) getWidth() * 0.01f;

    // A copy, because the loop moves its x along the row.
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

    // restingHelp() measures its line in this font, so the font has to be set before a text is
    // fitted.
    helpLabel->setFont (juce::Font (lookAndFeel.getFont (0)).withHeight (helpTextHeight * scale));
    helpLabel->setBounds (helpLine.at (scale));
    detailsButton->setBounds (helpLine.at (scale));

    // Open or closed, the licence and support panels follow the page; a closed one stays off it.
    if (eulaPanel != nullptr)
        layOver (*eulaPanel);

    if (supportPanel != nullptr)
        layOver (*supportPanel);

    if (detailsPanel != nullptr)
        layOver (*detailsPanel);
}

// Called by the buttons and also directly by keyPressed() for Space, so both ways obey the same
// rules.
void MainComponent::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();

    // While a pass runs, what would change its selection or start another waits.
    if (passRunning && (name == "INSTALL" || name == "SELECT_ALL" || format_names.indexOf (name) >= 0))
        return;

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
        // The range test above guards this index: indexOf() gives -1 for a name that is no format.
        selected[(size_t) format] = ! selected[(size_t) format];
        repaint();
    }
    else if (name == "INSTALL")
        runInstall();
    else if (name == "SELECT_ALL")
    {
        // Selects and does not toggle: a second click leaves every format selected.
        selected.fill (true);
        repaint();
    }
    else if (name == "DETAILS")
        openDetails();
}

void MainComponent::openEula()
{
    // Each opening makes a new panel, and the assignment destroys the previous one. Escape merely
    // takes a panel off the page, so the object stays until then.
    eulaPanel = std::make_unique<panel_eula> (om_eula);
    addAndMakeVisible (*eulaPanel);
    layOver (*eulaPanel);
    eulaPanel->takeFocus (focusMarkVisible);
    // childrenChanged() watches this pointer and, once the panel has left the page, gives the
    // focus back to the button that opened it.
    lastPanel = eulaPanel.get();
}

void MainComponent::openSupport()
{
    supportPanel = std::make_unique<panel_support>();
    addAndMakeVisible (*supportPanel);
    supportPanel->settingsPath = settingsFolder.getFullPathName();
    layOver (*supportPanel);
    supportPanel->takeFocus (focusMarkVisible);
    lastPanel = supportPanel.get();
}

void MainComponent::openDetails()
{
    Reasons::Story story;
    // Borrowed, like the settings below: the story points into lastPass and a local, so it must
    // not outlive this call. Null means that no pass has finished.
    story.pass = lastPass.has_value() ? &*lastPass : nullptr;
    // The mode the pass ran in, not uninstallMode, which follows Shift and may have changed since.
    story.uninstallMode = passUninstalls;
    story.log = installLog;
    story.logged = lastLogged;
    const auto settings = settingsLocations();
    story.settings = &settings;

    detailsPanel = std::make_unique<panel_details> (Reasons::details (story, homeFolder));
    addAndMakeVisible (*detailsPanel);
    layOver (*detailsPanel);
    detailsPanel->takeFocus (focusMarkVisible);
    lastPanel = detailsPanel.get();
}

void MainComponent::runInstall()
{
    // The values go in by position, so their order must match the members of Request; homeFolder
    // fills two of them.
    BackgroundPass::Request request { selected,   uninstallMode, installFolders, folderProblems, productName, Installer::embeddedArchives(),
                                      installLog, lockFolders,   homeFolder,     homeFolder };
    // Each thing the pass tells, told to the page on the message thread, if the page is still there.
    const auto toPage = [page = SafePointer<MainComponent> (this)] (auto tell)
    {
        return [page, tell] (const auto& news)
        {
            // The news comes by reference but is captured by value, since the message runs after
            // the caller has moved on.
            juce::MessageManager::callAsync (
                [page, tell, news]
                {
                    if (page != nullptr)
                        tell (*page, news);
                });
        };
    };

    // The three callbacks merely queue messages, and this method occupies the message thread, so
    // passFinished() cannot run before the fields below are set.
    const auto started = pass.start (std::move (request),
                                     toPage ([] (MainComponent& p, const Installer::PassOutcome& outcome) { p.passFinished (outcome); }),
                                     toPage ([] (MainComponent& p, const juce::File& folder) { p.passWaiting (folder); }),
                                     toPage ([] (MainComponent& p, const FileOps::Result& logged) { p.lastLogged = logged; }));

    // Nothing has been changed yet, so a start that is refused leaves the last outcome and its
    // help line as they were.
    if (! started)
        return;

    // What the last pass said stands until this one ends.
    passRunning = true;
    // Remembered for the texts told later: Shift may be released while the pass runs.
    passUninstalls = uninstallMode;
    passStartedAt = juce::Time::getMillisecondCounter();
    lastPass.reset();
    lastLogged = FileOps::Result::ok();
    // With passRunning set and no folder waited for, this empties the help line and hides the
    // details button.
    showRestingHelp();
    busyTicker.startTimer (busyFrameMs);
}

void MainComponent::passWaiting (const juce::File& installFolder)
{
    // A notice handled when no pass is running is dropped, so it cannot leave a folder behind for
    // the next one.
    if (! passRunning)
        return;

    waitingFor = installFolder;
    showRestingHelp();
}

void MainComponent::passFinished (const Installer::PassOutcome& outcome)
{
    // Cleared first: restingHelp() and hasDetails() have no outcome to tell while passRunning is
    // set.
    passRunning = busy = false;
    busyTicker.stopTimer();

    waitingFor = juce::File();
    lastPass = outcome;

    // Failed formats are cleared too. If VST3 succeeds and LV2 fails, both tiles end up unselected
    // and a retry needs LV2 selected again.
    for (const auto& format : outcome.formats)
        selected[(size_t) format.format] = false;

    // What is installed has changed, so a description may turn from "Select to install" into
    // "Select to update", or back.
    describeControls();
    repaint();

    // What went wrong shows at once, and again whenever the pointer leaves a button,
    // until the next pass.
    if (const auto told = restingHelp(); told.isNotEmpty())
        helpLabel->setText (told, juce::dontSendNotification);

    detailsButton->setVisible (hasDetails());

    successPanel = std::make_unique<panel_success>();
    addAndMakeVisible (*successPanel);
    successPanel->success = outcome.succeeded();
    // The bounds come before the animation, which pictures the panel at this size. It ends on the
    // same bounds, so the box fades in place over 3000 ms.
    layOver (*successPanel);

    // The proxy fades a picture of the box and takes no clicks, so the page stays usable.
    juce::Desktop::getInstance().getAnimator().animateComponent (successPanel.get(), getBounds(), 0.0f, 3000, true, 0.0, 0.0);
}

void MainComponent::buttonStateChanged (juce::Button* button)
{
    if (! button->isMouseOver (false))
    {
        helpLabel->setText (restingHelp(), juce::dontSendNotification);
        return;
    }

    // A name without a text, such as SELECT_ALL, leaves the line as it is.
    if (const auto text = helpTextFor (button->getName()); text.isNotEmpty())
        helpLabel->setText (text, juce::dontSendNotification);
}

void MainComponent::showRestingHelp()
{
    // A button under the pointer keeps its own help text; buttonStateChanged() restores the
    // resting text when the pointer leaves.
    const auto pointerOnAButton =
        std::any_of (getChildren().begin(), getChildren().end(),
                     [] (juce::Component* child) { return dynamic_cast<juce::Button*> (child) != nullptr && child->isMouseOver(); });

    if (! pointerOnAButton)
        helpLabel->setText (restingHelp(), juce::dontSendNotification);

    detailsButton->setVisible (hasDetails());
}

Settings::Locations MainComponent::settingsLocations() const
{
    return { settingsFolder, installFolders, folderProblems, settingsUnreadable };
}

// The first case that applies wins: a running pass, a pass that had no format selected, then
// trouble. With none of these the line is empty.
juce::String MainComponent::restingHelp() const
{
    if (passRunning)
        return waitingFor == juce::File() ? juce::String() : Reasons::waitingFor (waitingFor, homeFolder);

    if (lastPass.has_value() && lastPass->formats.empty())
        return "Select a format to install";

    if (! hasDetails())
        return {};

    // The first trouble, its path shortened in the middle until the line fits.
    const juce::String more = " " + juce::String::charToString (0x2014) + " click for details";
    // The room inside the label's border, which is what the text can really use.
    const auto width = (float) helpLabel->getBorderSize().subtractedFrom (helpLabel->getLocalBounds()).getWidth();
    // Null here means the trouble lies in the settings, because hasDetails() has just confirmed
    // that there is one or the other.
    const auto* failed = lastPass.has_value() ? lastPass->firstFailure() : nullptr;
    // The failure named in the line is not counted again: three failed formats give " (and 2
    // more)".
    const auto others = failed == nullptr
        ? 0
        : (int) std::count_if (lastPass->formats.begin(), lastPass->formats.end(),
                               [] (const Installer::FormatOutcome& format) { return format.result.failed(); })
            - 1;
    const auto andMore = others > 0 ? " (and " + juce::String (others) + " more)" : juce::String();
    juce::String line;

    // Tries path lengths 120, 116 and so on down to 16 and stops at the first line that fits. If
    // none does, the shortest is used.
    for (int pathLength = 120; pathLength >= 16; pathLength -= 4)
    {
        line = failed != nullptr
            ? format_names[failed->format] + ": " + Reasons::tell (*failed, passUninstalls, homeFolder, pathLength).cause + andMore + more
            : Reasons::settingsTrouble (settingsLocations()) + more;

        if (helpLabel->getFont().getStringWidthFloat (line) <= width)
            break;
    }

    return line;
}

bool MainComponent::hasDetails() const
{
    if (passRunning)
        return false;

    // Once a pass has finished, its failures alone count; trouble with the settings is told on the
    // page before that.
    if (lastPass.has_value())
        return lastPass->firstFailure() != nullptr;

    return Reasons::settingsTrouble (settingsLocations()).isNotEmpty();
}

juce::String MainComponent::helpTextFor (const juce::String& name) const
{
    if (name == "EULA")
        return "Click to read End-User License Agreement";

    if (name == "MANUAL")
        return "Click to open product manual in your web browser";

    if (name == "WEBSITE")
        return "Click to open product page on the Ostrel Mave website";

    if (name == "SUPPORT")
        return "Email and Discord support";

    if (const auto format = format_names.indexOf (name); format >= 0 && format < numFormats)
        return isInstalled (format) ? "Select to update " + name + " to " + productVersion : "Select to install " + name;

    if (name == "INSTALL")
        return juce::String ("Click to install selected. ") + "Shift-click to uninstall selected";

    // The button covers the help line, so pointing at it must leave the same message standing.
    if (name == "DETAILS")
        return restingHelp();

    return {};
}

void MainComponent::describeControls()
{
    for (auto* child : getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            for (const auto& [name, title] : accessibleTitles)
            {
                if (button->getName() == name)
                {
                    const auto help = helpTextFor (name);
                    button->setTitle (title);
                    // helpTextFor() has no text for SELECT_ALL, so its description is supplied
                    // here.
                    button->setDescription (help.isNotEmpty() ? help : juce::String ("Select every format"));
                    button->setHelpText (button->getDescription());
                }
            }
        }
    }
}

// Also called from keyPressed() and keyStateChanged(); a call that repeats the known state changes
// nothing.
void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // The low four bits hold the keyboard modifiers, Shift being bit 0; the mask drops the mouse
    // buttons, which JUCE keeps in higher bits.
    const std::bitset<4> now ((unsigned long) (modifiers.getRawFlags() & 0xf));
    // A set bit marks a key that changed: from 0000 to 0001 only flag 0 differs, so
    // modifierChanged (0, true) is called once.
    const auto changed = now ^ modifierState;

    for (int flag = 0; flag < 4; ++flag)
        if (changed[(size_t) flag])
            modifierChanged (flag, now[(size_t) flag]);

    modifierState = now;
}

void MainComponent::modifierChanged (int flag, bool isDown)
{
    // This may change during a pass without affecting it, as runInstall() has already taken its
    // mode.
    if (flag == 0)
        uninstallMode = isDown;

    repaint();
}
