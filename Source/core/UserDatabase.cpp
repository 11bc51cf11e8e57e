#include "core/UserDatabase.h"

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
    bool isUid (const std::string& field, uid_t uid)
    {
        if (field.empty() || field.size() > 10 || field.find_first_not_of ("0123456789") != std::string::npos)
            return false;

        return std::strtoull (field.c_str(), nullptr, 10) == (unsigned long long) uid;
    }

    // A program started without a loader (linked statically) is given no base
    // address for one, and can load no library.
    bool canLoadLibraries() { return ::getauxval (AT_BASE) != 0; }

    // The first account in a passwd(5) file whose fields (name, password, uid...) match.
    template <typename Matches>
    std::optional<Account> findIn (const char* passwd, Matches matches)
    {
        std::FILE* file = std::fopen (passwd, "re");

        if (file == nullptr)
            return std::nullopt;

        std::optional<Account> found;
        char* line = nullptr;
        size_t capacity = 0;
        long read = 0;

        for (ssize_t length; ! found && read < maxDatabaseBytes && (length = ::getline (&line, &capacity, file)) > 0; read += length)
        {
            std::string fields[7];
            size_t count = 0;
            std::string text (line, (size_t) length);

            if (! text.empty() && text.back() == '\n')
                text.pop_back();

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

            if (count == 7 && ! fields[0].empty() && fields[0][0] != '#' && matches (fields))
                found = Account { fields[0], fields[5] };
        }

        std::free (line);
        std::fclose (file);
        return found;
    }

    // What the system's own lookup found.
    std::optional<Account> accountFrom (const passwd* entry)
    {
        if (entry == nullptr || entry->pw_name == nullptr)
            return std::nullopt;

        return Account { entry->pw_name, entry->pw_dir != nullptr ? entry->pw_dir : "" };
    }
} // namespace

std::optional<Account> accountIn (const char* passwd, uid_t uid)
{
    return findIn (passwd, [uid] (const std::string* fields) { return isUid (fields[2], uid); });
}

std::optional<Account> accountNamedIn (const char* passwd, const std::string& name)
{
    return findIn (passwd, [&name] (const std::string* fields) { return fields[0] == name; });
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
    const auto account = accountOf (uid);
    return account ? account->name : "user " + std::to_string (uid);
}

std::string homeFolder()
{
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] != 0)
        return home;

    const auto account = accountOf (::getuid());
    return account ? account->home : std::string();
}
} // namespace UserDatabase
