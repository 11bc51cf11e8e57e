#pragma once

#include "core/InstallLocks.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The tests' driver of the install logic (tests/TestDriver.cpp), ready for a shell command.
inline const juce::String driver = juce::File (OM_TEST_DRIVER).getFullPathName().quoted();

// The command-line program, ready for a shell command.
inline const juce::String cli = juce::File (OM_CLI_EXE).getFullPathName().quoted();

// strace at the start of a shell command, following every thread. LeakSanitizer
// cannot run under a tracer; the sanitized build runs these without it.
inline const juce::String strace = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq ";

// A fresh temporary folder, removed with everything in it at the end of the test.
struct TemporaryFolder
{
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("om_test_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder()
    {
        std::system (("chattr -R -i " + folder.getFullPathName().quoted() + " 2>/dev/null").toRawUTF8());
        folder.deleteRecursively (false);
    }

    juce::File folder;
};

// Points HOME at a fresh temporary folder for the test's lifetime.
struct TemporaryHome : TemporaryFolder
{
    TemporaryHome()
        : previous (std::getenv ("HOME"))
    {
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

    juce::String previous;
};

// Polls until the condition holds; false after the limit. Generous: the sanitized
// build on a loaded machine is many times slower than an idle one.
inline bool waitUntil (const std::function<bool()>& condition, int limitMs = 30000)
{
    for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs; ! condition();)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::Thread::sleep (50);
    }

    return true;
}

// Runs a shell command, returning its exit status and what it printed.
inline int runShell (const juce::String& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "/bin/sh", "-c", command }))
        return -1;

    const auto text = process.readAllProcessOutput();

    if (output != nullptr)
        *output = text;

    process.waitForProcessToFinish (60000);
    return (int) process.getExitCode();
}

// Every file and folder below root, as relative paths, sorted.
inline juce::StringArray listTree (const juce::File& root)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (root));

    paths.sort (false);
    return paths;
}

// The lock file a run of this user's holds while it works in an install folder:
// `flock` on it stands for another copy of the installer working there. By default
// in the first of the places this process's runs lock in.
inline juce::String lockFileOf (const juce::File& installFolder, juce::File lockFolder = {})
{
    if (lockFolder == juce::File())
        lockFolder = InstallLocks::foldersFor (juce::File::getSpecialLocation (juce::File::userHomeDirectory)).front();

    // As the installer makes it: a lock folder others may enter is not used.
    lockFolder.getParentDirectory().createDirectory();
    ::mkdir (lockFolder.getFullPathName().toRawUTF8(), 0700);
    return InstallLocks::fileFor (installFolder, lockFolder).getFullPathName();
}

// Whether another process holds the lock of this lock file now. The look takes the
// lock for a moment when it is free.
inline bool isLockHeld (const juce::String& lockFile)
{
    const int fd = ::open (lockFile.toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool held = ::flock (fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close (fd);
    return held;
}

// Holds an install folder's lock as another copy of the installer would, until
// destroyed: a lock on an open file of its own, which the installer's own opening
// of the lock file contends with as another process's would.
struct HeldLock
{
    explicit HeldLock (const juce::File& installFolder, const juce::File& lockFolder = {})
        : fd (::open (lockFileOf (installFolder, lockFolder).toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_TRUE (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0) << "the lock is held";
    }

    ~HeldLock()
    {
        if (fd >= 0)
            ::close (fd);
    }

    const int fd;
    JUCE_DECLARE_NON_COPYABLE (HeldLock)
};
