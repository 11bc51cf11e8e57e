#pragma once

#include "core/Installer.h"

#include <optional>
#include <sys/types.h>
#include <vector>

// What is installed, read from the files without loading any code: a bundle's
// version, how it differs from the archive the installer carries, and the other
// copies of the product in the folders plug-in hosts scan.
namespace Inspect
{
// The version a bundle says it is: the VST3 module information's "Version", the LV2
// description's doap:revision, the CLAP library's version tag. Empty when it says none.
// Only regular files inside the bundle are read (no link, FIFO or device), and only
// as much of them as a bundle's own would hold.
juce::String versionOf (const juce::File& bundlePath, int format);

// Where a VST3 bundle's library lies when it is not where this system's hosts look
// (another Contents/<machine>-linux, as after a 32-bit ARM system changed its kernel's
// width): the words a person can act on. Empty when it is there, or for another format.
juce::String misplacedLibrary (const juce::File& bundlePath, int format);

// One way an installed bundle differs from the archive.
struct Difference
{
    juce::File path;
    juce::String what; // "missing", "changed: 1204 bytes, expected 1300", "not in the carried bundle", ...
};

struct Comparison
{
    static constexpr size_t namedAtMost = 1000;

    std::vector<Difference> named; // the first differences found, at most namedAtMost of them
    size_t count = 0;              // every difference

    bool same() const { return count == 0; }
};

// Every file and folder of the archive against the bundle (its names, kinds, sizes,
// CRC-32 and the permissions an install gives them under the umask its run had, or
// under any umask, where that is not known: the owner's own access, nothing beyond
// 0644 for a file and 0777 for a folder), and
// everything in the bundle the archive does not hold. Links are never followed, no
// file is read past the size the archive gives it, and only regular files are read.
// A failed result when the archive cannot be read.
FileOps::Result compare (const juce::File& bundlePath, const Installer::Archive& archive, std::optional<mode_t> umask,
                         Comparison& comparison);

// The folders hosts scan for a format, in the order they scan them: the user's own
// (none without a home), the system's, and every entry of CLAP_PATH or LV2_PATH.
std::vector<juce::File> scannedFolders (int format, const juce::File& home);

struct Copy
{
    juce::File bundlePath;
    juce::String version;
};

// The product's bundles in the folders hosts scan, other than the one at bundlePath.
std::vector<Copy> otherCopies (int format, const juce::File& bundlePath, const juce::String& productName, const juce::File& home);
} // namespace Inspect
