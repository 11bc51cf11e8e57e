#include "core/Settings.h"

#include "core/FileDescriptor.h"
#include "core/FileOps.h"
#include "core/UserDatabase.h"
#include "core/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Settings
{
namespace
{
    const char* const settingsFileName = "PluginManagerSettings.txt";
    const char* const rootTag = "Plugin_Manager_Settings";
    const char* const noteAttribute = "Important_Note:";
    const char* const pathAttributes[numFormats] = { "VST3_Path", "CLAP_Path", "LV2_Path" };

    const char* const noteText = "These are the paths that all Ostrel Mave installers will use for their respective formats. Edit them to "
                                 "personal taste, but keep in mind that some formats have specific homes. Use this feature at your own "
                                 "risk; follow the naming and separator conventions exactly as you see them, or you could end up with "
                                 "unintended consequences. If you delete this file, the next time you run the Plugin Manager for any OM "
                                 "product, a new one with the default locations will be written.";

    constexpr size_t maxSettingsFileSize = 64 * 1024;

    // The parser nests one level deeper for every '<' it meets, and the settings
    // root has no children: a document with more markup than this is not ours, and
    // could only exhaust the parser's stack.
    constexpr int maxMarkup = 64;

    // Deeper than any folder a user makes, shallow enough to be resolved at once.
    constexpr int maxFolderDepth = 128;

    bool hasByteOrderMark (const uint8_t* bytes, size_t size, std::initializer_list<uint8_t> mark)
    {
        return size >= mark.size() && std::equal (mark.begin(), mark.end(), bytes);
    }

    // UTF-16 with a byte-order mark, as editors on other systems write it.
    bool decodeUtf16 (const uint8_t* bytes, size_t size, bool bigEndian, juce::String& text)
    {
        if (size % 2 != 0)
            return false;

        std::vector<juce::CharPointer_UTF16::CharType> units;
        units.reserve (size / 2 + 1);

        for (size_t i = 0; i < size; i += 2)
            units.push_back (
                (juce::CharPointer_UTF16::CharType) (bigEndian ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8)));

        for (size_t i = 0; i < units.size(); ++i)
        {
            const auto unit = (uint16_t) units[i];
            const bool high = unit >= 0xd800 && unit <= 0xdbff, low = unit >= 0xdc00 && unit <= 0xdfff;

            if (unit == 0 || low
                || (high && (i + 1 == units.size() || (uint16_t) units[i + 1] < 0xdc00 || (uint16_t) units[i + 1] > 0xdfff)))
                return false;

            i += high ? 1 : 0;
        }

        units.push_back (0);
        text = juce::String (juce::CharPointer_UTF16 (units.data()));
        return true;
    }

    // Whether every "&" begins a reference that is whole: "&name;", "&#123;" or "&#x7b;".
    bool referencesAreWhole (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p != '&')
                continue;

            auto q = p + 1;
            const bool numeric = *q == '#';
            const bool hex = numeric && (q[1] == 'x' || q[1] == 'X');
            q += hex ? 2 : numeric ? 1 : 0;
            int length = 0;

            for (; ! q.isEmpty() && *q != ';'; ++q, ++length)
            {
                const auto c = *q;
                const bool allowed = hex ? juce::CharacterFunctions::getHexDigitValue (c) >= 0
                    : numeric            ? juce::CharacterFunctions::isDigit (c)
                                         : juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == ':' || c == '-' || c == '.';

                if (! allowed)
                    return false;
            }

            if (q.isEmpty() || length == 0)
                return false;
        }

        return true;
    }

    // No document, and why not, for a caller that asks.
    std::unique_ptr<juce::XmlElement> refused (const juce::String& why, juce::String* whyNot)
    {
        if (whyNot != nullptr)
            *whyNot = why;

        return nullptr;
    }

    // UTF-8, with or without a byte-order mark, or UTF-16 with one; no NUL anywhere.
    bool decode (const uint8_t* bytes, size_t size, juce::String& text)
    {
        if (hasByteOrderMark (bytes, size, { 0xff, 0xfe }) || hasByteOrderMark (bytes, size, { 0xfe, 0xff }))
            return decodeUtf16 (bytes + 2, size - 2, bytes[0] == 0xfe, text);

        if (hasByteOrderMark (bytes, size, { 0xef, 0xbb, 0xbf }))
        {
            bytes += 3;
            size -= 3;
        }

        const auto* chars = reinterpret_cast<const char*> (bytes);

        if (! isStrictUtf8WithoutNul (chars, size))
            return false;

        text = juce::String::fromUTF8 (chars, (int) size);
        return true;
    }
} // namespace

juce::File settingsFolderFor (const juce::File& home) { return home.getChildFile ("Music/Ostrel Mave"); }

juce::File settingsFileIn (const juce::File& settingsFolder) { return settingsFolder.getChildFile (settingsFileName); }

InstallFolders defaultInstallFolders (const juce::File& home)
{
    return { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };
}

namespace
{
    // "~", "~/…" and "~name/…" as the shell reads them: this user's home folder or
    // that account's, from the user database file. (The framework's own reading asks
    // the C library's name service, which the static command-line file cannot load.)
    // Left as it is where there is no such home: a path that is not absolute.
    juce::String withHomeRead (const juce::String& value)
    {
        if (! value.startsWithChar ('~'))
            return value;

        const auto name = value.substring (1).upToFirstOccurrenceOf ("/", false, false);
        const auto account = name.isEmpty() ? std::optional<UserDatabase::Account>() : UserDatabase::accountNamed (name.toStdString());
        const auto home = name.isEmpty() ? UserDatabase::homeFolder() : account ? account->home : std::string();

        if (home.empty() || home[0] != '/' || ! isCleanText (home.c_str()))
            return value;

        return juce::String::fromUTF8 (home.c_str()) + value.substring (1 + name.length());
    }
} // namespace

juce::String whyRefused (const juce::String& value, const juce::String& source)
{
    if (value.isEmpty())
        return source + " names no folder";

    if (! withHomeRead (value).startsWithChar ('/'))
        return source + " names a relative path";

    // Bounds the work on a value: no real folder lies deeper or has a longer path.
    if (juce::StringArray::fromTokens (value, "/", "").size() > maxFolderDepth)
        return source + " names a path deeper than " + juce::String (maxFolderDepth) + " folders";

    if (value.getNumBytesAsUTF8() >= PATH_MAX)
        return source + " names a path longer than " + juce::String (PATH_MAX - 1) + " bytes";

    for (auto c : value)
        if (c < 0x20 || c == 0x7f)
            return source + " names a path with control characters";

    for (const auto& part : juce::StringArray::fromTokens (value, "/", ""))
        if (part == "..")
            return source + " names a path through \"..\"";

    return {};
}

juce::File folderFromSetting (const juce::String& value)
{
    return whyRefused (value).isEmpty() ? juce::File (withHomeRead (value)) : juce::File();
}

juce::String settingsText (const InstallFolders& folders)
{
    juce::XmlElement root (rootTag);
    // The order the maker's installers write the shared file in (the note, then CLAP,
    // VST3, LV2), not format order: kept, so the file reads the same whoever wrote it.
    root.setAttribute (noteAttribute, noteText);
    root.setAttribute (pathAttributes[clapFormat], folders[clapFormat].getFullPathName());
    root.setAttribute (pathAttributes[vst3Format], folders[vst3Format].getFullPathName());
    root.setAttribute (pathAttributes[lv2Format], folders[lv2Format].getFullPathName());
    return root.toString();
}

std::unique_ptr<juce::XmlElement> parseSettingsText (const void* data, size_t size, juce::String* whyNot)
{
    const auto refuse = [whyNot] (const juce::String& why) { return refused (why, whyNot); };

    juce::String text;

    if (size > maxSettingsFileSize)
        return refuse ("it is larger than a settings file can be (64 KiB)");

    if (! decode (static_cast<const uint8_t*> (data), size, text))
        return refuse ("it is not text in UTF-8 (or UTF-16 with a byte-order mark)");

    if (text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY"))
        return refuse ("it declares a DOCTYPE or an ENTITY, which a settings file never does");

    if (text.retainCharacters ("<").length() > maxMarkup)
        return refuse ("it holds far more markup than a settings file has");

    // The framework's parser reads past the end of a document that ends inside a
    // character reference ("&#x"); every "&" must begin a whole reference.
    if (! referencesAreWhole (text))
        return refuse ("it holds an \"&\" that begins no whole reference (write \"&amp;\" for \"&\")");

    // The framework's parser loops forever on a processing instruction inside an
    // element; the maker's installers write none but the XML declaration.
    if (text.trimStart().substring (2).contains ("<?"))
        return refuse ("it holds a processing instruction (\"<?\") after the XML declaration");

    // Parsed from memory: the document has no source to resolve other files against.
    juce::XmlDocument document (text);
    auto root = document.getDocumentElement();

    if (root == nullptr)
        return refuse ("it is not well-formed XML (" + (document.getLastParseError().isNotEmpty() ? document.getLastParseError() : "empty")
                       + ")");

    return root;
}

std::unique_ptr<juce::XmlElement> readSettingsFile (const juce::File& file, juce::String* whyNot)
{
    // Opened without waiting, so a FIFO or a device there cannot stall the start;
    // only a regular file (or a link to one) is read.
    FileDescriptor fd (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (! fd.isOpen())
        return refused (juce::String (std::strerror (errno)).toLowerCase(), whyNot);

    std::vector<uint8_t> bytes;
    struct stat info
    {
    };
    bool complete = false;

    if (::fstat (fd.get(), &info) == 0 && S_ISREG (info.st_mode))
    {
        // One byte more than allowed, to see a file that grew past the cap.
        bytes.resize (maxSettingsFileSize + 1);
        size_t size = 0;

        for (;;)
        {
            const auto got = ::read (fd.get(), bytes.data() + size, bytes.size() - size);

            if (got > 0 && (size += (size_t) got) < bytes.size())
                continue;

            if (got < 0 && errno == EINTR)
                continue;

            // Read to its end, or past the cap (which the parser then refuses).
            complete = got == 0 || size == bytes.size();
            break;
        }

        bytes.resize (size);
    }

    fd.close();

    if (! complete)
        return refused (S_ISREG (info.st_mode) ? "it could not be read to its end" : "it is not a regular file", whyNot);

    return parseSettingsText (bytes.data(), bytes.size(), whyNot);
}

Locations read (const juce::File& home)
{
    Locations locations { settingsFolderFor (home), defaultInstallFolders (home), {}, {} };
    const auto file = settingsFileIn (locations.settingsFolder);

    if (FileOps::existsNoFollow (file))
        if (const auto root = readSettingsFile (file, &locations.unreadable))
            for (int i = 0; i < numFormats; ++i)
            {
                const auto value = root->getStringAttribute (pathAttributes[i]);
                locations.installFolders[(size_t) i] = folderFromSetting (value);
                locations.problems[(size_t) i] = whyRefused (value);
            }

    return locations;
}

Locations loadOrCreate (const juce::File& home)
{
    const auto locations = read (home);
    const auto file = settingsFileIn (locations.settingsFolder);

    // Anything already at the path (a link included, dangling or not) is the user's:
    // it is read when it is or leads to a regular file, and never replaced.
    if (FileOps::existsNoFollow (file))
    {
        if (locations.unreadable.isEmpty())
            for (const auto& folder : locations.installFolders)
                if (folder != juce::File() && ! FileOps::existsNoFollow (folder))
                    FileOps::makeFoldersWithin (folder, home);

        return locations;
    }

    // First start of any of the maker's installers: make the folder so the note's
    // promise holds and the about text names a real place.
    FileOps::makeFolders (locations.settingsFolder);
    const auto text = settingsText (locations.installFolders).toStdString();
    FileOps::createFileAtomically (file, text.data(), text.size());
    return locations;
}
} // namespace Settings

juce::File bundlePathFor (const juce::File& installFolder, const juce::String& productName, int formatIndex)
{
    if (installFolder == juce::File())
        return {};

    return installFolder.getChildFile (productName + format_extensions[formatIndex]);
}

bool isBundlePresent (const juce::File& bundlePath) { return bundlePath != juce::File() && FileOps::existsNoFollow (bundlePath); }
