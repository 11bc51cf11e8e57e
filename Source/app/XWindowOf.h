#pragma once

// For sources that define JUCE_GUI_BASICS_INCLUDE_XHEADERS before any include: the
// framework's X declarations (its handle on libX11, loaded at run time).
#include <juce_gui_basics/juce_gui_basics.h>

// A window's X id on the framework's X connection, while the window is on the
// desktop, with the framework's X lock held.
struct XWindowOf
{
    explicit XWindowOf (juce::Component& component)
    {
        auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
        display = system != nullptr ? system->getDisplay() : nullptr;

        if (auto* peer = component.getPeer())
            window = (::Window) peer->getNativeHandle();
    }

    explicit operator bool() const { return display != nullptr && window != 0; }

    ::Display* display = nullptr;
    ::Window window = 0;
    juce::X11Symbols* const x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
};
