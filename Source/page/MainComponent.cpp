/*
 * Builds the page and turns clicks, modifier keys and news of a running pass into changes of its
 * state, which the painters then read. A clicked button's name leads to a row of PageControls,
 * whose Click value picks the action. An install works on another thread and reports by messages
 * to the message thread, where passState is changed. The help line and the DETAILS button over it
 * are refreshed from passState and the settings after each such change.
 */
#include "page/MainComponent.h"

#include "BinaryData.h"
#include "core/Environment.h"
#include "core/Installer.h"
#include "core/Reasons.h"
#include "look/ClickableArea.h"
#include "look/Palette.h"
#include "product/Links.h"
#include "product/ProjectInfo.h"

namespace
{
// In units of scale: on a page 600 pixels wide the scale is 6, so the text is 18 pixels high.
constexpr float helpTextHeight = 3.0f;

// How often a pass that has run long enough to show turns the INSTALL icon on.
constexpr int busyFrameMs = 40;

using PageControls::Click;

// The help line's place, which the DETAILS button lies over.
const PageControls::Place& helpLine = PageControls::opening (Click::openDetails).place;

// A callback for the pass's thread: what it is given is told to the page on the
// message thread, if the page is still there by then.
template <typename Tell>
auto postedTo (juce::Component::SafePointer<MainComponent> page, Tell tell)
{
    // The message gets its own copy of the news, because the reference belongs to the pass's
    // thread and may be gone when the message runs.
    return [page, tell] (const auto& news)
    {
        juce::MessageManager::callAsync (
            [page, tell, news]
            {
                // Tested on the message thread, where the page is also deleted, so it cannot
                // vanish between the test and the call.
                if (page != nullptr)
                    tell (*page, news);
            });
    };
}

// In the order of format_names: one index picks a format's name, icon, button, folder and
// selection.
const char* const formatIconData[numFormats] = { BinaryData::icon_vst3_svg, BinaryData::icon_clap_svg, BinaryData::icon_lv2_svg };
const int formatIconSizes[numFormats] = { BinaryData::icon_vst3_svgSize, BinaryData::icon_clap_svgSize, BinaryData::icon_lv2_svgSize };
// The first four follow extra_names; the fifth is INSTALL's, which paintExtraTiles reaches at
// index 4.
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
    // The line the maker's installers share, for names written with "_" for a space;
    // this product's has none.
    productName = juce::String (OM_PRODUCT_NAME).replaceFirstOccurrenceOf ("_", " ");
    productVersion = OM_PLUGIN_VERSION;
    productUrl = juce::URL (Links::productPage);
    manualUrl = juce::URL (Links::productManual);

    // Must come before isInstalled below, which reads installFolders. That member is a reference
    // into places, and assigning to places keeps it bound.
    places = Layout::placesFor ({}, homeFolder());

    for (size_t i = 0; i < extraButtons.size(); ++i)
        extraButtons[i] = makeTransparentButton (*this, *this, extra_names[(int) i]);

    for (size_t i = 0; i < (size_t) numFormats; ++i)
    {
        // Formats already on the system start out selected, so pressing INSTALL straight away
        // updates them.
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

    // Over the help line, and shown only while it tells of trouble: a click there
    // opens the details.
    detailsButton = makeTransparentButton (*this, *this, "DETAILS");
    detailsButton->setVisible (false);

    // Keyboard use: the page takes the keys its controls leave, and every click,
    // on it or on a child, hides the focus mark again.
    setWantsKeyboardFocus (true);
    addMouseListener (this, true);
    describeControls();

    // Set before the timer can start, since timerCallback calls onTick without checking that it
    // holds anything.
    busyTicker.onTick = [this]
    {
        if (passState.tick (juce::Time::getMillisecondCounter()))
            repaint (installTileArea());
    };

    // Calls resized, which needs every button and the help label to exist, so it follows all of
    // them. The scale drops here from 9 to 6.
    setSize (600, 600);

    // A settings file that could not be used is told at once, instead of the version.
    if (hasDetails())
        showRestingHelp();
}

MainComponent::~MainComponent() = default;

bool MainComponent::isInstalled (int formatIndex) const
{
    return isBundlePresent (bundlePathFor (installFolders[(size_t) formatIndex], productName, formatIndex));
}

void MainComponent::resized()
{
    // One hundredth of the width, so the page is always 100 units wide. Set first, because every
    // place and font below is multiplied by it.
    scale = (float) getWidth() * 0.01f;

    for (const auto& control : PageControls::all)
        buttonFor (control)->setBounds (control.place.at (scale));

    // restingHelp measures with this font and these bounds, so both must be set before its text
    // can be fitted.
    helpLabel->setFont (juce::Font (lookAndFeel.getFont (0)).withHeight (helpTextHeight * scale));
    helpLabel->setBounds (helpLine.at (scale));

    // Open or closed, the overlay panels follow the page; a closed one stays off it.
    for (auto* panel : overlays())
        if (panel != nullptr)
            layOver (*panel);
}

void MainComponent::buttonClicked (juce::Button* button)
{
    const auto* control = PageControls::named (button->getName());

    if (control == nullptr)
        return;

    // While a pass runs, what would change its selection or start another waits.
    if (passState.isRunning()
        && (control->click == Click::install || control->click == Click::selectAll || control->click == Click::toggleFormat))
        return;

    switch (control->click)
    {
        case Click::openEula: openEula(); break;
        case Click::openManual: manualUrl.launchInDefaultBrowser(); break;
        case Click::openWebsite: productUrl.launchInDefaultBrowser(); break;
        case Click::openSupport: openSupport(); break;
        case Click::install: runInstall(); break;
        case Click::openDetails: openDetails(); break;
        case Click::selectAll:
            // Only ever adds: a second click leaves everything selected.
            selected.fill (true);
            repaint();
            break;
        case Click::toggleFormat:
        {
            // Relies on each toggleFormat control being named exactly as in format_names, since
            // indexOf gives -1 for an unknown name.
            const auto format = (size_t) format_names.indexOf (button->getName());
            selected[format] = ! selected[format];
            repaint();
            break;
        }
    }
}

// Formats and extras are found by name, the rest by their Click value. Whatever matches nothing
// comes out as the DETAILS button, so a new kind of control needs a branch of its own here.
juce::Button* MainComponent::buttonFor (const PageControls::Control& control) const
{
    const juce::String name (control.name);

    if (const auto format = format_names.indexOf (name); format >= 0 && format < numFormats)
        return formatButtons[(size_t) format].get();

    if (const auto extra = extra_names.indexOf (name); extra >= 0 && extra < (int) extraButtons.size())
        return extraButtons[(size_t) extra].get();

    if (control.click == Click::install)
        return installButton.get();

    return control.click == Click::selectAll ? selectAllButton.get() : detailsButton.get();
}

void MainComponent::openEula()
{
    // Each opening makes a new panel. The assignment deletes the one before, which takes it off
    // the page if it was still open.
    eulaPanel = std::make_unique<panel_eula> (om_eula);
    showOverlay (*eulaPanel);
}

void MainComponent::openSupport()
{
    supportPanel = std::make_unique<panel_support>();
    supportPanel->settingsPath = settingsFolder.getFullPathName();
    showOverlay (*supportPanel);
}

void MainComponent::openDetails()
{
    Reasons::Story story;
    // The story points at the outcome rather than copying it, and null means no pass has ended
    // yet. The outcome belongs to passState, which outlasts the call to details below.
    story.pass = passState.lastOutcome().has_value() ? &*passState.lastOutcome() : nullptr;
    story.uninstallMode = passState.uninstalls();
    story.log = places.log;
    story.logged = passState.logResult();
    story.settings = &places.settings;

    detailsPanel = std::make_unique<panel_details> (Reasons::details (story, places.home));
    showOverlay (*detailsPanel);
}

void MainComponent::showOverlay (OverlayPanel& panel)
{
    // JUCE gives keyboard focus only to a component that is showing, so the panel joins the page
    // before it takes the focus.
    addAndMakeVisible (panel);
    layOver (panel);
    panel.takeFocus (focusMarkVisible);
    // Set last: adding the panel calls childrenChanged, which must still see the panel that was
    // open before.
    lastPanel = &panel;
}

void MainComponent::runInstall()
{
    auto request = Pass::requestFor (places, selected, uninstallMode);
    const SafePointer<MainComponent> page (this);
    // The callbacks tell of the pass's end, of a folder it waits for, and of how its log went.
    // Even a pass that ends at once cannot be heard before passState.started below, because its
    // messages wait until this method has returned to the message loop.
    const auto started = pass.start (
        std::move (request), postedTo (page, [] (MainComponent& p, const Installer::PassOutcome& outcome) { p.passFinished (outcome); }),
        postedTo (page, [] (MainComponent& p, const juce::File& folder) { p.passWaiting (folder); }),
        postedTo (page, [] (MainComponent& p, const FileOps::Result& logged) { p.passState.logged (logged); }));

    // A refused start leaves the state, the help line and the ticker as they were.
    if (! started)
        return;

    // What the last pass said stands until this one ends.
    passState.started (uninstallMode, juce::Time::getMillisecondCounter());
    showRestingHelp();
    busyTicker.startTimer (busyFrameMs);
}

void MainComponent::passWaiting (const juce::File& installFolder)
{
    // A notice that arrives when no pass runs is dropped, so it cannot mark an ended pass as
    // waiting.
    if (! passState.isRunning())
        return;

    passState.waiting (installFolder);
    showRestingHelp();
}

void MainComponent::passFinished (const Installer::PassOutcome& outcome)
{
    // Comes first, since the help line, the DETAILS button and the INSTALL caption are all worked
    // out from it.
    passState.finished (outcome);
    busyTicker.stopTimer();

    Installer::unselect (selected, outcome);

    // A format just installed or removed changes its help between "update" and "install", so the
    // descriptions are made again.
    describeControls();
    repaint();

    // What went wrong shows at once, and again whenever the pointer leaves a button,
    // until the next pass.
    if (const auto told = restingHelp(); told.isNotEmpty())
        helpLabel->setText (told, juce::dontSendNotification);

    detailsButton->setVisible (hasDetails());

    successPanel = std::make_unique<panel_success>();
    addAndMakeVisible (*successPanel);
    // Result and bounds are set before the animation starts, because the proxy takes its picture
    // of the panel inside animateComponent.
    successPanel->success = outcome.succeeded();
    layOver (*successPanel);

    // The proxy fades a picture of the box and takes no clicks, so the page stays usable.
    juce::Desktop::getInstance().getAnimator().animateComponent (successPanel.get(), getLocalBounds(), 0.0f, 3000, true, 0.0, 0.0);
}

void MainComponent::buttonStateChanged (juce::Button* button)
{
    if (! button->isMouseOver (false))
    {
        helpLabel->setText (restingHelp(), juce::dontSendNotification);
        return;
    }

    // Empty text leaves the line as it stands.
    if (const auto text = helpTextFor (button->getName()); text.isNotEmpty())
        helpLabel->setText (text, juce::dontSendNotification);
}

void MainComponent::showRestingHelp()
{
    // Called when the pass changes rather than the pointer, so it looks for a button under the
    // pointer itself and leaves that button's help in place.
    const auto pointerOnAButton =
        std::any_of (getChildren().begin(), getChildren().end(),
                     [] (juce::Component* child) { return dynamic_cast<juce::Button*> (child) != nullptr && child->isMouseOver(); });

    if (! pointerOnAButton)
        helpLabel->setText (restingHelp(), juce::dontSendNotification);

    detailsButton->setVisible (hasDetails());
}

juce::String MainComponent::restingHelp() const
{
    // The label's border is taken off, leaving the width the text can really fill.
    const auto width = (float) helpLabel->getBorderSize().subtractedFrom (helpLabel->getLocalBounds()).getWidth();
    return passState.restingHelp (places.settings, places.home, helpLabel->getFont(), width);
}

bool MainComponent::hasDetails() const { return passState.hasDetails (places.settings); }

juce::String MainComponent::helpTextFor (const juce::String& name) const
{
    const auto* control = PageControls::named (name);

    if (control == nullptr)
        return {};

    if (control->help != nullptr)
        return control->help;

    // The DETAILS button lies over the help line, so pointing at it must keep the message there.
    if (control->click == Click::openDetails)
        return restingHelp();

    // What is left is taken to be a format, so any other control needs a fixed help text. An
    // absent format named CLAP gives "Select to install CLAP".
    return isInstalled (format_names.indexOf (name)) ? "Select to update " + name + " to " + productVersion : "Select to install " + name;
}

void MainComponent::describeControls()
{
    for (const auto& control : PageControls::all)
    {
        auto* button = buttonFor (control);
        const auto help = helpTextFor (control.name);
        button->setTitle (control.title);
        // The help is empty when DETAILS has nothing to tell; the control's fixed description then
        // stands in.
        button->setDescription (help.isNotEmpty() ? help : juce::String (control.description));
        button->setHelpText (button->getDescription());
    }
}

void MainComponent::modifierKeysChanged (const juce::ModifierKeys& modifiers)
{
    // Keeps the four lowest flags and drops the mouse buttons' bits. Going from Ctrl+Shift (0011)
    // to Ctrl (0010) leaves 0001 changed, so only modifierChanged (0, false) is called.
    const std::bitset<4> now ((unsigned long) (modifiers.getRawFlags() & 0xf));
    const auto changed = now ^ modifierState;

    for (int flag = 0; flag < 4; ++flag)
        if (changed[(size_t) flag])
            modifierChanged (flag, now[(size_t) flag]);

    // Stored so that a repeated call with the same keys finds no change and repaints nothing.
    modifierState = now;
}

void MainComponent::modifierChanged (int flag, bool isDown)
{
    // Affects the next pass only: a running one keeps the mode given to passState.started.
    if (flag == 0)
        uninstallMode = isDown;

    repaint();
}
