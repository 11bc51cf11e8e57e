#pragma once

#include <unistd.h>
#include <utility>

// An open file descriptor, closed when it goes. close() is for where the close's
// own failure matters (a write not yet on disk); release() hands it to an owner
// that closes it (fdopendir).
class FileDescriptor
{
public:
    FileDescriptor() = default;
    explicit FileDescriptor (int descriptorToOwn) noexcept
        : fd (descriptorToOwn)
    {
    }

    FileDescriptor (FileDescriptor&& other) noexcept
        : fd (other.release())
    {
    }

    FileDescriptor& operator= (FileDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            close();
            fd = other.release();
        }

        return *this;
    }

    ~FileDescriptor() { close(); }

    int get() const noexcept { return fd; }
    bool isOpen() const noexcept { return fd >= 0; }

    // Closes it now: false, with errno set, when the system reports a failure.
    bool close() noexcept { return fd < 0 || ::close (release()) == 0; }

    int release() noexcept { return std::exchange (fd, -1); }

private:
    int fd = -1;

    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;
};
