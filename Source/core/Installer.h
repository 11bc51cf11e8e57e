#pragma once

#include "Settings.h"

// Installing and removing the plug-in's bundles. An install never leaves a
// half-written bundle at the bundle path: the archive is checked, unpacked into a
// hidden staging folder beside the bundle, verified, and swapped in with one rename.
namespace Installer
{
struct Archive
{
    const void* data = nullptr;
    size_t size = 0;
};

using Archives = std::array<Archive, numFormats>;

// The three archives compiled into the program, in format order.
Archives embeddedArchives();

// Replaces whatever is at bundlePath with the archive's one top-level item, which
// must carry bundlePath's file name. On failure the old bundle is left as it was.
juce::Result installBundle (const juce::File& bundlePath, const Archive& archive);

// Removes the bundle without following symbolic links; succeeds when nothing was there.
juce::Result uninstallBundle (const juce::File& bundlePath);

// The INSTALL click: processes each selected format in order (installing, or
// removing in uninstall mode) and unselects it. True only when at least one format
// was selected and every processed format succeeded.
bool runPass (std::array<bool, numFormats>& selected, bool uninstallMode, const Settings::InstallFolders& installFolders,
              const juce::String& productName, const Archives& archives);
} // namespace Installer
