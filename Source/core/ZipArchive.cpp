/*
 * Parses a zip archive in memory into entries, then inflates them piece by piece. Opening finds
 * the end record, walks the central directory and cuts each entry into chunks; layout checks and
 * folder moves then work on the entry names alone. Entries point into the archive's memory, so it
 * must outlive them. An inflater and its buffer are changed by each deflated chunk, so workers
 * running at once each need their own pair. Inflating reports a chunk's CRC without comparing it,
 * so the caller joins the chunks' values and compares the result with the entry's.
 */
#include "core/ZipArchive.h"

#include "core/Utf8.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

#include <sys/mman.h>
#include <sys/stat.h>

namespace
{
// Zip numbers are little-endian and may start at odd addresses, so they are put together byte by
// byte. Neither reader checks bounds; callers do that first.
uint16_t read16 (const uint8_t* p) { return (uint16_t) (p[0] | (p[1] << 8)); }
uint32_t read32 (const uint8_t* p) { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }

constexpr uint32_t endOfDirectorySignature = 0x06054b50;
constexpr uint32_t directorySignature = 0x02014b50;
constexpr uint32_t localHeaderSignature = 0x04034b50;
constexpr size_t endOfDirectorySize = 22, directoryHeaderSize = 46, localHeaderSize = 30;
constexpr uint16_t encryptedFlag = 1, hostUnix = 3;

juce::Result fail (const juce::String& why) { return juce::Result::fail ("Damaged archive: " + why); }

constexpr uint16_t restartPointsField = 0x6d6f;

// The entry's chunks: the whole of it, cut at the restart points its central
// directory record lists (each a 32-bit compressed and uncompressed offset, both
// rising, inside the entry).
juce::Result readRestartPoints (ZipArchive::Entry& entry, const uint8_t* extra, size_t extraLength)
{
    // The piece being built. It starts at offset 0 on both sides, and each restart point closes it
    // and opens the next.
    ZipArchive::Chunk chunk;

    for (size_t pos = 0; pos + 4 <= extraLength;)
    {
        const auto id = read16 (extra + pos), length = read16 (extra + pos + 2);

        if (pos + 4 + length > extraLength)
            return fail ("extra field out of bounds in " + entry.name);

        if (id == restartPointsField)
        {
            // Stored data has no deflate stream to restart, so a stored entry always ends up as
            // one chunk. Each point takes eight bytes, so a field of 20 is refused.
            if (entry.method != 8 || length % 8 != 0)
                return fail ("bad restart points in " + entry.name);

            for (size_t point = pos + 4; point < pos + 4 + length; point += 8)
            {
                const auto compressed = read32 (extra + point), uncompressed = read32 (extra + point + 4);

                // The strict comparisons keep every chunk non-empty once a point is listed: a
                // point at 0, at the entry's end or equal to the one before is refused.
                if (compressed <= chunk.compressedBegin || compressed >= entry.compressedSize || uncompressed <= chunk.begin
                    || uncompressed >= entry.size)
                    return fail ("bad restart points in " + entry.name);

                // For example, 4000 compressed bytes holding 10000, with one point (1500, 6000),
                // become the chunks 0-1500 giving 0-6000 and 1500-4000 giving 6000-10000.
                chunk.compressedEnd = compressed;
                chunk.end = uncompressed;
                entry.chunks.push_back (chunk);
                chunk = { compressed, 0, uncompressed, 0 };
            }
        }

        pos += 4 + length;
    }

    // The last chunk runs to the entry's end. An entry without restart points gets this one alone,
    // so even an empty file has a chunk.
    chunk.compressedEnd = entry.compressedSize;
    chunk.end = entry.size;
    entry.chunks.push_back (chunk);

    // A deflated chunk is inflated whole into a worker's buffer: a longer one than
    // the build ever makes would take that much memory per worker.
    if (entry.method == 8)
        for (const auto& piece : entry.chunks)
            if (piece.end - piece.begin > ZipArchive::maxChunkSize
                || piece.compressedEnd - piece.compressedBegin > 2 * ZipArchive::maxChunkSize)
                return fail (entry.name + " has " + juce::String ((juce::int64) (piece.end - piece.begin))
                             + " bytes without a restart point (at most " + juce::String ((juce::int64) ZipArchive::maxChunkSize) + ")");

    return juce::Result::ok();
}
} // namespace

namespace
{
// The end of central directory record: in the last 64 KiB + 22 bytes (its comment is
// at most 64 KiB), and ending the archive. Null when there is none.
const uint8_t* findEndRecord (const uint8_t* base, size_t archiveSize)
{
    const size_t lowest = archiveSize > 0xffff + endOfDirectorySize ? archiveSize - 0xffff - endOfDirectorySize : 0;

    // The subtraction relies on the caller having checked for at least 22 bytes. The added 1
    // offsets the decrement in the condition: for 100 bytes the first position tested is 78, the
    // last where a record fits.
    for (size_t pos = archiveSize - endOfDirectorySize + 1; pos-- > lowest;)
        if (read32 (base + pos) == endOfDirectorySignature && pos + endOfDirectorySize + read16 (base + pos + 20) == archiveSize)
            return base + pos;

    return nullptr;
}

// One central directory record at record, its local header and data checked against
// it, all before the directory starts. Sets the record's size and the entry's bytes
// (local header to end of data).
juce::Result readEntry (const uint8_t* base, const uint8_t* record, const uint8_t* directoryEnd, uint32_t directoryOffset,
                        ZipArchive::Entry& entry, size_t& recordSize, std::pair<size_t, size_t>& span)
{
    // The length is tested first, so the fixed fields below are read only when all 46 bytes are
    // there.
    if ((size_t) (directoryEnd - record) < directoryHeaderSize || read32 (record) != directorySignature)
        return fail ("bad directory header");

    const auto flags = read16 (record + 8);
    entry.method = read16 (record + 10);
    entry.crc32 = read32 (record + 16);
    entry.compressedSize = read32 (record + 20);
    entry.size = read32 (record + 24);
    const size_t nameLength = read16 (record + 28), extraLength = read16 (record + 30), commentLength = read16 (record + 32);
    const auto externalAttributes = read32 (record + 38);
    const auto localOffset = read32 (record + 42);
    recordSize = directoryHeaderSize + nameLength + extraLength + commentLength;

    if ((size_t) (directoryEnd - record) < recordSize)
        return fail ("directory entry out of bounds");

    if ((flags & encryptedFlag) != 0)
        return fail ("encrypted entry");

    if (entry.method != 0 && entry.method != 8)
        return fail ("unsupported method");

    // All ones in these fields is zip's mark that the real value is in a zip64 extra field.
    if (entry.compressedSize == 0xffffffffu || entry.size == 0xffffffffu || localOffset == 0xffffffffu)
        return fail ("zip64 entry");

    const auto* name = reinterpret_cast<const char*> (record + directoryHeaderSize);

    // A NUL would end the name early: "a/b\0/../../x" must not pass as "a/b".
    if (nameLength == 0 || ! isStrictUtf8WithoutNul (name, nameLength))
        return fail ("bad entry name");

    entry.name = juce::String::fromUTF8 (name, (int) nameLength);

    entry.isFolder = entry.name.endsWithChar ('/');
    // The upper 16 bits hold a Unix mode only when the record's host byte says Unix. A mode of
    // 0100755 gives 0755 here, as the mask drops the file type.
    entry.permissions = record[5] == hostUnix ? (externalAttributes >> 16) & 07777 : 0;
    entry.isLink = record[5] == hostUnix && ((externalAttributes >> 16) & S_IFMT) == S_IFLNK;

    // inflate takes a stored chunk by its uncompressed range, while the bounds check below uses
    // the compressed size. They must be equal for that check to cover what is read.
    if (entry.method == 0 && entry.compressedSize != entry.size)
        return fail ("stored entry sizes differ");

    if ((size_t) localOffset + localHeaderSize > directoryOffset)
        return fail ("local header out of bounds");

    const auto* local = base + localOffset;
    const size_t localNameLength = read16 (local + 26);
    // The local extra field may differ in length from the directory's, so the data's start comes
    // from the local header: with a 9-byte name and 28 extra bytes it is 67 bytes past
    // localOffset.
    const size_t dataOffset = localOffset + localHeaderSize + localNameLength + read16 (local + 28);

    if (read32 (local) != localHeaderSignature)
        return fail ("bad local header");

    if (dataOffset + entry.compressedSize > directoryOffset)
        return fail ("entry data out of bounds");

    // The local header must tell the same story as the directory.
    if (read16 (local + 6) != flags || read16 (local + 8) != entry.method || localNameLength != nameLength
        || std::memcmp (local + localHeaderSize, name, nameLength) != 0)
        return fail ("local header differs from the directory: " + entry.name);

    entry.data = base + dataOffset;
    span = { localOffset, dataOffset + entry.compressedSize };
    // Last, because cutting the chunks needs the method, sizes and name set above.
    return readRestartPoints (entry, record + directoryHeaderSize + nameLength, extraLength);
}
} // namespace

juce::Result ZipArchive::open (const void* archive, size_t archiveSize)
{
    // Entries of an earlier archive are dropped even if this one fails. A failure partway leaves
    // those read so far, so the list may be used only after success.
    entries.clear();
    const auto* base = static_cast<const uint8_t*> (archive);

    if (base == nullptr || archiveSize < endOfDirectorySize || archiveSize > 0xffffffffu)
        return fail ("too small");

    const auto* end = findEndRecord (base, archiveSize);

    if (end == nullptr)
        return fail ("no end of central directory");

    const auto count = read16 (end + 10);
    const auto directorySize = read32 (end + 12);
    const auto directoryOffset = read32 (end + 16);

    // Both disk numbers must be zero, and the count for this disk must equal the total.
    if (read16 (end + 4) != 0 || read16 (end + 6) != 0 || read16 (end + 8) != count)
        return fail ("spans several disks");

    if (count == 0xffff || directoryOffset == 0xffffffffu || (size_t) directoryOffset + directorySize > (size_t) (end - base))
        return fail ("directory out of bounds");

    const uint8_t* record = base + directoryOffset;
    const uint8_t* const directoryEnd = record + directorySize;
    std::vector<std::pair<size_t, size_t>> spans; // each entry's bytes: local header to end of data

    // Records vary in length and lie back to back, so the next one can be found only through the
    // size readEntry reports.
    for (int i = 0; i < count; ++i)
    {
        Entry entry;
        size_t recordSize = 0;
        std::pair<size_t, size_t> span;

        if (const auto read = readEntry (base, record, directoryEnd, directoryOffset, entry, recordSize, span); read.failed())
            return read;

        spans.push_back (span);
        entries.push_back (std::move (entry));
        record += recordSize;
    }

    // Each entry owns its bytes: several records pointing at one piece of data are refused.
    std::sort (spans.begin(), spans.end());

    // With the spans sorted by start, comparing neighbours finds any overlap: 0-100 and 100-250
    // pass, 0-100 and 90-250 do not.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return fail ("overlapping entries");

    return juce::Result::ok();
}

juce::Result ZipArchive::checkLayout (const juce::String& topLevelName) const
{
    if (entries.empty())
        return fail ("empty");

    // Two entries of one name would be written into one file at once, by several workers.
    std::set<juce::String> paths;

    for (const auto& entry : entries)
    {
        if (entry.isLink)
            return fail ("link entry " + entry.name);

        // The added slash keeps a sibling out: "Foo.vst3x/a" starts with "Foo.vst3" but is not
        // inside it.
        if (entry.name != topLevelName && ! entry.name.startsWith (topLevelName + "/"))
            return fail ("entry outside " + topLevelName + ": " + entry.name);

        // Without its slash, a folder "a/b/" counts as the same path as a file "a/b", so the two
        // cannot stand together.
        const auto path = entry.isFolder ? entry.name.dropLastCharacters (1) : entry.name;

        if (! paths.insert (path).second)
            return fail ("two entries named " + path);

        // An empty part comes from a doubled slash, as in "a//b".
        for (const auto& part : juce::StringArray::fromTokens (path, "/", ""))
            if (part.isEmpty() || part == "." || part == ".." || part.containsChar ('\\'))
                return fail ("bad path " + entry.name);
    }

    return juce::Result::ok();
}

// Only names change. If `to` already holds entries, two names may become equal, which checkLayout
// can find only when it runs after the move.
void ZipArchive::moveFolder (const juce::String& from, const juce::String& to)
{
    if (from == to)
        return;

    // The slash limits the match to the folder and its contents: moving "A/x" to "A/y" turns
    // "A/x/lib.so" into "A/y/lib.so" and leaves "A/xy" alone.
    for (auto& entry : entries)
        if (entry.name.startsWith (from + "/"))
            entry.name = to + entry.name.substring (from.length());
}

// The allocation may give null; inflate reports that when it meets a deflated chunk, while stored
// ones still work.
EntryInflater::EntryInflater()
    : decompressor (libdeflate_alloc_decompressor())
{
}

EntryInflater::~EntryInflater() { libdeflate_free_decompressor (decompressor); }

InflateBuffer::~InflateBuffer()
{
    if (region != nullptr)
        ::munmap (region, capacity);
}

bool InflateBuffer::reserve (size_t size)
{
    if (size > capacity)
    {
        // Nothing is copied to the new region, so growing loses the old bytes and any pointer to
        // them. Unmapping first avoids holding both regions at once.
        if (region != nullptr)
            ::munmap (region, capacity);

        constexpr size_t hugePage = 2 << 20;
        // Rounded up to whole 2 MiB pages: 5 MiB becomes 6 MiB.
        const auto rounded = (size + hugePage - 1) / hugePage * hugePage;
        region = ::mmap (nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

        if (region == MAP_FAILED)
        {
            // mmap's failure value is not null, so it is replaced: the destructor then unmaps
            // nothing, and a later call starts afresh.
            region = nullptr;
            capacity = 0;
            return false;
        }

        ::madvise (region, rounded, MADV_HUGEPAGE); // a hint: without it, plain pages serve
        capacity = rounded;
    }

    return true;
}

// For a deflated chunk, bytes stays valid only until output is next used or destroyed; for a
// stored one, as long as the archive does.
juce::Result EntryInflater::inflate (const ZipArchive::Entry& entry, const ZipArchive::Chunk& chunk, InflateBuffer& output,
                                     const uint8_t*& bytes, uint32_t& crc)
{
    const auto size = chunk.end - chunk.begin;

    if (entry.method == 0)
    {
        bytes = entry.data + chunk.begin;
    }
    else
    {
        // Asking for at least one byte gives an empty chunk a real address, as reserve(0) on a new
        // buffer would leave it null.
        if (! output.reserve (juce::jmax ((size_t) 1, size)))
            return juce::Result::fail ("Out of memory for " + entry.name);

        const auto* input = entry.data + chunk.compressedBegin;
        auto inputSize = chunk.compressedEnd - chunk.compressedBegin;

        // A chunk before a restart point ends its blocks where the next chunk's start,
        // not with a final block: one is added (fixed codes, end of block: 03 00), so it
        // is a whole deflate stream.
        if (chunk.compressedEnd != entry.compressedSize)
        {
            // Copied because the archive's next bytes belong to the following chunk and cannot be
            // overwritten. The vector keeps its storage between chunks.
            completed.assign (input, input + inputSize);
            completed.push_back (0x03);
            completed.push_back (0x00);
            input = completed.data();
            inputSize = completed.size();
        }

        size_t actual = 0;

        // Too much output makes the call itself fail; too little still counts as success, so the
        // length is compared as well.
        if (decompressor == nullptr
            || libdeflate_deflate_decompress (decompressor, input, inputSize, output.data(), size, &actual) != LIBDEFLATE_SUCCESS
            || actual != size)
            return fail ("cannot inflate " + entry.name);

        bytes = output.data();
    }

    crc = libdeflate_crc32 (0, bytes, size);
    return juce::Result::ok();
}

// The order matters, and secondSize is the second piece's uncompressed length. Chunks are joined
// from first to last, whatever order they were inflated in.
uint32_t combineCrc32 (uint32_t first, uint32_t second, size_t secondSize)
{
    return (uint32_t)::crc32_combine (first, second, (z_off_t) secondSize);
}
