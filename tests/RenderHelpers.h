#pragma once

#include "TestHelpers.h"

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
