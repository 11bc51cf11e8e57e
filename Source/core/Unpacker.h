#pragma once

#include "core/FileOps.h"
#include "core/ZipArchive.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Unpacks archives into staging folders in a stream. A few workers, shared by
// every format of a pass, take the chunks of every file in turn: any of them
// inflates any chunk into a buffer of its own (reused, a few MiB), and writes it at
// its place in the file at once, while the others inflate. Large chunks go to the
// disk directly (direct I/O) where the file system allows. A file's size and CRC-32
// are checked over the whole file, and it is flushed to disk, once its last chunk
// is written; the folders are flushed before unpack returns.
class Unpacker
{
public:
    // Starts the workers; where the system refuses a thread there are fewer, and
    // with none, unpack does the work on its caller's thread.
    explicit Unpacker (unsigned workers);
    ~Unpacker();

    // The workers a pass uses: two for each core (at most eight), so the cores
    // inflate while workers wait for the disk (a chunk takes about as long to write
    // as to inflate).
    static unsigned workersForThisMachine();

    // Every entry of the archive, under payload. On failure the files are left as
    // they are (the caller removes its staging folder).
    FileOps::Result unpack (const ZipArchive& zip, const juce::File& payload);

private:
    struct File;
    struct Job;
    struct Worker;

    struct Task
    {
        Job* job;
        File* file;
        size_t chunk;
    };

    void work();
    static void process (const Task& task, Worker& worker);
    static FileOps::Result writeChunk (const Task& task, Worker& worker);
    static void finishFile (Job& job, File& file);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    bool stopping = false;
    std::vector<std::thread> threads;

    JUCE_DECLARE_NON_COPYABLE (Unpacker)
};
