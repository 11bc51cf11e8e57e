#pragma once

// The bundles of tests that install: where they go, what they hold, and what the
// carried archives say they must hold.
#include "core/Installer.h"
#include "helpers/TestHelpers.h"

#include <map>
#include <string_view>

inline const auto archives = Installer::embeddedArchives();

inline juce::String digest (const void* data, size_t size)
{
    const auto hash = std::hash<std::string_view>() (std::string_view (static_cast<const char*> (data), size));
    return "file:" + juce::String ((juce::int64) size) + ":" + juce::String::toHexString ((juce::int64) hash);
}

// Whether two folders hold the same files, byte for byte (an installed bundle and
// what the build staged for its archive, say).
inline bool sameTree (const juce::File& a, const juce::File& b)
{
    return runShell ("diff -r " + a.getFullPathName().quoted() + " " + b.getFullPathName().quoted()) == 0;
}

inline juce::File bundleIn (const juce::File& folder, int format) { return bundlePathFor (folder, "Halcyra", format); }

// Everything below a path: kind, link target and file bytes, for byte-exact comparisons.
inline std::map<juce::String, juce::String> snapshot (const juce::File& path)
{
    std::map<juce::String, juce::String> result;
    std::function<void (const juce::File&, const juce::String&)> visit = [&] (const juce::File& f, const juce::String& name)
    {
        if (f.isSymbolicLink())
            result[name] = "link:" + f.getLinkedTarget().getFullPathName();
        else if (f.isDirectory())
        {
            result[name] = "folder";

            for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false))
                visit (child, name + "/" + child.getFileName());
        }
        else if (f.existsAsFile())
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            result[name] = digest (bytes.getData(), bytes.getSize());
        }
    };
    visit (path, path.getFileName());
    return result;
}

// What the archive says the bundle must hold, as the framework's own zip reader
// unpacks it.
inline std::map<juce::String, juce::String> expectedBundle (int format)
{
    juce::ZipFile zip (new juce::MemoryInputStream (archives[(size_t) format].data, archives[(size_t) format].size, false), true);
    std::map<juce::String, juce::String> result;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto name = zip.getEntry (i)->filename;

        if (name.endsWithChar ('/'))
            result[name.dropLastCharacters (1)] = "folder";
        else
        {
            const std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
            EXPECT_NE (stream, nullptr);
            juce::MemoryBlock bytes;
            stream->readIntoMemoryBlock (bytes);
            result[name] = digest (bytes.getData(), bytes.getSize());
        }
    }

    return result;
}

inline bool noStagingLeft (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".Halcyra.staging*").isEmpty();
}

// Makes an old, working install that holds one file no archive has.
inline void installOldBundle (const juce::File& folder, int format)
{
    ASSERT_TRUE (Installer::installBundle (bundleIn (folder, format), archives[(size_t) format]).wasOk());
    const auto bundle = bundleIn (folder, format);

    if (bundle.isDirectory())
        bundle.getChildFile ("user-preset.txt").replaceWithText ("mine");
}
