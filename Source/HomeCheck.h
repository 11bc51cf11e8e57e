#pragma once

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// This installer installs for one user, into that user's home folder. Run as root
// with another user's home (sudo keeping HOME), everything it made there, from the
// plug-in folders to the desktop's settings cache the framework writes, would
// belong to root and break that user's later updates. Asked before the framework
// starts, so nothing is written.
inline bool isRootInAnotherUsersHome()
{
    if (::geteuid() != 0)
        return false;

    // The home folder the framework takes: HOME, else the account's.
    const char* home = std::getenv ("HOME");

    if (home == nullptr || home[0] == 0)
        if (const auto* account = ::getpwuid (::getuid()))
            home = account->pw_dir;

    struct stat info;
    return home != nullptr && ::stat (home, &info) == 0 && info.st_uid != 0;
}

inline const char* const rootInAnotherHomeMessage =
    "om_installer installs for one user: run it as the user whose home folder it is, not with sudo or as root\n";
