#include "Installer.h"

#include "BinaryData.h"
#include "FileOps.h"
#include "ZipArchive.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Installer
{
namespace
{
    // Hidden, and without the bundle's extension, so no plug-in host takes the
    // staging folder (or the bundle inside it, one level further down) for a bundle.
    juce::String stagingPrefix (const juce::File& bundlePath)
    {
        return "." + bundlePath.getFileNameWithoutExtension() + ".staging-" + bundlePath.getFileExtension().substring (1) + "-";
    }

    juce::File stagingFolderFor (const juce::File& bundlePath)
    {
        return bundlePath.getSiblingFile (stagingPrefix (bundlePath) + juce::String (::getpid()));
    }

    // Staging folders of an earlier run that was interrupted.
    void removeLeftovers (const juce::File& bundlePath)
    {
        const auto prefix = stagingPrefix (bundlePath);

        for (const auto& child : bundlePath.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, prefix + "*"))
            FileOps::removeTree (child);
    }

    bool makeFolder (const juce::File& folder)
    {
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory());
    }

    // Creates folder and any missing parents below root, remembering each one made.
    bool makeFolders (const juce::File& folder, const juce::File& root, juce::Array<juce::File>& made)
    {
        if (folder == root || folder.isDirectory())
            return true;

        if (! makeFolders (folder.getParentDirectory(), root, made) || ! makeFolder (folder))
            return false;

        made.add (folder);
        return true;
    }

    bool exchange (const juce::File& a, const juce::File& b)
    {
        return ::renameat2 (AT_FDCWD, a.getFullPathName().toRawUTF8(), AT_FDCWD, b.getFullPathName().toRawUTF8(), RENAME_EXCHANGE) == 0;
    }

    bool moveTo (const juce::File& from, const juce::File& to)
    {
        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    juce::Result unpackInto (const ZipArchive& zip, const juce::File& payload)
    {
        juce::Array<juce::File> folders { payload };
        EntryInflater inflater;
        InflateBuffer buffer; // one for every file of the bundle

        for (const auto& entry : zip.getEntries())
        {
            const auto target = payload.getChildFile (entry.isFolder ? entry.name.dropLastCharacters (1) : entry.name);

            // Parents first: an archive need not list every folder before its files.
            if (! makeFolders (entry.isFolder ? target : target.getParentDirectory(), payload, folders))
                return juce::Result::fail ("Cannot create a folder for " + target.getFullPathName());

            if (entry.isFolder)
                continue;

            const auto inflated = inflater.inflate (entry, buffer);

            if (inflated.failed())
                return inflated;

            if (! FileOps::writeFileDurably (target, buffer.data(), buffer.size()))
                return juce::Result::fail ("Cannot write " + target.getFullPathName());
        }

        for (const auto& folder : folders)
            if (! FileOps::syncFolder (folder))
                return juce::Result::fail ("Cannot flush " + folder.getFullPathName());

        return juce::Result::ok();
    }
} // namespace

Archives embeddedArchives()
{
    return { Archive { BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize },
             Archive { BinaryData::clap_zip, (size_t) BinaryData::clap_zipSize },
             Archive { BinaryData::lv2_zip, (size_t) BinaryData::lv2_zipSize } };
}

juce::Result installBundle (const juce::File& bundlePath, const Archive& archive)
{
    if (bundlePath == juce::File())
        return juce::Result::fail ("No install folder");

    ZipArchive zip;
    auto result = zip.open (archive.data, archive.size);

    if (result.wasOk())
        result = zip.checkLayout (bundlePath.getFileName());

    if (result.failed())
        return result;

    const auto folder = bundlePath.getParentDirectory();

    if (! folder.isDirectory())
    {
        result = folder.createDirectory();

        if (result.failed())
            return result;
    }

    removeLeftovers (bundlePath);

    const auto staging = stagingFolderFor (bundlePath);
    const auto payload = staging.getChildFile ("payload");
    const auto staged = payload.getChildFile (bundlePath.getFileName());

    if (! makeFolder (staging) || ! makeFolder (payload))
        result = juce::Result::fail ("Cannot create " + payload.getFullPathName());
    else
        result = unpackInto (zip, payload);

    if (result.wasOk())
    {
        // One rename puts the new bundle in place: the bundle path holds the old
        // bundle or the new one, never a mixture, whenever the process stops.
        const bool swapped = FileOps::existsNoFollow (bundlePath) ? exchange (staged, bundlePath) : moveTo (staged, bundlePath);

        if (! swapped)
            result = juce::Result::fail ("Cannot move the new bundle into " + folder.getFullPathName());
        else
            FileOps::syncFolder (folder);
    }

    FileOps::removeTree (staging);
    return result;
}

juce::Result uninstallBundle (const juce::File& bundlePath)
{
    if (bundlePath == juce::File())
        return juce::Result::fail ("No install folder");

    removeLeftovers (bundlePath);

    if (! FileOps::existsNoFollow (bundlePath))
        return juce::Result::ok();

    // Moved aside first, so the bundle disappears at once rather than file by file.
    const auto staging = stagingFolderFor (bundlePath);
    const auto& doomed = moveTo (bundlePath, staging) ? staging : bundlePath;

    if (! FileOps::removeTree (doomed))
        return juce::Result::fail ("Cannot remove " + bundlePath.getFullPathName());

    FileOps::syncFolder (bundlePath.getParentDirectory());
    return juce::Result::ok();
}

bool runPass (std::array<bool, numFormats>& selected, bool uninstallMode, const Settings::InstallFolders& installFolders,
              const juce::String& productName, const Archives& archives)
{
    bool anyProcessed = false, allSucceeded = true;

    for (size_t i = 0; i < (size_t) numFormats; ++i)
    {
        if (! selected[i])
            continue;

        const auto bundle = bundlePathFor (installFolders[i], productName, (int) i);
        const auto result = uninstallMode ? uninstallBundle (bundle) : installBundle (bundle, archives[i]);

        anyProcessed = true;
        allSucceeded = allSucceeded && result.wasOk();
        selected[i] = false;
    }

    return anyProcessed && allSucceeded;
}
} // namespace Installer
