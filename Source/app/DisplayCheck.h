#pragma once

#include <cstdlib>
#include <dlfcn.h>

// Whether the framework can reach an X display. It reaches X11 through libX11,
// loaded at run time, and cannot run without a display; this asks the same library
// first, so a start without either can end with a clear message.
enum class DisplayTrouble
{
    none,
    noLibrary, // libX11 is not installed
    noDisplay, // DISPLAY is not set or cannot be opened
    noXWayland // the same in a Wayland session: its X server, XWayland, is off
};

inline DisplayTrouble displayTrouble()
{
    auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return DisplayTrouble::noLibrary;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    const auto open = reinterpret_cast<OpenDisplay> (::dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<CloseDisplay> (::dlsym (x11, "XCloseDisplay"));
    auto* display = open != nullptr && close != nullptr ? open (nullptr) : nullptr;

    if (display != nullptr)
        close (display);

    // The library stays loaded: the framework loads it again.
    if (display != nullptr)
        return DisplayTrouble::none;

    const auto* wayland = std::getenv ("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != 0 ? DisplayTrouble::noXWayland : DisplayTrouble::noDisplay;
}

// Each ends by naming the program for machines without a desktop.
#define OM_WITHOUT_A_DESKTOP "; without a desktop, use the command-line installer om_installer-cli, released beside this file\n"

inline const char* messageFor (DisplayTrouble trouble)
{
    if (trouble == DisplayTrouble::noLibrary)
        return "om_installer needs the X11 client library libX11.so.6, which is not installed: install the package libx11-6 "
               "(Debian, Ubuntu) or libX11 (Fedora, RHEL), then start it again" OM_WITHOUT_A_DESKTOP;

    if (trouble == DisplayTrouble::noXWayland)
        return "om_installer cannot open its window: this desktop session is Wayland without XWayland, and the window is an "
               "X11 program: enable XWayland for the session (see the README) and start it again, or use the command-line "
               "installer om_installer-cli, released beside this file\n";

    return "om_installer needs a graphical desktop (X11, or XWayland under Wayland): DISPLAY is not set or cannot be "
           "opened" OM_WITHOUT_A_DESKTOP;
}

#undef OM_WITHOUT_A_DESKTOP
