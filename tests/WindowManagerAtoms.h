#pragma once

#include <initializer_list>

#include <X11/Xlib.h>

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
