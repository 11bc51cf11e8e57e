/*
 * Builds two typefaces from embedded font data once and hands them out whenever text is drawn, and
 * sets default colours that widgets use unless they carry their own. The combo box methods work
 * together: one paints the background, another sizes the font from the box's height, and the third
 * lays the centred label over it.
 */
#include "look/CustomLookAndFeel.h"

#include "BinaryData.h"
#include "look/Palette.h"

CustomLookAndFeel::CustomLookAndFeel()
    : regularTypeface (
        juce::Typeface::createSystemTypefaceFor (BinaryData::SourceSansProRegular_ttf, (size_t) BinaryData::SourceSansProRegular_ttfSize))
    , boldTypeface (
          juce::Typeface::createSystemTypefaceFor (BinaryData::SourceSansProBold_ttf, (size_t) BinaryData::SourceSansProBold_ttfSize))
{
    setColour (juce::PopupMenu::backgroundColourId, colorDark1);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, colorHighlight1.withAlpha (0.5f));
    setColour (juce::PopupMenu::textColourId, colorLight1);
    setColour (juce::PopupMenu::highlightedTextColourId, colorLight1);
    setColour (juce::AlertWindow::backgroundColourId, colorDark1);
    setColour (juce::AlertWindow::textColourId, colorLight2);
    setColour (juce::PropertyComponent::labelTextColourId, colorHighlight1.withAlpha (0.5f));
    setColour (juce::ScrollBar::thumbColourId, colorLight2);
    setColour (juce::ResizableWindow::backgroundColourId, colorDark1);
    setColour (juce::TextEditor::backgroundColourId, colorDark1);
    setColour (juce::ListBox::backgroundColourId, colorDark1);
    setColour (juce::TextButton::buttonColourId, colorDark1);
    setColour (juce::Label::textColourId, colorLight1);
}

CustomLookAndFeel::~CustomLookAndFeel()
{
    // Fonts that still share a face keep it alive after this.
    regularTypeface = nullptr;
    boldTypeface = nullptr;
}

// The requested font is ignored, so asking for a bold style still gives the regular face. Text
// meant to be bold has to use the face from getFont(1).
juce::Typeface::Ptr CustomLookAndFeel::getTypefaceForFont (const juce::Font&) { return regularTypeface; }

juce::Typeface::Ptr CustomLookAndFeel::getFont (int number) { return number == 1 ? boldTypeface : regularTypeface; }

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    // 30 units high at normal width, with extra spacing between letters of a tenth of the height.
    juce::Font font;
    font.setSizeAndStyle (30.0f, juce::Font::plain, 1.0f, 0.1f);
    return font;
}

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    g.setColour (colorDark2);
    // A corner radius of half the height makes the ends semicircles: a box 40 high gets a radius
    // of 20. No arrow is drawn.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, (float) height * 0.5f);
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box) { return juce::Font ((float) box.getHeight() * 0.7f); }

void CustomLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label spans the box's width because there is no arrow to leave room for.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setJustificationType (juce::Justification::centred);
    label.setText (label.getText(), juce::dontSendNotification);
}
