#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// A strict reader for the payload archives: the central directory of an archive
// held in memory, every offset and size bounds-checked. Methods 0 (stored) and
// 8 (deflated) only; no zip64, no encryption, no data descriptors needed.
//
// A deflated entry may list restart points in an extra field of the central
// directory (ID 0x6d6f, "om", written by the build's packer): places where its
// deflate stream starts afresh, needing nothing that came before, so the entry can
// be inflated in chunks, on several cores. Other readers skip the field.
class ZipArchive
{
public:
    // A piece of an entry that inflates on its own: its compressed and uncompressed
    // byte ranges within the entry.
    struct Chunk
    {
        size_t compressedBegin = 0, compressedEnd = 0, begin = 0, end = 0;
    };

    struct Entry
    {
        juce::String name;
        bool isFolder = false;
        bool isLink = false;
        uint16_t method = 0;
        uint32_t permissions = 0; // Unix mode bits as stored; not applied when unpacking
        uint32_t crc32 = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        const uint8_t* data = nullptr; // the compressed bytes, inside the archive
        std::vector<Chunk> chunks;     // the whole entry, cut at its restart points
    };

    // The longest deflated piece accepted: the build's restart interval. Each worker
    // inflates one piece at a time, so a pass's memory stays a few tens of MiB.
    static constexpr size_t maxChunkSize = 4 << 20;

    // Reads the directory; a failed result when anything is out of bounds or
    // unsupported, or a deflated entry runs longer than maxChunkSize between restart points.
    juce::Result open (const void* archive, size_t archiveSize);

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    // Checks the archive holds exactly one bundle named topLevelName: every entry
    // is that name or under it, with no absolute path, ".." or link among them.
    juce::Result checkLayout (const juce::String& topLevelName) const;

    // Gives the folder at path `from` (no trailing slash) and everything in it the
    // path `to` instead, as if the archive had carried them there.
    void moveFolder (const juce::String& from, const juce::String& to);

private:
    std::vector<Entry> entries;
};

// A reusable output buffer for inflated chunks. It asks for huge pages: the first
// touch of fresh 4 KiB pages costs more than inflating into them.
class InflateBuffer
{
public:
    InflateBuffer() = default;
    ~InflateBuffer();

    // Makes room for size bytes (keeping the region when it is large enough); false when out of memory.
    bool reserve (size_t size);

    uint8_t* data() const noexcept { return static_cast<uint8_t*> (region); }

private:
    void* region = nullptr;
    size_t capacity = 0;
    JUCE_DECLARE_NON_COPYABLE (InflateBuffer)
};

// Inflates the chunks of entries into a reusable buffer.
class EntryInflater
{
public:
    EntryInflater();
    ~EntryInflater();

    // One chunk of an entry: its bytes, checked to be as many as the chunk says, and
    // their CRC-32 (a chunk's own, for combining with the others'). A stored entry's
    // bytes are the archive's own; a deflated one's are inflated into output.
    juce::Result inflate (const ZipArchive::Entry& entry, const ZipArchive::Chunk& chunk, InflateBuffer& output, const uint8_t*& bytes,
                          uint32_t& crc);

private:
    struct libdeflate_decompressor* decompressor;
    std::vector<uint8_t> completed; // a chunk that ends at a restart point, with a final block added
    JUCE_DECLARE_NON_COPYABLE (EntryInflater)
};

// The CRC-32 of two pieces one after the other, from each piece's own.
uint32_t combineCrc32 (uint32_t first, uint32_t second, size_t secondSize);
