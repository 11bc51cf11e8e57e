#include "core/Unpacker.h"

#include "core/FileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

// One file of an archive being unpacked: opened by the first of its chunks to be
// taken, finished by the last.
struct Unpacker::File
{
    const ZipArchive::Entry* entry = nullptr;
    juce::File path;
    std::once_flag opening;
    FileOps::Result opened;
    FileDescriptor fd, directFd;
    std::atomic<bool> directRefused { false };
    std::vector<uint32_t> crcs; // each chunk's own
    std::atomic<size_t> chunksLeft { 0 };
};

// One call of unpack: its files, and how it goes.
struct Unpacker::Job
{
    std::deque<File> files;
    std::mutex mutex;
    std::condition_variable ended;
    size_t tasksLeft = 0;
    FileOps::Result result;
    std::atomic<bool> failed { false };

    void fail (const FileOps::Result& failure)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (result.wasOk())
            result = failure;

        failed = true;
    }

    // The last thing a task does: the job may be gone right after.
    void taskDone()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (--tasksLeft == 0)
            ended.notify_all();
    }
};

// What one worker keeps between chunks: its buffer and inflater.
struct Unpacker::Worker
{
    EntryInflater inflater;
    InflateBuffer buffer;
};

namespace
{
// A write of a MiB or more from page-aligned memory at an aligned place goes to the
// disk directly: filling the page cache with it costs more than the device takes
// to store it, and the flush afterwards has less to do.
constexpr size_t directBlock = 4096, directThreshold = 1 << 20;

// Creates folder and any missing parents below root, remembering each one made.
bool makeFoldersBelow (const juce::File& folder, const juce::File& root, juce::Array<juce::File>& made)
{
    if (folder == root || folder.isDirectory())
        return true;

    if (! makeFoldersBelow (folder.getParentDirectory(), root, made) || ! FileOps::makeFolder (folder))
        return false;

    made.add (folder);
    return true;
}
} // namespace

Unpacker::Unpacker (unsigned workers)
{
    for (unsigned i = 0; i < workers; ++i)
    {
        try
        {
            threads.emplace_back ([this] { work(); });
        }
        catch (const std::system_error&)
        {
            break; // the system refuses more threads: these will do
        }
    }
}

Unpacker::~Unpacker()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }

    wake.notify_all();

    for (auto& thread : threads)
        thread.join();
}

unsigned Unpacker::workersForThisMachine() { return juce::jlimit (2u, 8u, 2 * std::thread::hardware_concurrency()); }

void Unpacker::work()
{
    Worker worker;

    for (;;)
    {
        Task task {};
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this] { return stopping || ! queue.empty(); });

            if (queue.empty())
                return;

            task = queue.front();
            queue.pop_front();
        }

        process (task, worker);
    }
}

// One chunk of a file: opened on its first chunk, inflated into the worker's buffer,
// written at its place (directly to the disk where it can be).
FileOps::Result Unpacker::writeChunk (const Task& task, Worker& worker)
{
    auto& file = *task.file;
    const auto& entry = *file.entry;

    std::call_once (file.opening,
                    [&file]
                    {
                        const auto path = file.path.getFullPathName().toRawUTF8();
                        file.fd = FileDescriptor (::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));

                        // A file system that refuses O_DIRECT leaves directFd closed: no direct writes there.
                        if (! file.fd.isOpen())
                            file.opened = FileOps::failure ("cannot create", file.path, errno);
                        else
                            file.directFd = FileDescriptor (::open (path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECT));
                    });

    if (file.opened.failed())
        return file.opened;

    const auto& chunk = entry.chunks[task.chunk];
    const uint8_t* bytes = nullptr;
    uint32_t crc = 0;

    if (const auto inflated = worker.inflater.inflate (entry, chunk, worker.buffer, bytes, crc); inflated.failed())
        return inflated;

    file.crcs[task.chunk] = crc;
    const auto size = chunk.end - chunk.begin;
    size_t done = 0;

    if (file.directFd.isOpen() && ! file.directRefused && size >= directThreshold && chunk.begin % directBlock == 0
        && reinterpret_cast<uintptr_t> (bytes) % directBlock == 0)
    {
        const auto aligned = size & ~(directBlock - 1);

        if (FileOps::writeAllAt (file.directFd.get(), bytes, aligned, (off_t) chunk.begin))
            done = aligned;
        else if (errno == EINVAL)
            file.directRefused = true; // this file system takes no direct writes: the ordinary way
        else
            return FileOps::failure ("cannot write", file.path, errno);
    }

    if (! FileOps::writeAllAt (file.fd.get(), bytes + done, size - done, (off_t) (chunk.begin + done)))
        return FileOps::failure ("cannot write", file.path, errno);

    return FileOps::Result::ok();
}

// After a file's last chunk: the whole file checked against the archive, flushed, closed.
void Unpacker::finishFile (Job& job, File& file)
{
    const auto& entry = *file.entry;

    if (! job.failed)
    {
        auto crc = file.crcs[0];

        for (size_t i = 1; i < entry.chunks.size(); ++i)
            crc = combineCrc32 (crc, file.crcs[i], entry.chunks[i].end - entry.chunks[i].begin);

        if (crc != entry.crc32)
            job.fail (FileOps::Result::fail ("Damaged archive: CRC mismatch in " + entry.name));
        else if (::fsync (file.fd.get()) != 0)
            job.fail (FileOps::failure ("cannot flush", file.path, errno));
    }

    file.directFd.close();

    if (! file.fd.close() && ! job.failed)
        job.fail (FileOps::failure ("cannot write", file.path, errno));
}

void Unpacker::process (const Task& task, Worker& worker)
{
    auto& job = *task.job;
    auto& file = *task.file;

    if (! job.failed)
        if (const auto written = writeChunk (task, worker); written.failed())
            job.fail (written);

    if (--file.chunksLeft == 0 && file.fd.isOpen())
        finishFile (job, file);

    job.taskDone();
}

FileOps::Result Unpacker::unpack (const ZipArchive& zip, const juce::File& payload)
{
    Job job;
    juce::Array<juce::File> folders { payload };
    std::vector<Task> tasks;

    for (const auto& entry : zip.getEntries())
    {
        const auto target = payload.getChildFile (entry.isFolder ? entry.name.dropLastCharacters (1) : entry.name);
        const auto folder = entry.isFolder ? target : target.getParentDirectory();

        // Parents first: an archive need not list every folder before its files.
        if (! makeFoldersBelow (folder, payload, folders))
            return FileOps::failure ("cannot create", folder, errno);

        if (entry.isFolder)
            continue;

        auto& file = job.files.emplace_back();
        file.entry = &entry;
        file.path = target;
        file.crcs.resize (entry.chunks.size());
        file.chunksLeft = entry.chunks.size();

        for (size_t chunk = 0; chunk < entry.chunks.size(); ++chunk)
            tasks.push_back ({ &job, &file, chunk });
    }

    job.tasksLeft = tasks.size();

    if (threads.empty())
    {
        Worker here;

        for (const auto& task : tasks)
            process (task, here);
    }
    else if (! tasks.empty())
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            queue.insert (queue.end(), tasks.begin(), tasks.end());
        }

        wake.notify_all();
        std::unique_lock<std::mutex> lock (job.mutex);
        job.ended.wait (lock, [&job] { return job.tasksLeft == 0; });
    }

    if (job.failed)
        return job.result;

    for (const auto& folder : folders)
        if (const auto flushed = FileOps::syncFolder (folder); flushed.failed())
            return flushed;

    return FileOps::Result::ok();
}
