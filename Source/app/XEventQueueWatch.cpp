// The framework's X declarations (its handle on libX11, loaded at run time).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/XEventQueueWatch.h"

XEventQueueWatch::XEventQueueWatch (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    startTimer (intervalMs);
}

XEventQueueWatch::~XEventQueueWatch() { stopTimer(); }

void XEventQueueWatch::timerCallback()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    auto* peer = window.getPeer();

    if (display == nullptr || peer == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    if (x->xEventsQueued (display, QueuedAfterReading) == 0)
        return;

    // A message type the framework does not know, so it ignores the event itself.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = (::Window) peer->getNativeHandle();
    wake.xclient.message_type = x->xInternAtom (display, "OM_INSTALLER_WAKE", False);
    wake.xclient.format = 32;
    x->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
    x->xFlush (display);
}
