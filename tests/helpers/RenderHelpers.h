#pragma once

#include "helpers/TestHelpers.h"

#include <algorithm>
#include <cmath>
#include <juce_gui_basics/juce_gui_basics.h>

// Draws a component and its children into a software image, as the screen would show it.
inline juce::Image render (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

// Keeps an image for people to look at, in the build's test-artefacts folder.
inline void saveArtefact (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (OM_ARTEFACTS_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// gtest-friendly pixel check: prints both colours when they differ.
inline ::testing::AssertionResult pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 1)
{
    const auto actual = image.getPixelAt (x, y);

    if (sameColour (actual, expected, tolerance))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

// How many pixels of an area are (nearly) the given colour.
inline int countColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 2)
{
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += sameColour (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;

    return count;
}

// Two pictures of one page alike, as drawn by another X server, compositor or
// machine: the same size, and at most 0.1 % of the pixels differ by more than 8
// levels in a colour channel.
inline ::testing::AssertionResult looksAlike (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ: " << a.getBounds().toString() << " and " << b.getBounds().toString();

    int far = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            far += sameColour (a.getPixelAt (x, y), b.getPixelAt (x, y), 8) ? 0 : 1;

    if (far * 1000 > a.getWidth() * a.getHeight())
        return ::testing::AssertionFailure() << far << " of " << a.getWidth() * a.getHeight() << " pixels differ by more than 8 levels";

    return ::testing::AssertionSuccess();
}

// A component's child button with the given component name, or null.
inline juce::Button* childButton (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == name)
            return button;

    return nullptr;
}

// An opaque colour laid over another, as the renderer blends it.
inline juce::Colour over (juce::Colour background, juce::Colour foreground) { return background.overlaidWith (foreground); }

// A colour's relative luminance, and the contrast ratio of two colours, as the web's
// accessibility guidelines define them (4.5:1 is their minimum for body text).
inline double luminance (juce::Colour c)
{
    const auto channel = [] (juce::uint8 value)
    {
        const auto v = value / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

inline double contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// The first letter of the first line of text drawn in an area over a background:
// its height in pixels (a capital's, for a line that starts with one) and the
// contrast of its brightest pixel against the background. Zero height: no text.
struct Letter
{
    int height = 0;
    double contrast = 1.0;
};

inline Letter firstLetterIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    const auto ink = [&] (int x, int y) { return ! sameColour (image.getPixelAt (x, y), background, 12); };
    const auto rowHasInk = [&] (int y, int from, int to)
    {
        for (int x = from; x < to; ++x)
            if (ink (x, y))
                return true;
        return false;
    };

    // The first line: from the first row with ink to the next row without.
    int top = area.getY();

    while (top < area.getBottom() && ! rowHasInk (top, area.getX(), area.getRight()))
        ++top;

    int bottom = top;

    while (bottom < area.getBottom() && rowHasInk (bottom, area.getX(), area.getRight()))
        ++bottom;

    // Its first letter: from the first column with ink to the next column without.
    const auto columnHasInk = [&] (int x)
    {
        for (int y = top; y < bottom; ++y)
            if (ink (x, y))
                return true;
        return false;
    };

    int left = area.getX();

    while (left < area.getRight() && ! columnHasInk (left))
        ++left;

    int right = left;

    while (right < area.getRight() && columnHasInk (right))
        ++right;

    Letter letter;
    int letterTop = bottom, letterBottom = top;

    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (ink (x, y))
            {
                letterTop = std::min (letterTop, y);
                letterBottom = std::max (letterBottom, y + 1);
                letter.contrast = std::max (letter.contrast, contrastRatio (image.getPixelAt (x, y), background));
            }

    letter.height = std::max (0, letterBottom - letterTop);
    return letter;
}

// Shows a component in a borderless window at the screen's top-left corner and
// drives the real pointer with xdotool, so hover and press states are the framework's own.
struct OnScreen
{
    explicit OnScreen (juce::Component& c)
        : component (c)
    {
        // Shown the way the app shows its page: in a document window with the native title bar.
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&component, true);
        window.setWantsKeyboardFocus (false); // as the app's: the keys go to the page
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        EXPECT_TRUE (pumpUntil ([this] { return component.isShowing() && window.getPeer() != nullptr; }));
        pump (100);
    }

    ~OnScreen()
    {
        xdotool ("mousemove 2000 2000 mouseup 1");
        window.clearContentComponent();
    }

    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    // Pumps the message loop until the condition holds (false after the limit).
    static bool pumpUntil (const std::function<bool()>& condition, int limitMs = 20000)
    {
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs; ! condition();)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            pump (10);
        }

        return true;
    }

    void xdotool (const juce::String& arguments) { runShell ("xdotool " + arguments); }

    // Each step returns once the framework has seen the pointer's new state.
    void moveTo (juce::Point<int> p)
    {
        const auto screen = component.localPointToGlobal (p);
        auto* under = component.getComponentAt (p);
        xdotool ("mousemove " + juce::String (screen.x) + " " + juce::String (screen.y));
        EXPECT_TRUE (pumpUntil ([&] { return mouse().getComponentUnderMouse() == under; })) << "pointer at " << screen.toString();
        pump (20);
    }

    void press()
    {
        xdotool ("mousedown 1");
        EXPECT_TRUE (pumpUntil ([] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); })) << "button down";
    }

    void release()
    {
        xdotool ("mouseup 1");
        EXPECT_TRUE (pumpUntil ([] { return ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); })) << "button up";
    }

    void click()
    {
        press();
        release();
    }

    static juce::MouseInputSource mouse() { return juce::Desktop::getInstance().getMainMouseSource(); }

    juce::Component& component;
    juce::DocumentWindow window { "test", juce::Colours::black, juce::DocumentWindow::allButtons };
};
