#pragma once

#include <initializer_list>

#include <X11/Xlib.h>

// What a desktop's window manager provides, for the tests and benchmarks that run
// on a bare X server.

// A bare X server has none of the window-manager atoms until a client creates
// them, and the framework only looks up those that exist: create them first,
// as any desktop session would have. They last while the server does not reset
// (the test command starts Xvfb with -noreset; a benchmark keeps its connection).
inline void registerWindowManagerAtoms (Display* display)
{
    for (const char* name :
         { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_USER_TIME",
           "_NET_ACTIVE_WINDOW", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);
}

// What a window manager sends when the user closes a window.
inline void sendCloseRequest (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}
