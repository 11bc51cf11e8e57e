#pragma once

#include "look/Palette.h"
#include "page/MainComponent.h"

// The window's content: the square page, whole, at the largest size that fits the
// window it is given, centred, with the rest in the page's background colour. A
// floating desktop keeps the window square and the page fills it; a tiling manager
// gives the window its tile (or the whole screen) whatever size it asks for, and
// the page must still show every control where it can be clicked.
class PageFrame : public juce::Component
{
public:
    PageFrame()
    {
        addAndMakeVisible (page);
        setSize (page.getWidth(), page.getHeight());
    }

    // The largest square in an area, centred in it.
    static juce::Rectangle<int> pageArea (juce::Rectangle<int> area)
    {
        const auto side = std::min (area.getWidth(), area.getHeight());
        return area.withSizeKeepingCentre (side, side);
    }

    void paint (juce::Graphics& g) override { g.fillAll (colorDark1); }
    void resized() override { page.setBounds (pageArea (getLocalBounds())); }

    MainComponent page;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageFrame)
};
