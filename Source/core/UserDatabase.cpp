/*
 * Looks up accounts by id or name, and finds the current user's home folder. A bounded
 * line-by-line scan hands well-formed entries to a visitor, and the lookups are visitors that stop
 * at their first match. "/etc/passwd" is asked first; the C library's lookup follows only when the
 * process was started with a loader. No state is kept between calls, so each lookup reads the file
 * again.
 */
#include "core/UserDatabase.h"

#include "core/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace UserDatabase
{
namespace
{
    constexpr long maxDatabaseBytes = 4 << 20;

    // A user id as passwd(5) writes it: decimal digits alone.
    bool isUid (const std::string& field)
    {
        // Ten digits fit the largest 32-bit id, 4294967295, and keep the later strtoull far from
        // overflow.
        return ! field.empty() && field.size() <= 10 && field.find_first_not_of ("0123456789") == std::string::npos;
    }

    // A program started without a loader (linked statically) is given no base
    // address for one, and can load no library.
    bool canLoadLibraries() { return ::getauxval (AT_BASE) != 0; }

    // The first account whose entry matches, with a name.
    std::optional<Account> firstIn (const char* passwd, const std::function<bool (const Entry&)>& matches)
    {
        std::optional<Account> found;
        visitEntriesIn (passwd,
                        [&] (const Entry& entry)
                        {
                            if (! entry.name.empty() && matches (entry))
                                found = Account { entry.name, entry.home };

                            // True ends the scan, so of two entries with the same id the earlier
                            // one wins.
                            return found.has_value();
                        });
        return found;
    }

    // What the system's own lookup found.
    std::optional<Account> accountFrom (const passwd* entry)
    {
        if (entry == nullptr || entry->pw_name == nullptr)
            return std::nullopt;

        // A std::string cannot be built from a null pointer, so a missing home becomes an empty
        // one.
        return Account { entry->pw_name, entry->pw_dir != nullptr ? entry->pw_dir : "" };
    }
} // namespace

void visitEntriesIn (const char* passwd, const std::function<bool (const Entry&)>& visit)
{
    std::FILE* file = std::fopen (passwd, "re");

    if (file == nullptr)
        return;

    char* line = nullptr;
    size_t capacity = 0;
    long read = 0;
    bool done = false;

    // The cap is tested before a line is read, so the last line may run past it.
    for (ssize_t length; ! done && read < maxDatabaseBytes && (length = ::getline (&line, &capacity, file)) > 0; read += length)
    {
        std::string fields[7];
        size_t count = 0;
        std::string text (line, (size_t) length);

        while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();

        // "ann:x:1000:1000::/home/ann:/bin/sh" gives count 7, its empty fifth field included; a
        // line with one colon fewer stops at 6 and is skipped below.
        for (size_t start = 0; count < 7; ++count)
        {
            const auto colon = text.find (':', start);
            fields[count] = text.substr (start, colon == std::string::npos ? std::string::npos : colon - start);

            if (colon == std::string::npos)
            {
                ++count;
                break;
            }

            start = colon + 1;
        }

        if (count == 7 && (fields[0].empty() || fields[0][0] != '#') && isUid (fields[2]))
            done = visit ({ fields[0], std::strtoull (fields[2].c_str(), nullptr, 10), fields[5],
                            text.find ('\0') == std::string::npos && isCleanText (text.c_str()) });
    }

    // getline allocates and regrows this buffer, and it must be freed even when no line was read.
    std::free (line);
    std::fclose (file);
}

std::optional<Account> accountIn (const char* passwd, uid_t uid)
{
    return firstIn (passwd, [uid] (const Entry& entry) { return entry.uid == uid; });
}

std::optional<Account> accountNamedIn (const char* passwd, const std::string& name)
{
    return firstIn (passwd, [&name] (const Entry& entry) { return entry.name == name; });
}

std::optional<Account> accountOf (uid_t uid)
{
    if (auto account = accountIn ("/etc/passwd", uid))
        return account;

    return canLoadLibraries() ? accountFrom (::getpwuid (uid)) : std::nullopt;
}

std::optional<Account> accountNamed (const std::string& name)
{
    if (auto account = accountNamedIn ("/etc/passwd", name))
        return account;

    return canLoadLibraries() ? accountFrom (::getpwnam (name.c_str())) : std::nullopt;
}

std::string nameOf (uid_t uid)
{
    // An id without an account still gets a label: 1234 gives "user 1234".
    const auto account = accountOf (uid);
    return account ? account->name : "user " + std::to_string (uid);
}

std::string homeFolder()
{
    // An empty HOME counts as unset; the real user id's account then decides, and without one the
    // result is empty.
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] != 0)
        return home;

    const auto account = accountOf (::getuid());
    return account ? account->home : std::string();
}
} // namespace UserDatabase
