#pragma once

#include <cstdlib>
#include <dlfcn.h>
#include <string>

// Whether the framework can reach an X display. It reaches X11 through libX11,
// loaded at run time, and cannot run without a display; this asks the same library
// first, so a start without either can end with a clear message.
enum class DisplayTrouble
{
    none,
    noDesktop, // neither DISPLAY nor WAYLAND_DISPLAY is set: a console, SSH, a service
    noLibrary, // libX11 is not installed
    noDisplay, // DISPLAY cannot be opened
    noXWayland // the same in a Wayland session: its X server, XWayland, is off
};

inline bool isSet (const char* variable)
{
    const auto* value = std::getenv (variable);
    return value != nullptr && *value != 0;
}

inline bool hasX11Library() { return ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL) != nullptr; }

inline DisplayTrouble displayTrouble()
{
    if (! isSet ("DISPLAY") && ! isSet ("WAYLAND_DISPLAY"))
        return DisplayTrouble::noDesktop;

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

    return isSet ("WAYLAND_DISPLAY") ? DisplayTrouble::noXWayland : DisplayTrouble::noDisplay;
}

// The command-line installer by the name it is released under for this machine:
// the file a person without a desktop looks for beside this one.
#define OM_RELEASED_CLI "om_installer-cli-" OM_VERSION "-linux-" OM_RELEASE_MACHINE

#define OM_LIBRARY_HINT "install the package libx11-6 (Debian, Ubuntu) or libX11 (Fedora, RHEL)"

inline std::string messageFor (DisplayTrouble trouble)
{
    // A machine without a desktop needs the other program first; the library only matters for the window.
    if (trouble == DisplayTrouble::noDesktop)
        return std::string ("om_installer: no desktop here: use " OM_RELEASED_CLI ", released beside this file. The window needs a "
                            "graphical desktop (X11, or XWayland under Wayland)")
            + (hasX11Library() ? "" : " and the X11 client library libX11.so.6, which is not installed: " OM_LIBRARY_HINT) + "\n";

    if (trouble == DisplayTrouble::noLibrary)
        return "om_installer needs the X11 client library libX11.so.6, which is not installed: " OM_LIBRARY_HINT
               ", then start it again; without a desktop, use " OM_RELEASED_CLI ", released beside this file\n";

    if (trouble == DisplayTrouble::noXWayland)
        return "om_installer cannot open its window: this desktop session is Wayland without XWayland, and the window is an "
               "X11 program: enable XWayland for the session (see the README) and start it again, or use " OM_RELEASED_CLI
               ", released beside this file\n";

    return "om_installer needs a graphical desktop (X11, or XWayland under Wayland): DISPLAY cannot be opened; without a "
           "desktop, use " OM_RELEASED_CLI ", released beside this file\n";
}

#undef OM_LIBRARY_HINT
#undef OM_RELEASED_CLI
