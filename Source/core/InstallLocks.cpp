#include "core/InstallLocks.h"

#include "core/Environment.h"
#include "core/FileOps.h"
#include "core/InstallLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace InstallLocks
{
namespace
{
    // Waits for the lock on an open lock file (or folder) that stands for an install
    // folder; onWait hears of the first wait of a run, told once for all its locks.
    FileOps::Result waitForLock (int fd, const juce::File& lock, const juce::File& installFolder, FileOps::Deadline deadline,
                                 const Waiting& waiting, bool& told)
    {
        const auto error = FileOps::lockExclusively (fd, deadline, waiting.stop,
                                                     [&]
                                                     {
                                                         if (! std::exchange (told, true) && waiting.onWait)
                                                             waiting.onWait (installFolder);
                                                     });

        if (error == EWOULDBLOCK)
            return FileOps::Result::fail ("another installer is still working in " + installFolder.getFullPathName(), EBUSY, installFolder);

        if (error == ECANCELED)
            return FileOps::Result::fail ("stopped waiting for another installer working in " + installFolder.getFullPathName(), ECANCELED,
                                          installFolder);

        return error != 0 ? FileOps::failure ("cannot lock", lock, error) : FileOps::Result::ok();
    }

    // The lock folder and the folder it lies in must be this user's own, real folders:
    // in a shared state folder, another user could have put a link there.
    FileOps::Result makePrivateFolder (const juce::File& folder)
    {
        const auto parent = folder.getParentDirectory();

        if (const auto made = FileOps::makeFolders (parent); made.failed())
            return made;

        if (const auto own = FileOps::checkOwnFolder (parent); own.failed())
            return own;

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return FileOps::failure ("cannot create", folder, errno);

        return FileOps::checkOwnFolder (folder, true);
    }
} // namespace

std::vector<juce::File> foldersFor (const juce::File& home)
{
    std::vector<juce::File> folders;
    const auto add = [&folders] (const juce::File& folder)
    {
        if (folder != juce::File() && std::find (folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back (folder);
    };

    const auto systemRuntime = "/run/user/" + juce::String ((int) ::geteuid());

    for (const auto& runtime : { environmentText ("XDG_RUNTIME_DIR"), systemRuntime })
        if (runtime.startsWithChar ('/') && FileOps::checkOwnFolder (juce::File (runtime), true).wasOk())
            add (juce::File (runtime).getChildFile ("om_installer"));

    add (InstallLog::stateFolderFor (home).getChildFile ("locks"));

    if (const auto account = UserDatabase::accountOf (::geteuid());
        account && account->home[0] == '/' && isCleanText (account->home.c_str()))
        add (InstallLog::ownStateFolderIn (juce::File (juce::String::fromUTF8 (account->home.c_str()))).getChildFile ("locks"));

    return folders;
}

Waiting usualWaiting()
{
    Waiting waiting;
    waiting.lockFolders = foldersFor (homeFolder());
    return waiting;
}

juce::File fileFor (const juce::File& installFolder, const juce::File& lockFolder)
{
    return lockFolder.getChildFile (juce::String::toHexString (FileOps::realPath (installFolder).hashCode64()).paddedLeft ('0', 16)
                                    + ".lock");
}

Held::Held (std::vector<juce::File> installFolders, const Waiting& waiting)
{
    installFolders.erase (std::remove (installFolders.begin(), installFolders.end(), juce::File()), installFolders.end());

    if (installFolders.empty())
        return;

    // One lock per install folder in every lock folder that can hold one, taken in
    // the same order by every run. Only when none can is that the trouble.
    std::vector<std::pair<juce::File, juce::File>> locks; // lock file, the install folder it stands for
    FileOps::Result unusable;

    for (const auto& lockFolder : waiting.lockFolders)
    {
        if (const auto made = makePrivateFolder (lockFolder); made.failed())
        {
            unusable = unusable.failed() ? unusable : made;
            continue;
        }

        for (const auto& folder : installFolders)
            locks.emplace_back (fileFor (folder, lockFolder), folder);
    }

    std::sort (locks.begin(), locks.end(),
               [] (const auto& a, const auto& b) { return a.first.getFullPathName() < b.first.getFullPathName(); });
    locks.erase (std::unique (locks.begin(), locks.end(), [] (const auto& a, const auto& b) { return a.first == b.first; }), locks.end());

    const auto deadline = FileOps::deadlineIn (waiting.timeoutMs);
    bool told = false;
    std::set<juce::String> locked;            // the install folders with a lock held in some place
    std::set<std::pair<dev_t, ino_t>> opened; // the lock files held, by what they are

    for (const auto& [file, folder] : locks)
    {
        FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));

        // A place that cannot hold a lock file (read-only, full): the others stand in for it.
        if (! fd.isOpen())
        {
            if (unusable.wasOk())
                unusable = FileOps::failure ("cannot make a lock file in", file.getParentDirectory(), errno);

            continue;
        }

        // One file reached by two spellings (a home or state folder through a link) is
        // locked once: a second flock on it would wait for this run's own first.
        struct stat info;

        if (::fstat (fd.get(), &info) == 0 && ! opened.insert ({ info.st_dev, info.st_ino }).second)
        {
            locked.insert (folder.getFullPathName());
            continue;
        }

        descriptors.push_back (std::move (fd));

        if (result = waitForLock (descriptors.back().get(), file, folder, deadline, waiting, told); result.failed())
            break;

        locked.insert (folder.getFullPathName());
    }

    // Without a lock in any place, the run would not know of others: that place's trouble is the run's.
    if (result.wasOk() && ! waiting.lockFolders.empty())
        for (const auto& folder : installFolders)
            if (locked.count (folder.getFullPathName()) == 0)
            {
                result = unusable.withMore (" (where the installer keeps its locks)");
                break;
            }

    if (result.failed())
        descriptors.clear(); // closing a descriptor releases its lock
}

HeldFolder::HeldFolder (const juce::File& folder, const Waiting& waiting)
{
    if (result = FileOps::makeFolders (folder); result.failed())
        return;

    fd = FileDescriptor (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

    if (! fd.isOpen())
    {
        result = FileOps::failure ("cannot open", folder, errno);
        return;
    }

    bool told = false;
    result = waitForLock (fd.get(), folder, folder, FileOps::deadlineIn (waiting.timeoutMs), waiting, told);
}
} // namespace InstallLocks
