/*
 * Answers questions about installed bundles from file metadata and bytes alone, keeping nothing
 * between calls. compare works in two passes: it checks each archive entry against the disk while
 * noting its path in a set, then walks the bundle and reports what the set lacks. versionOf hands
 * over to one reader per format, and these readers turn an unreadable or oversized file into empty
 * text rather than an error. otherCopies builds on the rest: scannedFolders gives the places, and
 * versionOf describes each bundle found there.
 */
#include "core/Inspect.h"

#include "core/Environment.h"
#include "core/FileDescriptor.h"
#include "core/Layout.h"
#include "core/Vst3Machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Inspect
{
namespace
{
    // The CLAP library's tag: this text, the version, then a zero byte.
    const char versionTag[] = OM_CLAP_VERSION_TAG;

    // Larger than any file of a bundle of ours: what is larger is read no further.
    constexpr size_t textAtMost = 1 << 20;
    constexpr size_t libraryAtMost = 256 << 20;

    // Whether every folder from the bundle down to the path's own is a real folder,
    // so that reaching the path leaves the bundle through no link.
    bool insideBundle (const juce::File& bundle, const juce::File& path)
    {
        // Walks upward and ends at the bundle's parent, so the bundle folder itself is tested but
        // the place it is installed in may be a link. For the bundle's own path the loop has no
        // steps and the answer is true.
        for (auto folder = path.getParentDirectory(); folder != bundle.getParentDirectory(); folder = folder.getParentDirectory())
        {
            struct stat info;

            // The isAChildOf test also ends the walk for a path elsewhere: the root's parent is
            // the root again, so the loop would otherwise never finish.
            if (! folder.isAChildOf (bundle.getParentDirectory()) || ::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0
                || ! S_ISDIR (info.st_mode))
                return false;
        }

        return true;
    }

    // A small text file of the bundle; empty when it is not one.
    juce::String textIn (const juce::File& bundle, const juce::File& file)
    {
        struct stat info;
        const auto fd = insideBundle (bundle, file) ? FileOps::openRegular (file, info) : FileDescriptor();

        // info is filled in only when openRegular ran, so isOpen has to be tested before the size
        // is looked at.
        if (! fd.isOpen() || (size_t) info.st_size > textAtMost)
            return {};

        std::vector<char> bytes ((size_t) info.st_size);
        const auto got = ::read (fd.get(), bytes.data(), bytes.size());
        return got > 0 ? juce::String::fromUTF8 (bytes.data(), (int) got) : juce::String();
    }

    juce::String vst3Version (const juce::File& bundle)
    {
        const auto info = juce::JSON::parse (textIn (bundle, bundle.getChildFile ("Contents/Resources/moduleinfo.json")));
        return info["Version"].toString();
    }

    // The first description that mentions doap:revision decides, in whatever order the folder
    // lists them. A text holding doap:revision "1.2.3" gives 1.2.3; with no quote after the word
    // the result is empty.
    juce::String lv2Version (const juce::File& bundle)
    {
        // A bundle holds a few descriptions; a folder full of them is not read to the end.
        constexpr int descriptionsAtMost = 64;
        int seen = 0;

        for (const auto& entry :
             juce::RangedDirectoryIterator (bundle, false, "*.ttl", juce::File::findFiles, juce::File::FollowSymlinks::no))
        {
            if (++seen > descriptionsAtMost)
                break;

            const auto text = textIn (bundle, entry.getFile());
            const auto at = text.indexOf ("doap:revision");

            if (at >= 0)
                return text.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        }

        return {};
    }

    // The path is the library file itself, so there is no folder inside a bundle to check first.
    // It is mapped rather than read, as a library may be far larger than the tag looked for.
    juce::String clapVersion (const juce::File& library)
    {
        struct stat info;
        const auto fd = FileOps::openRegular (library, info);

        if (! fd.isOpen() || info.st_size <= 0 || (size_t) info.st_size > libraryAtMost)
            return {};

        const auto size = (size_t) info.st_size;
        auto* mapped = ::mmap (nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);

        if (mapped == MAP_FAILED)
            return {};

        const auto* bytes = static_cast<const char*> (mapped);
        // Leaves out the array's closing zero: in the library the version follows the tag
        // directly.
        const auto tagLength = sizeof (versionTag) - 1;
        juce::String version;

        // A match without a usable version is stepped over by one byte and the search goes on, as
        // the tag's text may occur elsewhere in the library.
        for (const char* at = bytes;
             (at = static_cast<const char*> (::memmem (at, size - (size_t) (at - bytes), versionTag, tagLength))) != nullptr; ++at)
        {
            const auto* text = at + tagLength;
            const auto* end = static_cast<const char*> (std::memchr (text, 0, size - (size_t) (text - bytes)));

            // Takes a version of 1 to 31 bytes that ends in a zero byte inside the mapping; memchr
            // is given just the bytes left, so it can't run past the end.
            if (end != nullptr && end > text && end - text < 32)
            {
                version = juce::String::fromUTF8 (text, (int) (end - text));
                break;
            }
        }

        ::munmap (mapped, size);
        return version;
    }

    // The CRC-32 of a regular file of the expected size, read no further than that size.
    FileOps::Result crcOf (const juce::File& file, juce::uint64 size, uint32_t& crc)
    {
        struct stat info;
        const auto fd = FileOps::openRegular (file, info);

        if (! fd.isOpen())
            return FileOps::failure ("cannot read", file, errno);

        std::vector<uint8_t> buffer (1 << 20);
        crc = 0;
        juce::uint64 left = size;
        ssize_t got = 0;

        // Each read asks for no more than is left: 2,500,000 bytes come as at most 1,048,576, the
        // same again, then 402,848. A file that has grown is not read further, and one that has
        // shrunk ends the loop early with the CRC of what was there, which compare then checks.
        while (left > 0 && (got = ::read (fd.get(), buffer.data(), (size_t) std::min<juce::uint64> (left, buffer.size()))) > 0)
        {
            crc = libdeflate_crc32 (crc, buffer.data(), (size_t) got);
            left -= (juce::uint64) got;
        }

        return got < 0 ? FileOps::failure ("cannot read", file, errno) : FileOps::Result::ok();
    }

    juce::String octal (mode_t mode)
    {
        // The mask leaves at most four octal digits, which fit with the closing zero.
        char text[8];
        std::snprintf (text, sizeof (text), "%04o", (unsigned) (mode & 07777));
        return text;
    }
} // namespace

juce::String versionOf (const juce::File& bundlePath, int format)
{
    switch (format)
    {
        case vst3Format: return vst3Version (bundlePath);
        case clapFormat: return clapVersion (bundlePath);
        default: return lv2Version (bundlePath);
    }
}

// Adds to comparison without clearing it, so the caller passes a fresh one. Success means the
// archive could be read, not that the bundle matches: comparison.same() tells that.
FileOps::Result compare (const juce::File& bundlePath, const Installer::Archive& archive, std::optional<mode_t> umask,
                         Comparison& comparison)
{
    ZipArchive zip;

    if (const auto opened = FileOps::Result (zip.open (archive.data, archive.size)); opened.failed())
        return opened;

    // Comes before the loop, which takes the entries' names as the paths to look for.
    Vst3Machine::placeForHere (zip, bundlePath.getFileName());
    const auto folder = bundlePath.getParentDirectory();
    std::set<juce::String> carried; // the full paths the archive holds

    const auto differs = [&comparison] (const juce::File& path, const juce::String& what)
    {
        // Counts past the limit but stops naming: 1,500 differences give a count of 1,500 and
        // 1,000 names.
        if (comparison.count++ < Comparison::namedAtMost)
            comparison.named.push_back ({ path, what });
    };

    for (const auto& entry : zip.getEntries())
    {
        const auto path = folder.getChildFile (entry.name);
        // Noted before any check, so a path of the wrong kind is reported once and not again as
        // something extra.
        carried.insert (path.getFullPathName());
        struct stat info;

        // An entry below a linked folder counts as missing, since what the link leads to is not
        // part of the bundle.
        if (! insideBundle (bundlePath, path) || ::lstat (path.getFullPathName().toRawUTF8(), &info) != 0)
        {
            differs (path, "missing");
            continue;
        }

        if (S_ISLNK (info.st_mode))
        {
            differs (path, "changed: a link, not a " + juce::String (entry.isFolder ? "folder" : "file"));
            continue;
        }

        if (entry.isFolder != S_ISDIR (info.st_mode) || (! entry.isFolder && ! S_ISREG (info.st_mode)))
        {
            differs (path, "changed: not a " + juce::String (entry.isFolder ? "folder" : "file"));
            continue;
        }

        // An install gives files 0644 and folders 0777, less the umask of its run.
        const mode_t most = entry.isFolder ? 0777 : 0644, least = entry.isFolder ? 0700 : 0600, mode = info.st_mode & 07777;

        // A known umask allows exactly one mode: 027 makes it 0640 for a file and 0750 for a
        // folder. Without one, a file's 0640 passes, while 0755 fails for its execute bits. The
        // checks go on afterwards, so one file can be listed for both its permissions and its
        // contents.
        if (umask.has_value() ? mode != (most & ~*umask) : (mode & ~most) != 0 || (mode & least) != least)
            differs (path,
                     "permissions " + octal (mode) + ", expected "
                         + (umask.has_value() ? octal (most & ~*umask) : octal (least) + " to " + octal (most)));

        if (entry.isFolder)
            continue;

        // The cheap test goes first, and a file of another size is never read.
        if ((juce::uint64) info.st_size != entry.size)
        {
            differs (path, "changed: " + juce::String ((juce::int64) info.st_size) + " bytes, expected " + juce::String (entry.size));
            continue;
        }

        uint32_t crc = 0;

        if (const auto read = crcOf (path, entry.size, crc); read.failed())
            differs (path, read.getErrorMessage());
        else if (crc != entry.crc32)
            differs (path,
                     "changed: other bytes (CRC-32 " + juce::String::toHexString ((juce::int64) crc).paddedLeft ('0', 8) + ", expected "
                         + juce::String::toHexString ((juce::int64) entry.crc32).paddedLeft ('0', 8) + ")");
    }

    // What the bundle holds beyond the archive; nothing below a link or a file.
    struct stat info;

    // lstat keeps a bundle path that is itself a link from being walked, and a single-file bundle
    // has nothing inside to list.
    if (::lstat (bundlePath.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        for (const auto& entry :
             juce::RangedDirectoryIterator (bundlePath, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            if (carried.find (entry.getFile().getFullPathName()) == carried.end())
                differs (entry.getFile(), "not in the carried bundle");

    return FileOps::Result::ok();
}

juce::String misplacedLibrary (const juce::File& bundlePath, int format)
{
    if (format != vst3Format)
        return {};

    const auto contents = bundlePath.getChildFile ("Contents");
    const auto here = Vst3Machine::folderHere();
    struct stat info;

    if (::lstat (contents.getChildFile (here).getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode))
        return {};

    // Returns on the first match, so one folder is named even if several are there. With none, the
    // result is empty: a missing library is not reported here.
    for (const auto& entry :
         juce::RangedDirectoryIterator (contents, false, "*-linux", juce::File::findDirectories, juce::File::FollowSymlinks::no))
        return "its library is in Contents/" + entry.getFile().getFileName() + "; this system's hosts look in Contents/" + here
            + ": install again to move it";

    return {};
}

std::vector<juce::File> scannedFolders (int format, const juce::File& home)
{
    // Indexed by format, so the order must follow the format numbers; null means no variable is
    // read for that format.
    static const char* const pathVariables[numFormats] = { nullptr, "CLAP_PATH", "LV2_PATH" };
    std::vector<juce::File> folders;

    const auto add = [&folders] (const juce::File& folder)
    {
        // A linear search rather than a set, because the order of the folders is part of the
        // result.
        if (std::find (folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back (folder);
    };

    // The user's own folder, the distribution's (/usr/lib/<name>) and the system-wide one.
    const auto systemWide = Layout::systemInstallFolders()[(size_t) format];

    if (home != juce::File())
        add (Settings::defaultInstallFolders (home)[(size_t) format]);

    add (juce::File ("/usr/lib").getChildFile (systemWide.getFileName()));
    add (systemWide);

    // Relative and empty entries are passed over, as juce::File would take them from the current
    // folder: "plugins:/opt/a::/opt/b" adds /opt/a and /opt/b.
    if (const auto* variable = pathVariables[format])
        for (const auto& entry : juce::StringArray::fromTokens (environmentText (variable), ":", ""))
            if (entry.startsWithChar ('/'))
                add (juce::File (entry));

    return folders;
}

std::vector<Copy> otherCopies (int format, const juce::File& bundlePath, const juce::String& productName, const juce::File& home)
{
    std::vector<Copy> copies;
    // Compared with links resolved, so the same bundle reached through a linked folder is not
    // taken for another copy.
    const auto ours = FileOps::realPath (bundlePath);

    for (const auto& folder : scannedFolders (format, home))
    {
        const auto copy = bundlePathFor (folder, productName, format);

        // A copy whose version can't be read is still listed, with an empty version.
        if (isBundlePresent (copy) && FileOps::realPath (copy) != ours)
            copies.push_back ({ copy, versionOf (copy, format) });
    }

    return copies;
}
} // namespace Inspect
