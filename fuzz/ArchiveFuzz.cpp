// The archive reader on any bytes: the directory, the layout check, and the
// inflating and CRC check of every entry small enough to hold.
#include "ZipArchive.h"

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
        if (! entry.isFolder && entry.size <= (1u << 20))
            inflater.inflate (entry, buffer);

    return 0;
}
