/*
 * Turns a choice of layout into concrete folders. placesFor takes the base folders from the
 * prefix, the system-wide list or the settings file, along with the log and locks, then lays the
 * folders given for single formats over them, and last moves each folder under the staging root,
 * so given folders are moved as well.
 */
#include "core/Layout.h"

#include "core/InstallLocks.h"
#include "core/InstallLog.h"

namespace Layout
{
Settings::InstallFolders systemInstallFolders()
{
    return { juce::File ("/usr/local/lib/vst3"), juce::File ("/usr/lib/clap"), juce::File ("/usr/local/lib/lv2") };
}

Settings::InstallFolders prefixFolders (const juce::File& prefix)
{
    const auto lib = prefix.getChildFile ("lib");
    return { lib.getChildFile ("vst3"), lib.getChildFile ("clap"), lib.getChildFile ("lv2") };
}

juce::File underRoot (const juce::File& root, const juce::File& path)
{
    // The path's full name starts with "/", so the two are simply joined: /tmp/pkg and
    // /usr/lib/clap give /tmp/pkg/usr/lib/clap. getChildFile would not do, as it returns an
    // absolute path unchanged.
    return root == juce::File() ? path : juce::File (root.getFullPathName() + path.getFullPathName());
}

Places placesFor (const Choice& choice, const juce::File& home)
{
    Places places;
    const bool underARoot = choice.root != juce::File(), prefixed = choice.prefix != juce::File();

    if (choice.system || prefixed || underARoot)
    {
        // A prefix wins over the system-wide folders when both are chosen; the system choice then
        // still decides the log and locks below.
        places.settings.installFolders = prefixed ? prefixFolders (choice.prefix) : systemInstallFolders();

        // Root's own places, outside every home folder.
        if (choice.system && ! underARoot)
        {
            places.log = juce::File ("/var/log/om_installer/install.log");
            places.lockFolders = { juce::File ("/run/om_installer") };
        }
        else
        {
            places.lockedItself = underARoot ? choice.root : choice.prefix;
        }
    }
    else
    {
        places.home = home;
        places.settings = choice.readOnly ? Settings::read (home) : Settings::loadOrCreate (home);
        places.log = InstallLog::fileFor (home);
        places.lockFolders = InstallLocks::foldersFor (home);
    }

    // A missing folder elsewhere may be a disk's mount point: nothing is made in its place.
    places.madeWithin = underARoot ? choice.root : prefixed ? choice.prefix : choice.system ? juce::File ("/usr") : home;

    for (size_t format = 0; format < (size_t) numFormats; ++format)
    {
        if (const auto& given = choice.folders[format])
        {
            // Both entries are overwritten, so a given folder also displaces any problem the
            // settings file had with that format.
            places.settings.installFolders[format] = Settings::folderFromSetting (*given);
            places.settings.problems[format] = Settings::whyRefused (*given, "the folder given for " + format_names[(int) format]);
        }

        auto& folder = places.settings.installFolders[format];

        // An empty path means the format has no folder and has to stay empty: joined to the root
        // it would name the root itself.
        if (folder != juce::File())
            folder = underRoot (choice.root, folder);
    }

    return places;
}
} // namespace Layout
