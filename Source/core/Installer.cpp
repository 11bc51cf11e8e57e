#include "Installer.h"

#include "BinaryData.h"
#include "FileOps.h"
#include "ZipArchive.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Installer
{
namespace
{
    // Inflate buffers shared by the formats of one pass. There are as many as the
    // machine has cores: that bounds both the memory (each holds the largest file
    // of an archive) and the inflating going on at once. A format holds one only
    // while it inflates and writes a file, not while the disk flushes it.
    class BufferPool
    {
    public:
        explicit BufferPool (size_t capacityToUse)
            : capacity (std::max<size_t> (1, capacityToUse))
        {
        }

        struct Release
        {
            BufferPool* pool;
            void operator() (InflateBuffer* buffer) const { pool->giveBack (buffer); }
        };

        using Lease = std::unique_ptr<InflateBuffer, Release>;

        Lease acquire()
        {
            std::unique_lock<std::mutex> lock (mutex);
            available.wait (lock, [this] { return ! idle.empty() || all.size() < capacity; });

            if (idle.empty())
            {
                all.push_back (std::make_unique<InflateBuffer>());
                idle.push_back (all.back().get());
            }

            auto* buffer = idle.back();
            idle.pop_back();
            return Lease (buffer, Release { this });
        }

    private:
        void giveBack (InflateBuffer* buffer)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                idle.push_back (buffer);
            }
            available.notify_one();
        }

        const size_t capacity;
        std::mutex mutex;
        std::condition_variable available;
        std::vector<std::unique_ptr<InflateBuffer>> all;
        std::vector<InflateBuffer*> idle;
    };

    // An advisory lock on an install folder, held while one run works in it. It is
    // taken on the folder itself, so no lock file lies where a plug-in host looks.
    class FolderLock
    {
    public:
        FolderLock (const juce::File& folder, int timeoutMs)
            : fd (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        {
            if (fd < 0)
            {
                result = FileOps::failure ("cannot open", folder, errno);
                return;
            }

            const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
            {
                if (errno == EINTR)
                    continue;

                if (errno != EWOULDBLOCK)
                {
                    result = FileOps::failure ("cannot lock", folder, errno);
                    return;
                }

                if (juce::Time::getMillisecondCounter() >= deadline)
                {
                    result = juce::Result::fail ("another installer is still working in " + folder.getFullPathName());
                    return;
                }

                juce::Thread::sleep (20);
            }
        }

        ~FolderLock()
        {
            if (fd >= 0)
                ::close (fd); // releases the lock
        }

        juce::Result result = juce::Result::ok();

    private:
        const int fd;
        JUCE_DECLARE_NON_COPYABLE (FolderLock)
    };

    // Hidden, and without the bundle's extension, so no plug-in host takes a
    // staging folder (or a bundle inside it, one level further down) for a bundle.
    juce::String stagingPrefix (const juce::File& bundlePath)
    {
        return "." + bundlePath.getFileNameWithoutExtension() + ".staging-" + bundlePath.getFileExtension().substring (1) + "-";
    }

    // Inside a staging folder: the new bundle, the old bundle while it is moved aside
    // (put back by the next run if this one stops there), and a bundle being removed.
    const char* const payloadFolder = "payload";
    const char* const asideFolder = "old";
    const char* const removedFolder = "removed";

    // A new staging folder with a name no other run has, made by this run.
    juce::Result makeStagingFolder (const juce::File& bundlePath, juce::File& staging)
    {
        const auto folder = bundlePath.getParentDirectory();
        auto pattern = folder.getChildFile (stagingPrefix (bundlePath) + "XXXXXX").getFullPathName().toStdString();

        if (::mkdtemp (pattern.data()) == nullptr)
            return FileOps::failure ("cannot create a staging folder in", folder, errno);

        staging = juce::File (juce::String::fromUTF8 (pattern.c_str()));
        return juce::Result::ok();
    }

    bool moveTo (const juce::File& from, const juce::File& to)
    {
        return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
    }

    // Staging folders of earlier runs that stopped (no live run has one: the caller
    // holds the folder's lock). An old bundle one of them moved aside is put back
    // when nothing took its place; then each is removed.
    juce::Result clearLeftovers (const juce::File& bundlePath)
    {
        auto result = juce::Result::ok();
        const auto leftovers =
            bundlePath.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, stagingPrefix (bundlePath) + "*");

        for (const auto& leftover : leftovers)
        {
            const auto aside = leftover.getChildFile (asideFolder).getChildFile (bundlePath.getFileName());

            if (! FileOps::existsNoFollow (bundlePath) && FileOps::existsNoFollow (aside) && ! moveTo (aside, bundlePath))
                result = FileOps::failure ("cannot put back", bundlePath, errno);

            if (const auto removed = FileOps::removeTree (leftover); removed.failed() && result.wasOk())
                result = removed;
        }

        return result;
    }

    bool makeFolder (const juce::File& folder)
    {
        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || (errno == EEXIST && folder.isDirectory());
    }

    // Creates folder and any missing parents below root, remembering each one made.
    bool makeFoldersBelow (const juce::File& folder, const juce::File& root, juce::Array<juce::File>& made)
    {
        if (folder == root || folder.isDirectory())
            return true;

        if (! makeFoldersBelow (folder.getParentDirectory(), root, made) || ! makeFolder (folder))
            return false;

        made.add (folder);
        return true;
    }

    juce::Result unpackInto (const ZipArchive& zip, const juce::File& payload, BufferPool& buffers)
    {
        juce::Array<juce::File> folders { payload };
        EntryInflater inflater;

        for (const auto& entry : zip.getEntries())
        {
            const auto target = payload.getChildFile (entry.isFolder ? entry.name.dropLastCharacters (1) : entry.name);
            const auto folder = entry.isFolder ? target : target.getParentDirectory();

            // Parents first: an archive need not list every folder before its files.
            if (! makeFoldersBelow (folder, payload, folders))
                return FileOps::failure ("cannot create", folder, errno);

            if (entry.isFolder)
                continue;

            FileOps::OutputFile output;
            {
                const auto buffer = buffers.acquire();

                if (const auto inflated = inflater.inflate (entry, *buffer); inflated.failed())
                    return inflated;

                if (const auto written = output.create (target); written.failed())
                    return written;

                if (const auto written = output.write (buffer->data(), buffer->size()); written.failed())
                    return written;
            }

            if (const auto flushed = output.flushAndClose(); flushed.failed())
                return flushed;
        }

        for (const auto& folder : folders)
            if (const auto flushed = FileOps::syncFolder (folder); flushed.failed())
                return flushed;

        return juce::Result::ok();
    }

    // Puts the staged bundle at the bundle path with one rename: the path holds the
    // old bundle or the new one, never a mixture, whenever the process stops.
    juce::Result swapIn (const juce::File& staged, const juce::File& bundlePath, const juce::File& staging)
    {
        if (! FileOps::existsNoFollow (bundlePath))
            return moveTo (staged, bundlePath) ? juce::Result::ok() : FileOps::failure ("cannot move the new bundle to", bundlePath, errno);

        const auto from = staged.getFullPathName().toRawUTF8();
        const auto to = bundlePath.getFullPathName().toRawUTF8();

        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0)
            return juce::Result::ok();

        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return FileOps::failure ("cannot move the new bundle to", bundlePath, errno);

        // No exchange on this file system (NFS, SMB, some FUSE): the old bundle moves
        // into the staging folder first, where the next run puts it back should this
        // one stop before the new bundle is in place.
        const auto aside = staging.getChildFile (asideFolder);
        const auto old = aside.getChildFile (bundlePath.getFileName());

        if (! makeFolder (aside) || ! moveTo (bundlePath, old))
            return FileOps::failure ("cannot move the old bundle away from", bundlePath, errno);

        if (moveTo (staged, bundlePath))
            return juce::Result::ok();

        const auto result = FileOps::failure ("cannot move the new bundle to", bundlePath, errno);
        moveTo (old, bundlePath);
        return result;
    }

    juce::Result install (const juce::File& bundlePath, const Archive& archive, BufferPool& buffers, int lockTimeoutMs)
    {
        if (bundlePath == juce::File())
            return juce::Result::fail ("no install folder");

        ZipArchive zip;
        auto result = zip.open (archive.data, archive.size);

        if (result.wasOk())
            result = zip.checkLayout (bundlePath.getFileName());

        const auto folder = bundlePath.getParentDirectory();

        if (result.wasOk())
            result = FileOps::makeFolders (folder);

        if (result.failed())
            return result;

        const FolderLock lock (folder, lockTimeoutMs);

        if (lock.result.failed())
            return lock.result;

        // A remainder that cannot be removed stays hidden; it does not stop the install.
        clearLeftovers (bundlePath);

        juce::File staging;
        result = makeStagingFolder (bundlePath, staging);

        if (result.failed())
            return result;

        const auto payload = staging.getChildFile (payloadFolder);
        const auto staged = payload.getChildFile (bundlePath.getFileName());
        result = makeFolder (payload) ? unpackInto (zip, payload, buffers) : FileOps::failure ("cannot create", payload, errno);

        if (result.wasOk())
            result = swapIn (staged, bundlePath, staging);

        FileOps::removeTree (staging);
        FileOps::syncFolder (folder);

        // A failure names the file as the user knows it, not its place in the staging folder.
        return result.wasOk()
            ? result
            : juce::Result::fail (result.getErrorMessage().replace (payload.getFullPathName() + "/", folder.getFullPathName() + "/"));
    }
} // namespace

Archives embeddedArchives()
{
    return { Archive { BinaryData::vst3_zip, (size_t) BinaryData::vst3_zipSize },
             Archive { BinaryData::clap_zip, (size_t) BinaryData::clap_zipSize },
             Archive { BinaryData::lv2_zip, (size_t) BinaryData::lv2_zipSize } };
}

juce::Result installBundle (const juce::File& bundlePath, const Archive& archive, int lockTimeoutMs)
{
    BufferPool buffers (1);
    return install (bundlePath, archive, buffers, lockTimeoutMs);
}

juce::Result uninstallBundle (const juce::File& bundlePath, int lockTimeoutMs)
{
    if (bundlePath == juce::File())
        return juce::Result::fail ("no install folder");

    const auto folder = bundlePath.getParentDirectory();

    if (! folder.isDirectory())
        return juce::Result::ok();

    const FolderLock lock (folder, lockTimeoutMs);

    if (lock.result.failed())
        return lock.result;

    // What an earlier run could not remove is retried, and fails this run while it stays.
    auto result = clearLeftovers (bundlePath);

    if (! FileOps::existsNoFollow (bundlePath))
        return result;

    // Moved aside first, so the bundle disappears at once rather than file by file.
    juce::File staging;
    auto removed = makeStagingFolder (bundlePath, staging);

    if (removed.wasOk())
    {
        const auto doomed = staging.getChildFile (removedFolder);

        if (makeFolder (doomed) && moveTo (bundlePath, doomed.getChildFile (bundlePath.getFileName())))
            removed = FileOps::removeTree (staging);
        else
            removed = FileOps::failure ("cannot move away", bundlePath, errno);
    }

    // When it cannot be moved (a folder that may not change), what can go goes in place.
    if (removed.failed() && FileOps::existsNoFollow (bundlePath))
    {
        if (staging != juce::File())
            FileOps::removeTree (staging);

        if (FileOps::removeTree (bundlePath).wasOk())
            removed = juce::Result::ok();
    }

    FileOps::syncFolder (folder);
    return result.failed() ? result : removed;
}

bool PassOutcome::succeeded() const
{
    return ! formats.empty()
        && std::all_of (formats.begin(), formats.end(), [] (const FormatOutcome& outcome) { return outcome.result.wasOk(); });
}

PassOutcome runPass (std::array<bool, numFormats>& selected, bool uninstallMode, const Settings::InstallFolders& installFolders,
                     const juce::String& productName, const Archives& archives)
{
    PassOutcome outcome;
    std::vector<std::vector<size_t>> groups; // indexes into outcome.formats; one group per install folder

    for (int format = 0; format < numFormats; ++format)
    {
        if (! std::exchange (selected[(size_t) format], false))
            continue;

        const auto bundle = bundlePathFor (installFolders[(size_t) format], productName, format);
        const auto folder = bundle.getParentDirectory();
        outcome.formats.push_back ({ format, bundle, juce::Result::ok() });

        // Formats sharing a folder go one after the other: they would only wait for its lock.
        auto sameFolder =
            std::find_if (groups.begin(), groups.end(),
                          [&] (const std::vector<size_t>& group)
                          { return bundle != juce::File() && outcome.formats[group.front()].bundlePath.getParentDirectory() == folder; });

        if (sameFolder == groups.end())
            groups.push_back ({ outcome.formats.size() - 1 });
        else
            sameFolder->push_back (outcome.formats.size() - 1);
    }

    BufferPool buffers (std::min<size_t> (groups.size(), std::max (1u, std::thread::hardware_concurrency())));

    auto process = [&] (const std::vector<size_t>& group)
    {
        for (const auto index : group)
        {
            auto& format = outcome.formats[index];
            format.result = uninstallMode ? uninstallBundle (format.bundlePath)
                                          : install (format.bundlePath, archives[(size_t) format.format], buffers, defaultLockTimeoutMs);
        }
    };

    std::vector<std::thread> workers;

    for (size_t i = 1; i < groups.size(); ++i)
        workers.emplace_back (process, std::cref (groups[i]));

    if (! groups.empty())
        process (groups.front());

    for (auto& worker : workers)
        worker.join();

    return outcome;
}
} // namespace Installer
