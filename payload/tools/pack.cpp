// Packs the payload archives: a standard zip archive (what unzip and bsdtar read)
// with the entries in the order given, folders stored, files deflated, the Unix
// permission bits, times and owners in the usual extra fields, as Info-ZIP writes
// them. A file larger than one chunk gets a restart point every chunk: a full flush,
// after which its deflate stream needs nothing that came before, so the installer
// can inflate the chunks of one file on several cores. The restart points are listed
// in an extra field of the central directory (ID 0x6d6f, "om": pairs of 32-bit
// compressed and uncompressed offsets), which other readers skip.
//
// usage: om_pack ARCHIVE CHUNK_BYTES PATH...   (paths relative to the working folder;
//        a folder's path ends with "/")
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

void put16 (Bytes& out, unsigned value)
{
    out.push_back ((unsigned char) (value & 0xff));
    out.push_back ((unsigned char) ((value >> 8) & 0xff));
}

void put32 (Bytes& out, uint32_t value)
{
    put16 (out, value & 0xffff);
    put16 (out, value >> 16);
}

void putBytes (Bytes& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    out.insert (out.end(), bytes, bytes + size);
}

struct Entry
{
    std::string name;
    bool folder = false;
    uint32_t mode = 0, mtime = 0, uid = 0, gid = 0, crc = 0, size = 0, localOffset = 0;
    Bytes data;                                          // as stored in the archive
    std::vector<std::pair<uint32_t, uint32_t>> restarts; // compressed and uncompressed offsets
};

// Raw deflate at zlib's default level, with a full flush after every chunk.
bool deflateWithRestarts (const Bytes& input, size_t chunk, Entry& entry)
{
    z_stream stream {};

    if (deflateInit2 (&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;

    entry.data.resize (deflateBound (&stream, (uLong) input.size()) + 5 * (input.size() / chunk + 1) + 64);
    stream.next_out = entry.data.data();
    stream.avail_out = (uInt) entry.data.size();
    size_t done = 0;
    bool ok = true;

    while (ok)
    {
        const auto piece = std::min (chunk, input.size() - done);
        const bool last = done + piece == input.size();
        stream.next_in = const_cast<Bytes::value_type*> (input.data() + done);
        stream.avail_in = (uInt) piece;
        ok = deflate (&stream, last ? Z_FINISH : Z_FULL_FLUSH) == (last ? Z_STREAM_END : Z_OK) && stream.avail_in == 0;
        done += piece;

        if (last)
            break;

        entry.restarts.push_back ({ (uint32_t) stream.total_out, (uint32_t) stream.total_in });
    }

    entry.data.resize (stream.total_out);
    deflateEnd (&stream);
    return ok;
}

bool load (const std::string& path, size_t chunk, Entry& entry)
{
    struct stat info;

    if (::lstat (path.c_str(), &info) != 0)
        return false;

    entry.name = path;
    entry.folder = ! path.empty() && path.back() == '/';
    entry.mode = info.st_mode;
    entry.mtime = (uint32_t) info.st_mtime;
    entry.uid = info.st_uid;
    entry.gid = info.st_gid;

    if (entry.folder)
        return S_ISDIR (info.st_mode);

    std::ifstream file (path, std::ios::binary);
    const Bytes input ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    entry.size = (uint32_t) input.size();
    entry.crc = (uint32_t) crc32 (0, input.data(), (uInt) input.size());
    return file.good() || file.eof() ? deflateWithRestarts (input, chunk, entry) : false;
}

// The MS-DOS date and time of the header, in local time (the build sets TZ).
void putDosTime (Bytes& out, uint32_t time)
{
    const auto seconds = (time_t) time;
    struct tm local
    {
    };
    ::localtime_r (&seconds, &local);
    put16 (out, (unsigned) ((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2)));
    put16 (out, (unsigned) (((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday));
}

void putUnixOwners (Bytes& out, const Entry& entry)
{
    put16 (out, 0x7875);
    put16 (out, 11);
    out.push_back (1);
    out.push_back (4);
    put32 (out, entry.uid);
    out.push_back (4);
    put32 (out, entry.gid);
}

void putHeaderStart (Bytes& out, const Entry& entry)
{
    put16 (out, entry.folder ? 10 : 20); // version needed: 1.0 to store, 2.0 to inflate
    put16 (out, 0);
    put16 (out, entry.folder ? 0 : 8);
    putDosTime (out, entry.mtime);
    put32 (out, entry.crc);
    put32 (out, (uint32_t) entry.data.size());
    put32 (out, entry.size);
    put16 (out, (unsigned) entry.name.size());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;

    const auto chunk = (size_t) std::strtoull (argv[2], nullptr, 10);
    std::vector<Entry> entries;
    Bytes archive;

    if (chunk == 0)
        return 2;

    for (int i = 3; i < argc; ++i)
    {
        Entry entry;

        if (! load (argv[i], chunk, entry))
        {
            std::fprintf (stderr, "om_pack: cannot pack %s\n", argv[i]);
            return 1;
        }

        // Local header: times (modification and access) and owners.
        entry.localOffset = (uint32_t) archive.size();
        put32 (archive, 0x04034b50);
        putHeaderStart (archive, entry);
        put16 (archive, 13 + 15);
        putBytes (archive, entry.name.data(), entry.name.size());
        put16 (archive, 0x5455);
        put16 (archive, 9);
        archive.push_back (3);
        put32 (archive, entry.mtime);
        put32 (archive, entry.mtime);
        putUnixOwners (archive, entry);
        putBytes (archive, entry.data.data(), entry.data.size());
        entries.push_back (std::move (entry));
    }

    const auto directoryOffset = (uint32_t) archive.size();

    for (const auto& entry : entries)
    {
        const auto restartBytes = entry.restarts.empty() ? 0u : (unsigned) (4 + 8 * entry.restarts.size());
        put32 (archive, 0x02014b50);
        put16 (archive, (3 << 8) | 30); // made by Info-ZIP's conventions: Unix, 3.0
        putHeaderStart (archive, entry);
        put16 (archive, 9 + 15 + restartBytes);
        put16 (archive, 0);                                                // comment
        put16 (archive, 0);                                                // disk
        put16 (archive, 0);                                                // internal attributes
        put32 (archive, (entry.mode << 16) | (entry.folder ? 0x10u : 0u)); // Unix mode, MS-DOS folder bit
        put32 (archive, entry.localOffset);
        putBytes (archive, entry.name.data(), entry.name.size());
        put16 (archive, 0x5455);
        put16 (archive, 5);
        archive.push_back (3);
        put32 (archive, entry.mtime);
        putUnixOwners (archive, entry);

        if (! entry.restarts.empty())
        {
            put16 (archive, 0x6d6f);
            put16 (archive, restartBytes - 4);

            for (const auto& [compressed, uncompressed] : entry.restarts)
            {
                put32 (archive, compressed);
                put32 (archive, uncompressed);
            }
        }
    }

    const auto directorySize = (uint32_t) archive.size() - directoryOffset;
    put32 (archive, 0x06054b50);
    put16 (archive, 0);
    put16 (archive, 0);
    put16 (archive, (unsigned) entries.size());
    put16 (archive, (unsigned) entries.size());
    put32 (archive, directorySize);
    put32 (archive, directoryOffset);
    put16 (archive, 0);

    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (archive.data()), (std::streamsize) archive.size());
    return out.good() ? 0 : 1;
}
