#include "InstallLocks.h"

#include "FileOps.h"
#include "InstallLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstallLocks
{
namespace
{
    // A folder of this user's that no one else may enter.
    bool isPrivateFolder (const char* path)
    {
        struct stat info;
        return ::lstat (path, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    }

    FileOps::Result makePrivateFolder (const juce::File& folder)
    {
        if (const auto made = FileOps::makeFolders (folder.getParentDirectory()); made.failed())
            return made;

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return FileOps::failure ("cannot create", folder, errno);

        return FileOps::Result::ok();
    }
} // namespace

juce::File folderFor (const juce::File& home)
{
    if (const auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/' && isPrivateFolder (runtime))
        return juce::File (juce::String::fromUTF8 (runtime)).getChildFile ("om_installer");

    return InstallLog::fileFor (home).getParentDirectory().getChildFile ("locks");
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

    if (result = makePrivateFolder (waiting.lockFolder); result.failed())
        return;

    // One lock per file, taken in the same order by every run.
    std::vector<std::pair<juce::File, juce::File>> locks; // lock file, the install folder it stands for

    for (const auto& folder : installFolders)
        locks.emplace_back (fileFor (folder, waiting.lockFolder), folder);

    std::sort (locks.begin(), locks.end(),
               [] (const auto& a, const auto& b) { return a.first.getFullPathName() < b.first.getFullPathName(); });
    locks.erase (std::unique (locks.begin(), locks.end(), [] (const auto& a, const auto& b) { return a.first == b.first; }), locks.end());

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waiting.timeoutMs;
    bool told = false;

    for (const auto& [file, folder] : locks)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (fd < 0)
        {
            result = FileOps::failure ("cannot make a lock file in", waiting.lockFolder, errno);
            break;
        }

        descriptors.push_back (fd);
        const auto error = FileOps::lockExclusively (fd, deadline, waiting.stop,
                                                     [&, installFolder = folder]
                                                     {
                                                         if (! std::exchange (told, true) && waiting.onWait)
                                                             waiting.onWait (installFolder);
                                                     });

        if (error == EWOULDBLOCK)
            result = FileOps::Result::fail ("another installer is still working in " + folder.getFullPathName(), EBUSY, folder);
        else if (error == ECANCELED)
            result =
                FileOps::Result::fail ("stopped waiting for another installer working in " + folder.getFullPathName(), ECANCELED, folder);
        else if (error != 0)
            result = FileOps::failure ("cannot lock", file, error);

        if (result.failed())
            break;
    }

    if (result.failed())
    {
        for (const auto fd : descriptors)
            ::close (fd);

        descriptors.clear();
    }
}

Held::~Held()
{
    for (const auto fd : descriptors)
        ::close (fd); // releases the lock
}
} // namespace InstallLocks
