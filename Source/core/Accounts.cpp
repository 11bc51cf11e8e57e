#include "core/Accounts.h"

#include "core/FileOps.h"
#include "core/UserDatabase.h"
#include "core/Utf8.h"

#include <sys/stat.h>

namespace Accounts
{
juce::String nameOf (uid_t uid)
{
    const auto name = UserDatabase::nameOf (uid);
    return isCleanText (name.c_str()) ? juce::String::fromUTF8 (name.c_str()) : "user " + juce::String ((juce::int64) uid);
}

namespace
{
    // The same folder whatever links lead to it.
    juce::File real (const juce::File& folder) { return juce::File (FileOps::realPath (folder)); }

    bool isWithin (const juce::File& path, const juce::File& folder) { return path == folder || path.isAChildOf (folder); }
} // namespace

std::vector<Home> peoplesHomes (const juce::File& passwd)
{
    std::vector<Home> homes;

    UserDatabase::visitEntriesIn (passwd.getFullPathName().toRawUTF8(),
                                  [&homes] (const UserDatabase::Entry& entry)
                                  {
                                      const auto folder = juce::String::fromUTF8 (entry.home.c_str());

                                      if (entry.cleanText && (entry.uid == 0 || (entry.uid >= 1000 && entry.uid != 65534))
                                          && folder.startsWithChar ('/') && folder.removeCharacters ("/").isNotEmpty())
                                          homes.push_back ({ juce::String::fromUTF8 (entry.name.c_str()), juce::File (folder) });

                                      return false;
                                  });

    return homes;
}

juce::String whyNotSystemWide (const juce::String& option, const juce::File& folder, const std::vector<Home>& homes)
{
    const auto path = real (folder);

    for (const auto& home : homes)
        if (isWithin (path, real (home.folder)))
        {
            // Root's own home is refused for the first reason alone.
            const bool others = home.user != "root";
            return option + " " + folder.getFullPathName() + " lies in " + home.user + "'s home folder (" + home.folder.getFullPathName()
                + "): no other account's hosts look there"
                + (others ? ", and root's files there would stop " + home.user + "'s own installs" : juce::String())
                + ": give a folder outside every home folder" + (others ? ", or run it as " + home.user + " without --system" : "");
        }

    // Every folder on the way that exists must be root's, as every system-wide folder is.
    for (auto step = path;; step = step.getParentDirectory())
    {
        struct stat info;

        if (::lstat (step.getFullPathName().toRawUTF8(), &info) == 0 && info.st_uid != 0)
        {
            const auto owner = nameOf (info.st_uid);
            return option + " " + folder.getFullPathName() + ": " + step.getFullPathName() + " belongs to " + owner
                + ", not root, and root's files there would stop " + owner + "'s own installs: give a folder of root's, or run it as "
                + owner + " without --system";
        }

        if (step.getParentDirectory() == step)
            return {};
    }
}

juce::String whyNotAStagingRoot (const juce::File& root, const std::vector<Home>& homes)
{
    const auto path = real (root);
    const auto remedy = ": give a folder of its own to stage the files in (such as ~/pkg), and package what it holds";

    if (path.getParentDirectory() == path)
        return "--root " + root.getFullPathName() + " is the file system itself, not a staging folder" + remedy;

    for (const auto& home : homes)
    {
        const auto homePath = real (home.folder);

        if (path == homePath)
            return "--root " + root.getFullPathName() + " is " + home.user + "'s home folder, not a staging folder" + remedy;

        if (homePath.isAChildOf (path))
            return "--root " + root.getFullPathName() + " holds " + home.user + "'s home folder (" + home.folder.getFullPathName()
                + "), not a staging folder" + remedy;
    }

    return {};
}
} // namespace Accounts
