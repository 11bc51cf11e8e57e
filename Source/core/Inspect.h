#pragma once

#include "core/Installer.h"

#include <sys/types.h>
#include <vector>

// What is installed, read from the files without loading any code: a bundle's
// version, how it differs from the archive the installer carries, and the other
// copies of the product in the folders plug-in hosts scan.
namespace Inspect
{
// The version a bundle says it is: the VST3 module information's "Version", the LV2
// description's doap:revision, the CLAP library's version tag. Empty when it says none.
juce::String versionOf (const juce::File& bundlePath, int format);

// One way an installed bundle differs from the archive.
struct Difference
{
    juce::File path;
    juce::String what; // "missing", "changed: 1204 bytes, expected 1300", "not in the carried bundle", ...
};

// Every file and folder of the archive against the bundle (its names, kinds, sizes,
// CRC-32 and the permissions an install gives them under the umask), and
// everything in the bundle the archive does not hold. Links are never followed.
// A failed result when the archive cannot be read.
FileOps::Result compare (const juce::File& bundlePath, const Installer::Archive& archive, mode_t umask,
                         std::vector<Difference>& differences);

// The folders hosts scan for a format, in the order they scan them: the user's own,
// the system's, and every entry of CLAP_PATH or LV2_PATH.
std::vector<juce::File> scannedFolders (int format, const juce::File& home);

struct Copy
{
    juce::File bundlePath;
    juce::String version;
};

// The product's bundles in the folders hosts scan, other than the one at bundlePath.
std::vector<Copy> otherCopies (int format, const juce::File& bundlePath, const juce::String& productName, const juce::File& home);
} // namespace Inspect
