#pragma once

#include "core/UserDatabase.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

    // Without HOME the account's home folder is taken, unchecked likewise.
    if (! isCleanText (UserDatabase::homeFolder().c_str()))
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
        if (const auto account = UserDatabase::accountOf (::getuid()))
            ::setenv ("HOME", account->home.c_str(), 1);
        else
            ::unsetenv ("HOME");
    }
}

// A folder of another user's that one of root's folder variables names.
struct OthersFolder
{
    std::string variable, path, owner;
};

// This installer installs for one user, into that user's folders. Run as root with
// another user's home, state or runtime folder (sudo keeping HOME, su keeping the
// environment), everything it made there, from the plug-in folders and its log and
// locks to the desktop's settings cache the framework writes, would belong to root
// and break that user's later updates. Asked before the framework starts, so nothing
// is written. Which variable names such a folder, first HOME; none when not root.
inline std::optional<OthersFolder> rootInAnotherUsersFolder()
{
    if (::geteuid() != 0)
        return std::nullopt;

    // Someone else's is the nearest existing folder of a place, when it is not root's.
    const auto othersPlace = [] (const char* variable, const char* place) -> std::optional<OthersFolder>
    {
        if (place == nullptr || place[0] != '/')
            return std::nullopt;

        std::string path (place);
        struct stat info;

        while (::stat (path.c_str(), &info) != 0 && path.size() > 1)
            path = path.substr (0, std::max<size_t> (1, path.find_last_of ('/')));

        if (info.st_uid == 0)
            return std::nullopt;

        return OthersFolder { variable, place, UserDatabase::nameOf (info.st_uid) };
    };

    // A home that does not exist is no one's: whyNoUsableHome says so.
    struct stat info;

    if (const auto home = UserDatabase::homeFolder(); ! home.empty() && ::stat (home.c_str(), &info) == 0 && info.st_uid != 0)
        return OthersFolder { "HOME", home, UserDatabase::nameOf (info.st_uid) };

    for (const auto* variable : { "XDG_STATE_HOME", "XDG_RUNTIME_DIR" })
        if (auto others = othersPlace (variable, std::getenv (variable)))
            return others;

    return std::nullopt;
}

// The window's line for it.
inline std::string rootInAnotherUsersFolderMessage (const OthersFolder& folder)
{
    if (folder.variable == "HOME")
        return "om_installer installs for one user: run it as the user whose home folder it is, not with sudo or as root\n";

    return "om_installer installs for one user: " + folder.variable + " (" + folder.path + ") is a folder of " + folder.owner
        + "'s: run it as " + folder.owner + ", not with sudo or as root, or unset " + folder.variable + "\n";
}

// Why there is no home folder to install in, or empty when there is one: HOME
// unset with no account to take it from, the file system's root, or a folder that
// does not exist (which is not made: a home is the system's to make). Called after
// treatAnEmptyHomeAsUnset.
inline std::string whyNoUsableHome()
{
    const char* variable = std::getenv ("HOME");
    const auto home = UserDatabase::homeFolder();
    const std::string source = variable != nullptr ? "HOME (" + home + ")"
        : ! home.empty()                           ? "the account's home folder (" + home + ")"
                                                   : std::string();
    const char* remedy = "; set HOME to a folder you own";
    struct stat info;

    if (home.empty())
        return "no home folder: HOME is not set and user " + std::to_string (::getuid()) + " has no account" + remedy;

    if (home.find_first_not_of ('/') == std::string::npos)
        return "no home folder: " + source + " is the root of the file system" + remedy;

    if (::stat (home.c_str(), &info) != 0)
        return "no home folder: " + source + " does not exist" + remedy;

    if (! S_ISDIR (info.st_mode))
        return "no home folder: " + source + " is not a folder" + remedy;

    return {};
}

// Root as a program sees it but not as the system does: fakeroot makes a program
// believe it is root, and the system still refuses it root's folders. The kernel's
// own account of the process's user ids tells.
inline bool isFakeRoot()
{
    if (::geteuid() != 0)
        return false;

    std::FILE* status = std::fopen ("/proc/self/status", "re");

    if (status == nullptr)
        return false;

    char line[256];
    unsigned long real = 0, effective = 0;
    bool read = false;

    while (! read && std::fgets (line, sizeof (line), status) != nullptr)
        read = std::sscanf (line, "Uid: %lu %lu", &real, &effective) == 2;

    std::fclose (status);
    return read && effective != 0;
}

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
        return UserDatabase::nameOf ((uid_t) std::strtoul (uid, nullptr, 10));

    return {};
}
