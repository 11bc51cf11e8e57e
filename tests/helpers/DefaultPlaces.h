#pragma once

#include "core/InstallLocks.h"
#include "core/Layout.h"

// The window's places in a home, with the default install folders: no settings file
// is read or written, so a test's pass goes where it expects.
inline Layout::Places defaultPlaces (const juce::File& home)
{
    Layout::Places places;
    places.settings.installFolders = Settings::defaultInstallFolders (home);
    places.home = places.madeWithin = home;
    places.log = InstallLog::fileFor (home);
    places.lockFolders = InstallLocks::foldersFor (home);
    return places;
}
