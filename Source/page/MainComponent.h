#pragma once

#include "core/BackgroundPass.h"
#include "core/Layout.h"
#include "look/CustomLookAndFeel.h"
#include "page/PageControls.h"
#include "page/PassState.h"
#include "panels/panel_details.h"
#include "panels/panel_eula.h"
#include "panels/panel_success.h"
#include "panels/panel_support.h"

#include <bitset>

// The installer's one page: the three format tiles, the extras row, INSTALL, the
// help line, and the panels laid over it. It draws every tile itself under
// transparent buttons, and dispatches their clicks by component name.
class MainComponent
    : public juce::Component
    , public juce::Button::Listener
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void modifierKeysChanged (const juce::ModifierKeys&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    // Keyboard use (MainComponentKeys.cpp): Tab and Shift+Tab move the focus mark
    // through the controls, Space and Enter activate, Escape closes a panel.
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void childrenChanged() override;
    void mouseDown (const juce::MouseEvent&) override;

    // Shift (flag 0) switches INSTALL to uninstalling; every modifier change repaints.
    void modifierChanged (int flag, bool isDown);

    // The page's state, in the order it is built. Panels read it, and tests set it
    // up as a user would have left it; in use, the page alone changes it.
    std::bitset<4> modifierState;
    CustomLookAndFeel lookAndFeel; // before every widget, icon and panel: it must outlive them
    float scale = 9.0f;
    juce::String productName;
    juce::String productVersion;
    juce::String platformSuffix;
    std::array<std::unique_ptr<juce::TextButton>, 4> extraButtons;
    std::array<std::unique_ptr<juce::TextButton>, numFormats> formatButtons;
    std::unique_ptr<juce::TextButton> installButton;
    std::unique_ptr<juce::TextButton> selectAllButton;
    std::unique_ptr<panel_eula> eulaPanel;
    std::unique_ptr<panel_support> supportPanel;
    std::unique_ptr<juce::Label> helpLabel;
    std::array<std::unique_ptr<juce::Drawable>, numFormats> formatIcons;
    std::array<std::unique_ptr<juce::Drawable>, 5> extraIcons;
    std::unique_ptr<panel_success> successPanel;
    juce::URL productUrl;
    juce::URL manualUrl;
    Layout::Places places; // the per-user layout, as the command line's is: settings file, folders, log, locks
    const juce::File& settingsFolder = places.settings.settingsFolder;
    bool uninstallMode = false;
    std::array<bool, numFormats> selected {};
    const Settings::InstallFolders& installFolders = places.settings.installFolders;

    // The pass and the details panel, read-only: the page alone changes them.
    const PassState& getPassState() const { return passState; }
    const panel_details* getDetailsPanel() const { return detailsPanel.get(); }

    // Whether the format's bundle exists right now.
    bool isInstalled (int formatIndex) const;

    // The help-line text of a clickable area, also its accessible description.
    juce::String helpTextFor (const juce::String& name) const;

    // The help line while the pointer is on no button: what the pass waits for, the
    // first cause of a failed pass, or the settings file's trouble (with "click for
    // details"), "Select a format to install", or nothing.
    juce::String restingHelp() const;

    // Whether the help line tells of trouble that the details panel explains.
    bool hasDetails() const;

    // What a pass came to, shown: the result box, the help line, the details.
    void passFinished (const Installer::PassOutcome&);

    // The controls Tab moves through: the open panel's, or else the page's.
    std::vector<juce::Component*> focusOrder() const;

private:
    // Beyond the page's own state: keyboard use, the pass in the background, what
    // the last pass and the settings file came to, and the panel that tells it all.
    bool focusMarkVisible = false;
    PassState passState;
    std::unique_ptr<juce::TextButton> detailsButton; // the help line, clickable while it tells of trouble
    std::unique_ptr<panel_details> detailsPanel;

    void openEula();
    void openSupport();
    void openDetails();
    void runInstall();
    void passWaiting (const juce::File& installFolder);
    void showRestingHelp();
    juce::Rectangle<int> installTileArea() const; // the INSTALL tile with its caption

    // The painters paint calls, in its order (MainComponentPaint.cpp).
    void paintBackdrop (juce::Graphics&);
    void paintTitles (juce::Graphics&);
    void paintExtraTiles (juce::Graphics&);
    void paintSelectAll (juce::Graphics&);
    void paintFormatTiles (juce::Graphics&);
    void describeControls();
    void showFocusMark (bool shouldShow);
    OverlayPanel* openPanel() const;

    // The overlay panels, each null until first opened, open or closed.
    std::array<OverlayPanel*, 3> overlays() const { return { eulaPanel.get(), supportPanel.get(), detailsPanel.get() }; }
    void showOverlay (OverlayPanel&); // on the page, laid over it, with the focus
    juce::Button* openerOf (const juce::Component& panel) const;
    juce::Button* buttonFor (const PageControls::Control&) const;

    // Repaints the INSTALL tile and caption while a pass runs, once it has run long enough to show.
    struct BusyTicker : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    };

    BusyTicker busyTicker;
    juce::Component::SafePointer<juce::Component> lastPanel; // the panel open before the latest change
    BackgroundPass pass;                                     // last: waits for a running pass before anything else goes

    // Gives a panel the page's unit and area, in front of everything else. Setting
    // the bounds after the unit makes the panel's first layout use it.
    template <typename Panel>
    void layOver (Panel& panel)
    {
        panel.scale = scale;
        panel.setBounds (getLocalBounds());
        panel.setAlwaysOnTop (true);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
