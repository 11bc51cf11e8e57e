#pragma once

#include "CustomLookAndFeel.h"
#include "Settings.h"
#include "panel_eula.h"
#include "panel_success.h"
#include "panel_support.h"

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

    // Shift (flag 0) switches INSTALL to uninstalling; every modifier change repaints.
    void modifierChanged (int flag, bool isDown);

    // The page's state, in the order it is built. Panels and tests read it; the
    // page alone changes it.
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
    juce::File settingsFolder;
    bool uninstallMode = false;
    std::array<bool, numFormats> selected {};
    Settings::InstallFolders installFolders;

    // Whether the format's bundle exists right now.
    bool isInstalled (int formatIndex) const;

private:
    void openEula();
    void openSupport();
    void runInstall();

    // Gives a panel the page's unit and area, in front of everything else. Setting
    // the bounds after the unit makes the panel's first layout use it.
    template <typename Panel>
    void layOver (Panel& panel)
    {
        panel.scale = scale;
        panel.setBounds (getBounds());
        panel.setAlwaysOnTop (true);
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
