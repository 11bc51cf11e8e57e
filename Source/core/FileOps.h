#pragma once

#include <juce_core/juce_core.h>

// Small POSIX file operations whose every step is checked, for the places where a
// silent short write or a lost rename would lose the user's data.
namespace FileOps
{
// Writes all bytes to an open descriptor; false on any short or failed write.
bool writeAll (int fd, const void* data, size_t size);

// Creates (or truncates) a file with the given mode less the umask, writes the
// bytes and flushes them to disk. Leaves a partial file behind on failure.
bool writeFileDurably (const juce::File& file, const void* data, size_t size, int mode = 0644);

// Flushes a folder's entries (new names, renames) to disk.
bool syncFolder (const juce::File& folder);

// Writes through a temporary file in the same folder and renames it over the
// target, so the target is either the old file or the complete new one.
bool replaceFileAtomically (const juce::File& target, const void* data, size_t size);

// Removes whatever is at the path without following symbolic links; true when
// nothing is left there (also when nothing was).
bool removeTree (const juce::File& path);

// Whether anything is at the path, a dangling symbolic link included.
bool existsNoFollow (const juce::File& path);
} // namespace FileOps
