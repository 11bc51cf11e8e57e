#pragma once

#include <cstdlib>
#include <pwd.h>
#include <string>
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

// Root started through sudo, pkexec or doas by another user: what it installs in
// its own (root's) folders reaches no one else's hosts. The name of that user, or
// empty when the process is not root or was not started so.
inline std::string rootStartedForUser()
{
    if (::geteuid() != 0)
        return {};

    for (const auto* variable : { "SUDO_USER", "DOAS_USER" })
        if (const auto* user = std::getenv (variable); user != nullptr && user[0] != 0 && std::string (user) != "root")
            return user;

    if (const auto* uid = std::getenv ("PKEXEC_UID"); uid != nullptr && uid[0] != 0 && std::string (uid) != "0")
    {
        const auto* account = ::getpwuid ((uid_t) std::strtoul (uid, nullptr, 10));
        return account != nullptr ? account->pw_name : std::string ("user ") + uid;
    }

    return {};
}
