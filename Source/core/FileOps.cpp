#include "core/FileOps.h"

#include "core/FileDescriptor.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOps
{
Result Result::fail (const juce::String& message, int error, const juce::File& path)
{
    Result result;
    result.message = message;
    result.hasFailed = true;
    result.error = error;
    result.path = path;
    return result;
}

Result Result::withPlaceRenamed (const juce::String& from, const juce::String& to) const
{
    auto renamed = *this;
    renamed.message = message.replace (from, to);

    if (path.getFullPathName().startsWith (from))
        renamed.path = juce::File (to + path.getFullPathName().substring (from.length()));

    return renamed;
}

Result Result::withMore (const juce::String& more) const
{
    auto longer = *this;
    longer.message << more;
    return longer;
}

Result failure (const juce::String& what, const juce::File& path, int error)
{
    return Result::fail (what + " " + path.getFullPathName() + ": " + juce::String (std::strerror (error)), error, path);
}

namespace
{
    // Writes all of data, at offset (at the descriptor's own position when negative);
    // false, with errno set, when a write fails or writes nothing.
    bool writeFrom (int fd, const char* data, size_t size, off_t offset)
    {
        for (size_t written = 0; written < size;)
        {
            const auto n = offset < 0 ? ::write (fd, data + written, size - written)
                                      : ::pwrite (fd, data + written, size - written, offset + (off_t) written);

            if (n < 0 && errno == EINTR)
                continue;

            if (n == 0)
                errno = ENOSPC;

            if (n <= 0)
                return false;

            written += (size_t) n;
        }

        return true;
    }
} // namespace

bool writeAll (int fd, const void* data, size_t size) { return writeFrom (fd, static_cast<const char*> (data), size, -1); }

bool writeAllAt (int fd, const void* data, size_t size, off_t offset)
{
    return writeFrom (fd, static_cast<const char*> (data), size, offset);
}

bool makeFolder (const juce::File& folder)
{
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory());
}

Result writeFileDurably (const juce::File& file, const void* data, size_t size)
{
    FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));

    if (! fd.isOpen())
        return failure ("cannot create", file, errno);

    auto result = writeAll (fd.get(), data, size) ? Result::ok() : failure ("cannot write", file, errno);

    if (result.wasOk() && ::fsync (fd.get()) != 0)
        result = failure ("cannot flush", file, errno);

    if (! fd.close() && result.wasOk())
        result = failure ("cannot write", file, errno);

    return result;
}

Result syncFolder (const juce::File& folder)
{
    const FileDescriptor fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (! fd.isOpen())
        return failure ("cannot open", folder, errno);

    return ::fsync (fd.get()) == 0 ? Result::ok() : failure ("cannot flush", folder, errno);
}

Result createFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    const auto temporary = folder.getChildFile ("." + target.getFileName() + ".tmp-" + juce::String (::getpid()));
    auto result = writeFileDurably (temporary, data, size);

    if (result.wasOk())
    {
        const auto from = temporary.getFullPathName().toRawUTF8();
        const auto to = target.getFullPathName().toRawUTF8();
        auto moved = ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;

        // File systems without RENAME_NOREPLACE: a hard link fails just as well on an existing name.
        if (! moved && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            moved = ::link (from, to) == 0;

        result = moved ? syncFolder (folder) : failure ("cannot create", target, errno);
    }

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return result;
}

namespace
{
    // Removes one name below an open folder; remembers the first failure's errno.
    bool removeAt (int parentFd, const char* name, int& firstError)
    {
        auto fail = [&firstError]
        {
            if (firstError == 0)
                firstError = errno;

            return false;
        };

        struct stat info;

        if (::fstatat (parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || fail();

        if (! S_ISDIR (info.st_mode))
            return ::unlinkat (parentFd, name, 0) == 0 || errno == ENOENT || fail();

        FileDescriptor folder (::openat (parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));

        if (! folder.isOpen())
            return fail();

        auto* dir = ::fdopendir (folder.get());

        if (dir == nullptr)
            return fail();

        const int fd = folder.release(); // closedir closes it

        bool ok = true;

        while (auto* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                ok = removeAt (fd, entry->d_name, firstError) && ok;

        ::closedir (dir);
        return ((::unlinkat (parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) || fail()) && ok;
    }
} // namespace

Result removeTree (const juce::File& path)
{
    int firstError = 0;
    return removeAt (AT_FDCWD, path.getFullPathName().toRawUTF8(), firstError) ? Result::ok() : failure ("cannot remove", path, firstError);
}

bool existsNoFollow (const juce::File& path)
{
    struct stat info;
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0;
}

Result makeFolders (const juce::File& folder)
{
    if (folder.isDirectory())
        return Result::ok();

    if (const auto parent = folder.getParentDirectory(); parent != folder)
        if (const auto result = makeFolders (parent); result.failed())
            return result;

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0)
        return Result::ok();

    const auto error = errno;

    if (error != EEXIST)
        return failure ("cannot create", folder, error);

    if (folder.isDirectory())
        return Result::ok();

    if (folder.isSymbolicLink() && ! folder.exists())
        return Result::fail (folder.getFullPathName() + " links to " + folder.getNativeLinkedTarget() + ", which does not exist", ENOENT,
                             folder);

    return Result::fail (folder.getFullPathName() + " is a file, not a folder", ENOTDIR, folder);
}

Result makeFoldersWithin (const juce::File& folder, const juce::File& within)
{
    if (folder.isDirectory())
        return Result::ok();

    auto missing = folder;

    while (! existsNoFollow (missing.getParentDirectory()) && missing.getParentDirectory() != missing)
        missing = missing.getParentDirectory();

    if (missing != folder && within != juce::File() && missing != within && ! missing.isAChildOf (within))
        return Result::fail (missing.getFullPathName() + " does not exist", ENOENT, missing);

    return makeFolders (folder);
}

Result checkOwnFolder (const juce::File& folder, bool privateToo)
{
    struct stat info;

    if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return failure ("cannot use", folder, errno);

    if (S_ISLNK (info.st_mode))
        return Result::fail ("will not use " + folder.getFullPathName() + ": it is a link", ELOOP, folder);

    if (! S_ISDIR (info.st_mode))
        return Result::fail (folder.getFullPathName() + " is not a folder", ENOTDIR, folder);

    if (info.st_uid != ::geteuid())
        return Result::fail ("will not use " + folder.getFullPathName() + ": it belongs to another user", EPERM, folder);

    if (privateToo && (info.st_mode & 077) != 0)
        return Result::fail ("will not use " + folder.getFullPathName() + ": others may enter it", EPERM, folder);

    return Result::ok();
}

Deadline deadlineIn (int milliseconds) { return std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds); }

int lockExclusively (int fd, Deadline deadline, const std::atomic<bool>* stop, const std::function<void()>& onBusy)
{
    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;

        if (errno != EWOULDBLOCK)
            return errno;

        if (stop != nullptr && stop->load())
            return ECANCELED;

        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;

        if (onBusy)
            onBusy();

        juce::Thread::sleep (20);
    }

    return 0;
}

FileDescriptor openRegular (const juce::File& file, struct stat& info)
{
    FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));

    if (fd.isOpen() && (::fstat (fd.get(), &info) != 0 || ! S_ISREG (info.st_mode)))
    {
        fd.close();
        errno = EINVAL; // not a regular file
    }

    return fd;
}

Result readSmallFile (const juce::File& file, size_t atMost, std::string& bytes)
{
    struct stat info;
    const auto fd = openRegular (file, info);

    if (! fd.isOpen() && (errno == EINVAL || errno == ELOOP))
        return Result::fail ("cannot read " + file.getFullPathName() + ": not a regular file", errno, file);

    if (! fd.isOpen())
        return failure ("cannot read", file, errno);

    if ((size_t) info.st_size > atMost)
        return Result::fail ("cannot read " + file.getFullPathName() + ": larger than " + juce::String ((juce::int64) (atMost >> 10))
                             + " KiB");

    bytes.resize ((size_t) info.st_size);
    size_t got = 0;

    while (got < bytes.size())
    {
        const auto n = ::read (fd.get(), bytes.data() + got, bytes.size() - got);

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            return failure ("cannot read", file, errno);

        if (n == 0)
            break;

        got += (size_t) n;
    }

    bytes.resize (got);
    return Result::ok();
}

juce::String realPath (const juce::File& path)
{
    // The longest part of the path that exists, resolved with one call; the rest as given.
    auto existing = path;
    struct stat info;

    while (::lstat (existing.getFullPathName().toRawUTF8(), &info) != 0 && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    char resolved[PATH_MAX];

    if (::realpath (existing.getFullPathName().toRawUTF8(), resolved) == nullptr)
        return path.getFullPathName();

    const auto rest = path == existing ? juce::String() : path.getRelativePathFrom (existing);
    const auto start = juce::String::fromUTF8 (resolved);
    return rest.isEmpty() ? start : (start == "/" ? start : start + "/") + rest;
}
} // namespace FileOps
