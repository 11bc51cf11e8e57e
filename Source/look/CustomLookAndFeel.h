#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The installer's look: Source Sans Pro for every font, made from the embedded
// bytes, and a dark scheme for the framework's stock widgets.
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();
    ~CustomLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;
    // The page has no pop-up menu or combo box; these are the maker's shared look,
    // which its other installers' pages use, kept the same in each.
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // 1 gives the bold face; any other number the regular one.
    juce::Typeface::Ptr getFont (int number);

private:
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr boldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
