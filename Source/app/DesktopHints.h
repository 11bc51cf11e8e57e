#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// What the window asks of the desktop, and what the desktop asks of X11 programs,
// beyond what the framework itself asks and reads.

// The scale an X resource database asks of X11 programs: its Xft.dpi over the 96
// dots an inch of scale 1, as KDE Plasma and the Xfce settings set it for HiDPI
// screens. Nothing where the resources do not say, or say less than 96 (the page is
// never drawn smaller than its own size); at most 4.
std::optional<double> scaleAskedBy (const std::string& resources);

// The desktop's X resources (the root window's RESOURCE_MANAGER), as xrdb set them.
std::string desktopResources();

// Drawn at the scale the desktop asks of X11 programs where the framework does not
// already scale that far: it reads only the GNOME and Ubuntu settings and the
// screen's size in millimetres.
void followDesktopScale();

// Asks tiling managers (i3, sway and their kin) to float the window at its own size,
// as they float dialogs, before it is first shown; floating desktops show it as before.
void askToFloat (juce::Component& window);

// Makes the framework read the window's size from the X server again, as a
// manager's answer to a resize would: one that refuses a resize need not answer.
void readTheGivenSize (juce::Component& window);

// Whether the desktop has made the window maximised or full-screen, or tiled it
// (sway marks a tiled X11 window maximised): its size is then the desktop's to give.
bool sizeIsTheDesktops (juce::Component& window);
