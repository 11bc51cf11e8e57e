#pragma once

#include "core/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The variables every path the programs write is built from. The framework reads
// their bytes without a check (a name that is not UTF-8 walks past the end of its
// string), and a control character makes names no later run can read back: the
// first of them that is set to anything else, or null.
inline const char* unusableFolderVariable()
{
    for (const auto* variable : { "HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
        if (const char* value = std::getenv (variable); value != nullptr && ! isCleanText (value))
            return variable;

    // Without HOME the framework takes the account's home folder, unchecked likewise.
    if (const char* home = std::getenv ("HOME"); home == nullptr || home[0] == 0)
        if (const auto* account = ::getpwuid (::getuid()); account != nullptr && account->pw_dir != nullptr)
            if (! isCleanText (account->pw_dir))
                return "HOME";

    return nullptr;
}

// The one line a program refusing such a variable says.
inline std::string unusableFolderVariableMessage (const char* program, const char* variable)
{
    return std::string (program) + ": " + variable
        + " is not UTF-8 text without control characters, as every folder this installer writes in must be named: set " + variable
        + " to such a folder of yours (a link with a plain name to the folder will do)\n";
}

// An empty HOME is no home: the framework would put every path of the user's at the
// root of the file system. Taken as unset, that is as the account's home folder.
// Called first thing, before anything asks where the home folder is.
inline void treatAnEmptyHomeAsUnset()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == 0)
    {
        if (const auto* account = ::getpwuid (::getuid()); account != nullptr && account->pw_dir != nullptr)
            ::setenv ("HOME", account->pw_dir, 1);
        else
            ::unsetenv ("HOME");
    }
}

// This installer installs for one user, into that user's folders. Run as root with
// another user's home, state or runtime folder (sudo keeping HOME, su keeping the
// environment), everything it made there, from the plug-in folders and its log and
// locks to the desktop's settings cache the framework writes, would belong to root
// and break that user's later updates. Asked before the framework starts, so nothing
// is written.
inline bool isRootInAnotherUsersHome()
{
    if (::geteuid() != 0)
        return false;

    // The home folder the framework takes: HOME, else the account's.
    const char* home = std::getenv ("HOME");

    if (home == nullptr || home[0] == 0)
        if (const auto* account = ::getpwuid (::getuid()))
            home = account->pw_dir;

    // Someone else's is the nearest existing folder of a place, when it is not root's.
    const auto othersPlace = [] (const char* place)
    {
        if (place == nullptr || place[0] != '/')
            return false;

        std::string path (place);
        struct stat info;

        while (::stat (path.c_str(), &info) != 0 && path.size() > 1)
            path = path.substr (0, std::max<size_t> (1, path.find_last_of ('/')));

        return info.st_uid != 0;
    };

    struct stat info;
    return (home != nullptr && ::stat (home, &info) == 0 && info.st_uid != 0) || othersPlace (std::getenv ("XDG_STATE_HOME"))
        || othersPlace (std::getenv ("XDG_RUNTIME_DIR"));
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
