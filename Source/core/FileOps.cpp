#include "FileOps.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOps
{
bool writeAll (int fd, const void* data, size_t size)
{
    auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        bytes += written;
        size -= (size_t) written;
    }

    return true;
}

bool writeFileDurably (const juce::File& file, const void* data, size_t size, int mode)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);

    if (fd < 0)
        return false;

    const bool ok = writeAll (fd, data, size) && ::fsync (fd) == 0;
    return ::close (fd) == 0 && ok;
}

bool syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    return ok;
}

bool replaceFileAtomically (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();
    const auto temporary = folder.getChildFile ("." + target.getFileName() + ".tmp-" + juce::String (::getpid()));

    if (writeFileDurably (temporary, data, size)
        && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
    {
        syncFolder (folder);
        return true;
    }

    ::unlink (temporary.getFullPathName().toRawUTF8());
    return false;
}

namespace
{
    bool removeAt (int parentFd, const char* name)
    {
        struct stat info;

        if (::fstatat (parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT;

        if (! S_ISDIR (info.st_mode))
            return ::unlinkat (parentFd, name, 0) == 0 || errno == ENOENT;

        const int fd = ::openat (parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (fd < 0)
            return false;

        bool ok = true;

        if (auto* dir = ::fdopendir (fd))
        {
            while (auto* entry = ::readdir (dir))
            {
                const juce::String child (entry->d_name);

                if (child != "." && child != "..")
                    ok = removeAt (fd, entry->d_name) && ok;
            }

            ::closedir (dir);
        }
        else
        {
            ::close (fd);
            return false;
        }

        return (::unlinkat (parentFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
    }
} // namespace

bool removeTree (const juce::File& path) { return removeAt (AT_FDCWD, path.getFullPathName().toRawUTF8()); }

bool existsNoFollow (const juce::File& path)
{
    struct stat info;
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace FileOps
