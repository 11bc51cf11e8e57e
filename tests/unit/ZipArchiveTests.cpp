// The archive reader against archives the payload build would never make, written
// byte by byte here so each one differs from a sound archive in one way only.
#include "core/ZipArchive.h"
#include "helpers/TestHelpers.h"

#include <libdeflate.h>

#include <string>
#include <vector>

namespace
{
// Stored entries only: enough to shape headers and directory records at will.
struct TinyZip
{
    // What the directory needs to know of an entry added earlier. One size is enough, because
    // stored data is as long packed as unpacked.
    struct Record
    {
        std::string name;
        uint32_t crc, size, localOffset;
    };

    // Writes the local header, name and data at once, and keeps a record from which finish writes
    // the directory. An entry added by an edit therefore appears in both places.
    void add (const std::string& name, const std::string& data)
    {
        const auto crc = (uint32_t) libdeflate_crc32 (0, data.data(), data.size());
        // Taken before the header is appended, so bytes.size() is where it starts: 0 for the first
        // entry, and 42 after "Halcyra.lv2/" (30 header bytes, 12 of name, no data).
        records.push_back ({ name, crc, (uint32_t) data.size(), (uint32_t) bytes.size() });
        localHeaders.push_back (bytes.size());
        put32 (0x04034b50);
        put16 (20);
        put16 (0); // flags
        put16 (0); // method: stored
        put32 (0); // time and date
        put32 (crc);
        put32 ((uint32_t) data.size());
        put32 ((uint32_t) data.size());
        put16 ((uint16_t) name.size());
        put16 (0);
        bytes.insert (bytes.end(), name.begin(), name.end());
        bytes.insert (bytes.end(), data.begin(), data.end());
    }

    // The directory, then the end record; a record may be listed twice.
    juce::MemoryBlock finish (int repeatRecord = -1)
    {
        const auto directoryStart = (uint32_t) bytes.size();
        auto listed = records;

        // The copy keeps its localOffset, so two records point at one local header.
        if (repeatRecord >= 0)
            listed.push_back (records[(size_t) repeatRecord]);

        for (const auto& record : listed)
        {
            put32 (0x02014b50);
            put16 (0x031e); // made by Unix
            put16 (20);
            put16 (0);
            put16 (0);
            put32 (0);
            put32 (record.crc);
            put32 (record.size);
            put32 (record.size);
            put16 ((uint16_t) record.name.size());
            put16 (0);
            put16 (0);
            put16 (0);
            put16 (0);
            // The Unix mode sits in the upper 16 bits. The type comes from the name's last
            // character, so a name must not be empty.
            put32 ((uint32_t) ((record.name.back() == '/' ? 040755u : 0100644u) << 16));
            put32 (record.localOffset);
            bytes.insert (bytes.end(), record.name.begin(), record.name.end());
        }

        // Measured before the end record is appended, which must not count towards it.
        const auto directorySize = (uint32_t) bytes.size() - directoryStart;
        put32 (0x06054b50);
        put16 (0);
        put16 (0);
        put16 ((uint16_t) listed.size());
        put16 ((uint16_t) listed.size());
        put32 (directorySize);
        put32 (directoryStart);
        put16 (0);
        return { bytes.data(), bytes.size() };
    }

    // Low byte first, as zip stores numbers: 0x031e becomes 1e 03.
    void put16 (uint16_t v)
    {
        bytes.push_back ((uint8_t) v);
        bytes.push_back ((uint8_t) (v >> 8));
    }

    void put32 (uint32_t v)
    {
        put16 ((uint16_t) v);
        put16 ((uint16_t) (v >> 16));
    }

    std::vector<uint8_t> bytes;
    std::vector<Record> records;
    // Where each local header starts, in the order of the add calls, so an edit can reach its
    // fields by index.
    std::vector<size_t> localHeaders;
};

// A refusal may come from either step; the layout is checked only once the archive has opened.
juce::Result openAndCheck (const juce::MemoryBlock& archive)
{
    ZipArchive zip;
    auto result = zip.open (archive.getData(), archive.getSize());
    return result.wasOk() ? zip.checkLayout ("Halcyra.lv2") : result;
}

// A sound two-entry bundle, changed by one edit of its bytes before the directory is written.
juce::MemoryBlock bundleWith (const std::function<void (TinyZip&)>& edit, int repeatRecord = -1)
{
    // The edit runs between add and finish: a byte it changes alters the local header alone, while
    // the directory still gets the recorded values.
    TinyZip zip;
    zip.add ("Halcyra.lv2/", "");
    zip.add ("Halcyra.lv2/manifest.ttl", "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n");
    edit (zip);
    return zip.finish (repeatRecord);
}
} // namespace

TEST (ZipArchive, RefusesWhatASoundArchiveNeverHolds)
{
    // Without this, the refusals below could come from a mistake in TinyZip itself.
    ASSERT_TRUE (openAndCheck (bundleWith ([] (TinyZip&) {})).wasOk()) << "the unchanged archive is sound";

    struct Case
    {
        const char* what;
        juce::MemoryBlock archive;
    };

    // A local header has 30 fixed bytes before the name. For entry 1, 12 more skip "Halcyra.lv2/"
    // and land on the m of manifest.ttl.
    const auto nameOffset = [] (TinyZip& zip, size_t entry) { return zip.localHeaders[entry] + 30; };

    // Offsets 6 and 8 in a local header are the low bytes of flags and method. The first name is
    // given its length, 34, since a plain literal would end at the NUL.
    const Case cases[] = {
        { "a NUL inside a name",
          bundleWith ([] (TinyZip& zip) { zip.add (std::string ("Halcyra.lv2/dsp.ttl\0/../../../evil", 34), "x"); }) },
        { "a local name other than the directory's", bundleWith ([&] (TinyZip& zip) { zip.bytes[nameOffset (zip, 1) + 12] = 'M'; }) },
        { "a local method other than the directory's", bundleWith ([] (TinyZip& zip) { zip.bytes[zip.localHeaders[1] + 8] = 8; }) },
        { "local flags other than the directory's", bundleWith ([] (TinyZip& zip) { zip.bytes[zip.localHeaders[1] + 6] = 0x08; }) },
        { "two records for one piece of data", bundleWith ([] (TinyZip&) {}, 1) },
        { "an overlong NUL in a name", bundleWith ([] (TinyZip& zip) { zip.add ("Halcyra.lv2/dsp.ttl\xc0\x80/../../../evil", "x"); }) },
        { "two files of one name", bundleWith ([] (TinyZip& zip) { zip.add ("Halcyra.lv2/manifest.ttl", "another manifest"); }) },
        { "a file and a folder of one name", bundleWith ([] (TinyZip& zip) { zip.add ("Halcyra.lv2/manifest.ttl/", ""); }) },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (openAndCheck (c.archive).failed()) << c.what;
}
