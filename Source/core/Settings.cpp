#include "Settings.h"

#include "FileOps.h"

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

    constexpr juce::int64 maxSettingsFileSize = 64 * 1024;

    // The settings root has no children; anything nested this deep is not ours and
    // would only exhaust the parser's stack.
    constexpr int maxNesting = 64;

    bool nestsTooDeeply (const juce::String& text)
    {
        int depth = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            if (*p == '<')
            {
                const auto next = *(p + 1);

                if (next == '/')
                    --depth;
                else if (next != '?' && next != '!' && ++depth > maxNesting)
                    return true;
            }
            else if (*p == '/' && *(p + 1) == '>')
            {
                --depth;
            }
        }

        return false;
    }
} // namespace

juce::File settingsFolderFor (const juce::File& home) { return home.getChildFile ("Music/Ostrel Mave"); }

juce::File settingsFileIn (const juce::File& settingsFolder) { return settingsFolder.getChildFile (settingsFileName); }

InstallFolders defaultInstallFolders (const juce::File& home)
{
    return { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };
}

juce::File folderFromSetting (const juce::String& value)
{
    if (! (value.startsWithChar ('/') || value.startsWithChar ('~')))
        return {};

    for (auto c : value)
        if (c < 0x20 || c == 0x7f)
            return {};

    for (const auto& part : juce::StringArray::fromTokens (value, "/", ""))
        if (part == "..")
            return {};

    const juce::File folder (value);
    return folder.getFullPathName().startsWithChar ('/') ? folder : juce::File();
}

juce::String settingsText (const InstallFolders& folders)
{
    juce::XmlElement root (rootTag);
    root.setAttribute (noteAttribute, noteText);
    root.setAttribute (pathAttributes[1], folders[1].getFullPathName());
    root.setAttribute (pathAttributes[0], folders[0].getFullPathName());
    root.setAttribute (pathAttributes[2], folders[2].getFullPathName());
    return root.toString();
}

std::unique_ptr<juce::XmlElement> readSettingsFile (const juce::File& file)
{
    juce::FileInputStream stream (file);

    if (! stream.openedOk() || stream.getTotalLength() > maxSettingsFileSize)
        return nullptr;

    juce::MemoryBlock bytes;

    if (stream.readIntoMemoryBlock (bytes, maxSettingsFileSize + 1) > (size_t) maxSettingsFileSize)
        return nullptr;

    const auto* data = static_cast<const char*> (bytes.getData());

    if (! juce::CharPointer_UTF8::isValidString (data, (int) bytes.getSize()))
        return nullptr;

    const auto text = juce::String::fromUTF8 (data, (int) bytes.getSize());

    if (text.containsChar (0) || text.contains ("<!DOCTYPE") || text.contains ("<!ENTITY") || nestsTooDeeply (text))
        return nullptr;

    // Parsed from memory: the document has no source to resolve other files against.
    return juce::XmlDocument (text).getDocumentElement();
}

Locations loadOrCreate (const juce::File& home)
{
    Locations locations { settingsFolderFor (home), defaultInstallFolders (home) };
    const auto file = settingsFileIn (locations.settingsFolder);

    if (file.existsAsFile())
    {
        if (const auto root = readSettingsFile (file))
        {
            for (int i = 0; i < numFormats; ++i)
            {
                auto& folder = locations.installFolders[(size_t) i];
                folder = folderFromSetting (root->getStringAttribute (pathAttributes[i]));

                if (folder != juce::File() && ! FileOps::existsNoFollow (folder))
                    folder.createDirectory();
            }
        }

        return locations;
    }

    // First start of any of the maker's installers: make the folder so the note's
    // promise holds and the about text names a real place.
    locations.settingsFolder.createDirectory();
    const auto text = settingsText (locations.installFolders).toStdString();
    FileOps::replaceFileAtomically (file, text.data(), text.size());
    return locations;
}
} // namespace Settings

juce::File bundlePathFor (const juce::File& installFolder, const juce::String& productName, int formatIndex)
{
    if (installFolder == juce::File())
        return {};

    return installFolder.getChildFile (productName + format_extensions[formatIndex]);
}

bool isBundlePresent (const juce::File& bundlePath) { return bundlePath != juce::File() && bundlePath.exists(); }
