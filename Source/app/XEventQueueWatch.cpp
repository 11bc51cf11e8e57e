// The framework's X declarations (its handle on libX11, loaded at run time).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/XEventQueueWatch.h"
#include "app/XWindowOf.h"

XEventQueueWatch::XEventQueueWatch (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    startTimer (intervalMs);
}

XEventQueueWatch::~XEventQueueWatch() { stopTimer(); }

void XEventQueueWatch::timerCallback()
{
    const XWindowOf w (window);

    if (! w || w.x->xEventsQueued (w.display, QueuedAfterReading) == 0)
        return;

    // A message type the framework does not know, so it ignores the event itself.
    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = w.window;
    wake.xclient.message_type = w.x->xInternAtom (w.display, "OM_INSTALLER_WAKE", False);
    wake.xclient.format = 32;
    w.x->xSendEvent (w.display, w.window, False, NoEventMask, &wake);
    w.x->xFlush (w.display);
}
