#pragma once

#include "BinaryData.h"
#include "look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The result box laid over the page after INSTALL: a black box in the middle with
// the success or warning icon and one line of text. Faded out by its owner.
class panel_success : public juce::Component
{
public:
    bool success = true;
    float scale = 9.0f;

    panel_success()
        : successIcon (juce::Drawable::createFromImageData (BinaryData::icon_success_svg, (size_t) BinaryData::icon_success_svgSize))
        , warningIcon (juce::Drawable::createFromImageData (BinaryData::icon_warning_svg, (size_t) BinaryData::icon_warning_svgSize))
    {
    }

    ~panel_success() override = default;

    void paint (juce::Graphics& g) override
    {
        const auto box = getLocalBounds().toFloat().reduced (boxInset * scale);

        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (box, cornerSize * scale);
        g.setColour (colorLight1);
        g.drawRoundedRectangle (box, cornerSize * scale, outlineThickness * scale);

        g.setColour (juce::Colours::white);
        g.setFont (textHeight * scale);

        auto& icon = success ? successIcon : warningIcon;
        icon->drawWithin (g, box.reduced (iconInset * scale), juce::RectanglePlacement::centred, 1.0f);
        g.drawText (success ? "Operation Successful!" : "Operation failed!", box.reduced (textInset * scale),
                    juce::Justification::centredBottom, true);
    }

    void resized() override {}

private:
    // In units of scale.
    static constexpr float boxInset = 35.0f, cornerSize = 1.0f, outlineThickness = 0.25f;
    static constexpr float iconInset = 8.0f, textInset = 2.0f, textHeight = 3.0f;

    std::unique_ptr<juce::Drawable> successIcon;
    std::unique_ptr<juce::Drawable> warningIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (panel_success)
};
