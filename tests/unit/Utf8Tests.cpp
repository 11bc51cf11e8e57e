#include "core/JsonText.h"
#include "core/Settings.h"
#include "core/Utf8.h"
#include "helpers/TestHelpers.h"

#include <string>

TEST (Utf8, OnlyStrictUtf8WithoutNulPasses)
{
    struct Case
    {
        std::string bytes;
        bool passes;
    };

    const Case cases[] = {
        { "", true },
        { "Halcyra.lv2/dsp.ttl", true },
        { "J\xc3\xbcrgen \xe9\x9f\xb3", true },
        { "\xf0\x9f\x8e\xb9", true },
        { std::string ("a\0b", 3), false },
        { "\xc0\x80", false },         // an overlong NUL
        { "\xc1\xbf", false },         // overlong
        { "\xe0\x80\xaf", false },     // overlong
        { "\xf0\x80\x80\xaf", false }, // overlong
        { "\xed\xa0\x80", false },     // a surrogate
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xe2\x82", false },         // cut short
        { "\x80", false },             // a lone continuation byte
        { "\xe2\x28\xa1", false },     // a bad continuation byte
    };

    for (const auto& c : cases)
        EXPECT_EQ (isStrictUtf8WithoutNul (c.bytes.data(), c.bytes.size()), c.passes)
            << juce::String::toHexString (c.bytes.data(), (int) c.bytes.size());
}

// Found by fuzzing: an overlong NUL passed the framework's own check, and the
// string it made overran its buffer in the next step.
TEST (Utf8, AnOverlongNulInASettingsFileIsRefused)
{
    const uint8_t found[] = { 0x3c, 0x6e, 0x2e, 0xc0, 0x80, 0x73, 0x74, 0x22, 0x01, 0x7f, 0x5a, 0x3e, 0x0d, 0x0a };
    EXPECT_EQ (Settings::parseSettingsText (found, sizeof (found)), nullptr);

    TemporaryFolder home;
    const auto file = Settings::settingsFileIn (Settings::settingsFolderFor (home.folder));
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithData (found, sizeof (found)));
    EXPECT_EQ (Settings::loadOrCreate (home.folder).installFolders, Settings::defaultInstallFolders (home.folder));
    EXPECT_EQ (file.getSize(), (juce::int64) sizeof (found));
}

// JSON text keeps every character, BEL too, as JSON writes it.
TEST (Utf8, JsonTextEscapesEveryControlCharacter)
{
    const auto text = juce::String ("a\a") + juce::String::charToString (1) + "\\a\"b\n";
    EXPECT_EQ (jsonText (juce::var (text)), "\"a\\u0007\\u0001\\\\a\\\"b\\n\"");
    EXPECT_EQ (juce::JSON::fromString (jsonText (juce::var (text))).toString(), text);
}
