#pragma once

#include "core/FileDescriptor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <sys/stat.h>

// Small POSIX file operations whose every step is checked, for the places where a
// silent short write or a lost rename would lose the user's data. A failure's
// message names the path and the system's reason, and keeps both, so the window
// can say what went wrong in plain words.
namespace FileOps
{
// What an operation came to, as juce::Result says it, and for a failure also the
// system's error number (0 where the program itself refused) and the path it concerns.
class Result
{
public:
    Result() = default;

    // A framework's or reader's result: no error number, no path.
    Result (const juce::Result& result) // NOLINT: converts implicitly, as one kind of result to another
        : message (result.getErrorMessage())
        , hasFailed (result.failed())
    {
    }

    static Result ok() noexcept { return {}; }
    static Result fail (const juce::String& message, int error = 0, const juce::File& path = {});

    bool wasOk() const noexcept { return ! hasFailed; }
    bool failed() const noexcept { return hasFailed; }
    const juce::String& getErrorMessage() const noexcept { return message; }
    int getError() const noexcept { return error; }
    const juce::File& getPath() const noexcept { return path; }

    // The same failure with a place given another name in its message and path (a
    // staging folder named as the user knows the bundle), or with more said after it.
    Result withPlaceRenamed (const juce::String& from, const juce::String& to) const;
    Result withMore (const juce::String& more) const;

private:
    juce::String message;
    bool hasFailed = false;
    int error = 0;
    juce::File path;
};

// A failed result: "<what> <path>: <the system's text for errno>".
Result failure (const juce::String& what, const juce::File& path, int error);

// Writes all bytes to an open descriptor; false (with errno set) on any short or failed write.
bool writeAll (int fd, const void* data, size_t size);

// The same at a place in the file, leaving the descriptor's position alone (so
// several threads may write one file).
bool writeAllAt (int fd, const void* data, size_t size, off_t offset);

// Creates (or truncates) a file, writes the bytes and flushes them to disk.
Result writeFileDurably (const juce::File& file, const void* data, size_t size);

// Flushes a folder's entries (new names, renames) to disk.
Result syncFolder (const juce::File& folder);

// Writes through a temporary file in the same folder and then gives it the
// target's name, unless something (a link included) has appeared there meanwhile:
// an existing file is never replaced.
Result createFileAtomically (const juce::File& target, const void* data, size_t size);

// Removes whatever is at the path without following symbolic links; succeeds when
// nothing is left there (also when nothing was).
Result removeTree (const juce::File& path);

// Whether anything is at the path, a dangling symbolic link included.
bool existsNoFollow (const juce::File& path);

// Creates one folder, with mode 0777 less the umask; true when a folder is there
// afterwards (false with errno set otherwise).
bool makeFolder (const juce::File& folder);

// Creates the folder and any missing parents, with mode 0777 less the umask.
// A file where a folder should be fails, saying so.
Result makeFolders (const juce::File& folder);

// makeFolders, but missing parents are made only inside `within` (none: anywhere):
// elsewhere a missing folder is most likely the mount point of a disk that is not
// mounted, and folders made in its place would put files on the system disk, out of
// sight once the disk is back. Fails with ENOENT naming the first missing folder.
Result makeFoldersWithin (const juce::File& folder, const juce::File& within);

// When a wait ends: a moment of the monotonic clock in 64 bits, which never wraps
// (the framework's 32-bit millisecond counter wraps after 49.7 days of uptime).
using Deadline = std::chrono::steady_clock::time_point;
Deadline deadlineIn (int milliseconds);

// Fails unless the path is a real folder (not a link) of this user's, and, when
// privateToo, one no one else may enter: a place of the installer's own in a
// folder others may write in (a shared state folder) could be theirs, or lead
// anywhere.
Result checkOwnFolder (const juce::File& folder, bool privateToo = false);

// Waits for an exclusive advisory lock (flock) on an open file or folder until the
// deadline or until stop becomes true, calling onBusy each
// time it finds the lock held. 0 when taken, else why not: EWOULDBLOCK when time ran
// out, ECANCELED when stopped, or the system's error.
int lockExclusively (int fd, Deadline deadline, const std::atomic<bool>* stop = nullptr, const std::function<void()>& onBusy = {});

// A regular file opened for reading, never a link at its own name, a FIFO or a
// device (which could hang a read); not open (errno set) when it is not one.
FileDescriptor openRegular (const juce::File& file, struct stat& info);

// A regular file's bytes (opened as openRegular opens it), when it holds at most atMost.
Result readSmallFile (const juce::File& file, size_t atMost, std::string& bytes);

// The path with its links resolved as far as it exists; the rest as given.
juce::String realPath (const juce::File& path);
} // namespace FileOps
