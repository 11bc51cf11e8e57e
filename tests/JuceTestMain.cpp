// Runs the tests with the framework's message manager, as the app has it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <gtest/gtest.h>

// After gtest: Xlib's macros clash with its names.
#include "helpers/WindowManager.h"

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Both programs refuse root started for another user. Tests started with sudo run
    // them as the tests' own root; a test that wants the refusal sets these itself.
    for (const auto* variable : { "SUDO_USER", "DOAS_USER", "PKEXEC_UID" })
        ::unsetenv (variable);

    if (auto* display = XOpenDisplay (nullptr))
    {
        registerWindowManagerAtoms (display);
        XCloseDisplay (display);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
