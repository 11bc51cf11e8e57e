#pragma once

#include <dlfcn.h>

// Whether the X display named by DISPLAY can be opened. The framework reaches X11
// through libX11, loaded at run time, and cannot run without a display; this asks
// the same library first, so a start without one can end with a clear message.
inline bool canOpenDisplay()
{
    auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    const auto open = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));
    auto* display = open != nullptr && close != nullptr ? open (nullptr) : nullptr;

    if (display != nullptr)
        close (display);

    return display != nullptr; // the library stays loaded: the framework loads it again
}

inline const char* const noDisplayMessage =
    "om_installer needs a graphical desktop (X11, or XWayland under Wayland): DISPLAY is not set or cannot be opened\n";
