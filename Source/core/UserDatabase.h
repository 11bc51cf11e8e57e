#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

// Users' names and home folders. The user database file is read first, as a file:
// the released command-line program has no loader, so the C library's own lookups,
// which load the name service's modules, cannot work in it (and a module of another
// C library's version may crash it). A program with a loader then asks the system,
// which also knows accounts a network directory serves.
namespace UserDatabase
{
struct Account
{
    std::string name, home;
};

// An account's line of a passwd(5) file.
struct Entry
{
    std::string name;
    unsigned long long uid;
    std::string home;
    bool cleanText; // the whole line is UTF-8 text without control characters
};

// Each account's line of a passwd(5) file in turn, until `visit` says it is done:
// read a line at a time and at most a few MiB; comments, and lines that are not
// "name:password:uid:gid:gecos:home:shell" with a uid of digits, are passed over.
void visitEntriesIn (const char* passwd, const std::function<bool (const Entry&)>& visit);

// A user id's account in a passwd(5) file: its first line with that id and a name.
std::optional<Account> accountIn (const char* passwd, uid_t uid);

// An account by its name, likewise.
std::optional<Account> accountNamedIn (const char* passwd, const std::string& name);

// A user id's account: /etc/passwd, then the system's lookup where this program can
// load it. None where neither knows the id.
std::optional<Account> accountOf (uid_t uid);

// An account by its name, likewise.
std::optional<Account> accountNamed (const std::string& name);

// The account name of a user id, or "user N" where it has none.
std::string nameOf (uid_t uid);

// This process's home folder, as the programs take it: HOME when set and not
// empty, else the account's; empty when neither is.
std::string homeFolder();
} // namespace UserDatabase
