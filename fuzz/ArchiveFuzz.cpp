// The archive reader on any bytes: the directory with its restart points, the
// layout check, and the inflating of every entry small enough to hold, chunk by
// chunk, with its CRC-32 joined from the chunks'.
#include "core/ZipArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZipArchive zip;

    if (zip.open (data, size).failed())
        return 0;

    zip.checkLayout ("Halcyra.lv2");
    EntryInflater inflater;
    InflateBuffer buffer;

    for (const auto& entry : zip.getEntries())
    {
        if (entry.isFolder || entry.size > (1u << 20))
            continue;

        uint32_t crc = 0;

        for (const auto& chunk : entry.chunks)
        {
            const uint8_t* bytes = nullptr;
            uint32_t chunkCrc = 0;

            if (inflater.inflate (entry, chunk, buffer, bytes, chunkCrc).failed())
                break;

            crc = chunk.begin == 0 ? chunkCrc : combineCrc32 (crc, chunkCrc, chunk.end - chunk.begin);
        }
    }

    return 0;
}
