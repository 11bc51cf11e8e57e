#include "core/Inspect.h"

#include "core/Environment.h"
#include "core/FileDescriptor.h"

#include "core/Vst3Machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Inspect
{
namespace
{
    // The CLAP library's tag: this text, the version, then a zero byte.
    const char versionTag[] = "halcyra-version=";

    juce::String vst3Version (const juce::File& bundle)
    {
        const auto info = juce::JSON::parse (bundle.getChildFile ("Contents/Resources/moduleinfo.json").loadFileAsString());
        return info["Version"].toString();
    }

    juce::String lv2Version (const juce::File& bundle)
    {
        for (const auto& description : bundle.findChildFiles (juce::File::findFiles, false, "*.ttl"))
        {
            const auto text = description.loadFileAsString();
            const auto at = text.indexOf ("doap:revision");

            if (at >= 0)
                return text.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        }

        return {};
    }

    juce::String clapVersion (const juce::File& library)
    {
        juce::MemoryMappedFile mapped (library, juce::MemoryMappedFile::readOnly);
        const auto* bytes = static_cast<const char*> (mapped.getData());

        if (bytes == nullptr)
            return {};

        const auto size = mapped.getSize();
        const auto tagLength = sizeof (versionTag) - 1;

        for (const char* at = bytes;
             (at = static_cast<const char*> (::memmem (at, size - (size_t) (at - bytes), versionTag, tagLength))) != nullptr; ++at)
        {
            const auto* version = at + tagLength;
            const auto* end = static_cast<const char*> (std::memchr (version, 0, size - (size_t) (version - bytes)));

            if (end != nullptr && end > version && end - version < 32)
                return juce::String::fromUTF8 (version, (int) (end - version));
        }

        return {};
    }

    FileOps::Result crcOf (const juce::File& file, uint32_t& crc)
    {
        const FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));

        if (! fd.isOpen())
            return FileOps::failure ("cannot read", file, errno);

        std::vector<uint8_t> buffer (1 << 20);
        crc = 0;
        ssize_t got;

        while ((got = ::read (fd.get(), buffer.data(), buffer.size())) > 0)
            crc = libdeflate_crc32 (crc, buffer.data(), (size_t) got);

        return got < 0 ? FileOps::failure ("cannot read", file, errno) : FileOps::Result::ok();
    }

    juce::String octal (mode_t mode)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%04o", (unsigned) (mode & 07777));
        return text;
    }
} // namespace

juce::String versionOf (const juce::File& bundlePath, int format)
{
    switch (format)
    {
        case 0: return vst3Version (bundlePath);
        case 1: return clapVersion (bundlePath);
        default: return lv2Version (bundlePath);
    }
}

FileOps::Result compare (const juce::File& bundlePath, const Installer::Archive& archive, mode_t umask,
                         std::vector<Difference>& differences)
{
    ZipArchive zip;

    if (const auto opened = FileOps::Result (zip.open (archive.data, archive.size)); opened.failed())
        return opened;

    Vst3Machine::placeForHere (zip, bundlePath.getFileName());
    const auto folder = bundlePath.getParentDirectory();
    std::set<juce::String> carried; // the full paths the archive holds

    for (const auto& entry : zip.getEntries())
    {
        const auto path = folder.getChildFile (entry.name);
        carried.insert (path.getFullPathName());
        struct stat info;

        if (::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        {
            differences.push_back ({ path, "missing" });
            continue;
        }

        if (S_ISLNK (info.st_mode))
        {
            differences.push_back ({ path, "changed: a link, not a " + juce::String (entry.isFolder ? "folder" : "file") });
            continue;
        }

        if (entry.isFolder != S_ISDIR (info.st_mode) || (! entry.isFolder && ! S_ISREG (info.st_mode)))
        {
            differences.push_back ({ path, "changed: not a " + juce::String (entry.isFolder ? "folder" : "file") });
            continue;
        }

        const mode_t expectedMode = (entry.isFolder ? 0777 : 0644) & ~umask;

        if ((info.st_mode & 07777) != expectedMode)
            differences.push_back ({ path, "permissions " + octal (info.st_mode) + ", expected " + octal (expectedMode) });

        if (entry.isFolder)
            continue;

        if ((juce::uint64) info.st_size != entry.size)
        {
            differences.push_back (
                { path, "changed: " + juce::String ((juce::int64) info.st_size) + " bytes, expected " + juce::String (entry.size) });
            continue;
        }

        uint32_t crc = 0;

        if (const auto read = crcOf (path, crc); read.failed())
            differences.push_back ({ path, read.getErrorMessage() });
        else if (crc != entry.crc32)
            differences.push_back ({ path,
                                     "changed: other bytes (CRC-32 " + juce::String::toHexString ((juce::int64) crc).paddedLeft ('0', 8)
                                         + ", expected " + juce::String::toHexString ((juce::int64) entry.crc32).paddedLeft ('0', 8)
                                         + ")" });
    }

    // What the bundle holds beyond the archive; nothing below a link or a file.
    struct stat info;

    if (::lstat (bundlePath.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        for (const auto& entry :
             juce::RangedDirectoryIterator (bundlePath, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            if (carried.find (entry.getFile().getFullPathName()) == carried.end())
                differences.push_back ({ entry.getFile(), "not in the carried bundle" });

    return FileOps::Result::ok();
}

std::vector<juce::File> scannedFolders (int format, const juce::File& home)
{
    static const char* const fixed[numFormats][3] = { { "~/.vst3", "/usr/lib/vst3", "/usr/local/lib/vst3" },
                                                      { "~/.clap", "/usr/lib/clap", nullptr },
                                                      { "~/.lv2", "/usr/lib/lv2", "/usr/local/lib/lv2" } };
    static const char* const pathVariables[numFormats] = { nullptr, "CLAP_PATH", "LV2_PATH" };
    std::vector<juce::File> folders;

    const auto add = [&folders] (const juce::File& folder)
    {
        if (std::find (folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back (folder);
    };

    for (const auto* folder : fixed[format])
        if (folder != nullptr)
            add (juce::String (folder).startsWith ("~/") ? home.getChildFile (juce::String (folder).substring (2)) : juce::File (folder));

    if (const auto* variable = pathVariables[format])
        for (const auto& entry : juce::StringArray::fromTokens (environmentText (variable), ":", ""))
            if (entry.startsWithChar ('/'))
                add (juce::File (entry));

    return folders;
}

std::vector<Copy> otherCopies (int format, const juce::File& bundlePath, const juce::String& productName, const juce::File& home)
{
    std::vector<Copy> copies;
    const auto ours = FileOps::realPath (bundlePath);

    for (const auto& folder : scannedFolders (format, home))
    {
        const auto copy = bundlePathFor (folder, productName, format);

        if (isBundlePresent (copy) && FileOps::realPath (copy) != ours)
            copies.push_back ({ copy, versionOf (copy, format) });
    }

    return copies;
}
} // namespace Inspect
