#pragma once

#include "core/Tables.h"

#include <array>

// Where each format installs, and the settings file that all of the maker's
// installers share to say so.
namespace Settings
{
using InstallFolders = std::array<juce::File, numFormats>;

struct Locations
{
    juce::File settingsFolder;
    InstallFolders installFolders;
    std::array<juce::String, numFormats> problems; // why a format has no install folder
    juce::String unreadable;                       // why the settings file there could not be read
};

// "Music/Ostrel Mave" under the home folder: the plain path, not the desktop's music folder.
juce::File settingsFolderFor (const juce::File& home);
juce::File settingsFileIn (const juce::File& settingsFolder);

// The hidden per-user plug-in folders ".vst3", ".clap" and ".lv2" under the home folder.
InstallFolders defaultInstallFolders (const juce::File& home);

// A folder named by the settings file, or the empty path when the value is refused:
// empty, not absolute, holding ".." components or control characters.
juce::File folderFromSetting (const juce::String& value);

// Why folderFromSetting refuses a value, for the user ("<source> names a relative
// path"); empty when it does not.
juce::String whyRefused (const juce::String& value, const juce::String& source = "the settings file");

// The settings document the installer writes, for the given folders.
juce::String settingsText (const InstallFolders& folders);

// Parses the bytes of a settings file: null when they are larger than 64 KiB, not
// UTF-8 (with or without a byte-order mark) nor UTF-16 with one, not well-formed,
// declare a DOCTYPE, or hold more markup than a settings document has; whyNot,
// when given, then says which.
std::unique_ptr<juce::XmlElement> parseSettingsText (const void* data, size_t size, juce::String* whyNot = nullptr);

// Reads the settings file (through a link): null when it is missing, is not a
// regular file, or its bytes are refused by parseSettingsText; whyNot says why.
std::unique_ptr<juce::XmlElement> readSettingsFile (const juce::File& file, juce::String* whyNot = nullptr);

// What the settings file says, or the defaults when nothing is at its path; nothing
// is written.
Locations read (const juce::File& home);

// The start-up step: reads the settings file, or writes one with the defaults
// when nothing is at its path. Creates missing install folders the file names:
// inside the home folder with any missing parents, elsewhere only where the parent is.
Locations loadOrCreate (const juce::File& home);
} // namespace Settings

// The installed bundle of a format: the install folder's child named product name
// plus extension. The empty path when there is no folder (a refused setting).
juce::File bundlePathFor (const juce::File& installFolder, const juce::String& productName, int formatIndex);

// Whether something (file, folder or link, even a dangling one) is at the format's bundle path.
bool isBundlePresent (const juce::File& bundlePath);
