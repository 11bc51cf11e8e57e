// The whole three-format install pass, each run a fresh process writing into a
// fresh folder, against its peers on the same three archives:
//   unzip          unzip -o -q of each archive
//   bsdtar         bsdtar -xf of each archive
//   bsdtar+fsync   the same, then an fsync of every file and folder (our durability)
//   floor          the unpacked tree copied from memory (tmpfs), every file and folder fsynced
//   direct floor   the unpacked tree written from memory with the pass's own writes:
//                  4 MiB pieces, direct where aligned, every file and folder fsynced
//   inflate floor  every chunk of the three archives inflated and its CRC-32 checked,
//                  on every core, nothing written: what the pass costs without a disk
// Every run is a shell command; the previous output is removed and flushed, and the
// disk given a moment to settle, outside the timing, for every contender alike. One
// warm-up round is discarded; then each round times the pass and each peer back to
// back, in alternating order, and the medians, minima and maxima of the paired
// ratios are printed. Given archive folders of larger payloads (scripts/bench makes
// them at two and four times the size), the pass's time on each is paired the same
// way with its time on the product's, and the peak private (anonymous) memory of
// one pass is measured on each. Build with -DOM_FULL_PAYLOAD=ON for the product's
// real sizes.
//
// Then the command-line program against the same pass: its full install, its
// install over bundles that are as carried (nothing written) and its --check
// there, paired round by round, and its status.
//
// usage: om_bench_install [ROUNDS, at least 9; default 11] [NAME=ARCHIVE_FOLDER...]
//        om_bench_install --pass HOME [ARCHIVE_FOLDER]   (one pass: what each timed run of ours executes)
//        om_bench_install --write-tree TREE FOLDER       (the direct floor)
//        om_bench_install --inflate                      (the inflate floor)
#include "BinaryData.h"
#include "Spread.h"
#include "core/FileOps.h"
#include "core/Installer.h"
#include "core/ZipArchive.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
struct Contender
{
    const char* name;
    juce::String command; // with %DIR% for the output folder
};

pid_t start (const juce::String& command)
{
    const char* argv[] = { "/bin/sh", "-c", command.toRawUTF8(), nullptr };
    pid_t pid = 0;
    return ::posix_spawn (&pid, "/bin/sh", nullptr, nullptr, const_cast<char**> (argv), environ) == 0 ? pid : -1;
}

bool finish (pid_t pid)
{
    int status = 0;
    return pid > 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Seconds one run takes, after its output folder is emptied and the disk settled.
double timeRun (const Contender& contender, const juce::File& output)
{
    output.deleteRecursively();
    output.createDirectory();
    ::sync();
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the removal's discards settle

    const auto began = std::chrono::steady_clock::now();
    const bool ok = finish (start (contender.command.replace ("%DIR%", output.getFullPathName().quoted())));
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();

    if (! ok)
        std::fprintf (stderr, "%s failed\n", contender.name);

    return seconds;
}

// The most anonymous memory a process held, sampled every millisecond (in MiB).
double peakAnonymousMemory (pid_t pid)
{
    long peak = 0;
    const auto status = juce::File ("/proc/" + juce::String (pid) + "/status");

    for (;;)
    {
        int result = 0;

        if (::waitpid (pid, &result, WNOHANG) == pid)
            return (double) peak / 1024.0;

        for (const auto& line : juce::StringArray::fromLines (status.loadFileAsString()))
            if (line.startsWith ("RssAnon:"))
                peak = std::max (peak, (long) line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue());

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

// One pass, spawned directly, so the process sampled is the pass itself.
pid_t spawnPass (const juce::File& home, const juce::File& archiveFolder)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto homePath = home.getFullPathName(), archives = archiveFolder.getFullPathName();
    const char* arguments[] = { exe.toRawUTF8(), "--pass", homePath.toRawUTF8(),
                                archiveFolder == juce::File() ? nullptr : archives.toRawUTF8(), nullptr };
    pid_t pid = 0;
    ::posix_spawn (&pid, exe.toRawUTF8(), nullptr, nullptr, const_cast<char**> (arguments), environ);
    return pid;
}

// One pass, with the archives the program carries or, given a folder, its vst3.zip,
// clap.zip and lv2.zip, mapped from the files as the program's own are.
int onePass (const juce::File& home, const juce::File& archiveFolder)
{
    auto archives = Installer::embeddedArchives();
    std::vector<std::unique_ptr<juce::MemoryMappedFile>> mapped;

    if (archiveFolder != juce::File())
    {
        for (size_t format = 0; format < (size_t) numFormats; ++format)
        {
            mapped.push_back (std::make_unique<juce::MemoryMappedFile> (
                archiveFolder.getChildFile (format_extensions[(int) format].substring (1) + ".zip"), juce::MemoryMappedFile::readOnly));
            archives[format] = { mapped.back()->getData(), mapped.back()->getSize() };
        }
    }

    std::array<bool, numFormats> selected { true, true, true };
    return Installer::runPass (selected, false, Settings::defaultInstallFolders (home), OM_PRODUCT_NAME, archives).succeeded() ? 0 : 1;
}

// The direct floor: every file of the tree written anew from its memory (tmpfs,
// mapped), as the pass writes, each flushed, then every folder.
int writeTree (const juce::File& tree, const juce::File& folder)
{
    constexpr size_t piece = 4 << 20, block = 4096;
    std::vector<juce::File> folders { folder };

    for (const auto& entry : juce::RangedDirectoryIterator (tree, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto target = folder.getChildFile (entry.getFile().getRelativePathFrom (tree));

        if (entry.isDirectory())
        {
            target.createDirectory();
            folders.push_back (target);
            continue;
        }

        const juce::MemoryMappedFile source (entry.getFile(), juce::MemoryMappedFile::readOnly);
        const auto* bytes = static_cast<const char*> (source.getData());
        const auto path = target.getFullPathName().toRawUTF8();
        const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int direct = ::open (path, O_WRONLY | O_CLOEXEC | O_DIRECT);

        for (size_t at = 0; at < source.getSize(); at += piece)
        {
            const auto size = std::min (piece, source.getSize() - at), aligned = size >= (1 << 20) ? size & ~(block - 1) : 0;

            if ((aligned > 0 && ! FileOps::writeAllAt (direct, bytes + at, aligned, (off_t) at))
                || ! FileOps::writeAllAt (fd, bytes + at + aligned, size - aligned, (off_t) (at + aligned)))
                return 1;
        }

        if (::fsync (fd) != 0)
            return 1;

        ::close (direct);
        ::close (fd);
    }

    for (const auto& made : folders)
        if (FileOps::syncFolder (made).failed())
            return 1;

    return 0;
}

// The inflate floor: every chunk of the carried archives inflated and its CRC-32
// checked against the archive's (combined per entry), on every core; nothing written.
int inflateAll()
{
    struct Piece
    {
        const ZipArchive::Entry* entry;
        size_t chunk;
    };

    std::vector<ZipArchive> zips (numFormats);
    std::vector<Piece> pieces;
    const auto archives = Installer::embeddedArchives();

    for (size_t format = 0; format < (size_t) numFormats; ++format)
    {
        if (zips[format].open (archives[format].data, archives[format].size).failed())
            return 1;

        for (const auto& entry : zips[format].getEntries())
            for (size_t chunk = 0; chunk < entry.chunks.size(); ++chunk)
                pieces.push_back ({ &entry, chunk });
    }

    std::vector<uint32_t> crcs (pieces.size());
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::vector<std::thread> workers;

    for (unsigned i = 0; i < std::max (1u, std::thread::hardware_concurrency()); ++i)
        workers.emplace_back (
            [&]
            {
                EntryInflater inflater;
                InflateBuffer buffer;

                for (size_t at; (at = next++) < pieces.size();)
                {
                    const uint8_t* bytes = nullptr;

                    if (inflater.inflate (*pieces[at].entry, pieces[at].entry->chunks[pieces[at].chunk], buffer, bytes, crcs[at]).failed())
                        failed = true;
                }
            });

    for (auto& worker : workers)
        worker.join();

    // Each entry's CRC-32 from its chunks', in order.
    for (size_t at = 0; at < pieces.size() && ! failed; ++at)
    {
        const auto& entry = *pieces[at].entry;
        uint32_t crc = crcs[at];

        for (size_t chunk = 1; chunk < entry.chunks.size(); ++chunk)
            crc = combineCrc32 (crc, crcs[at + chunk], entry.chunks[chunk].end - entry.chunks[chunk].begin);

        failed = crc != entry.crc32;
        at += entry.chunks.size() - 1;
    }

    return failed ? 1 : 0;
}

// Seconds a command takes, the disk settled first; what it works on is left as it is.
double timeCommand (const juce::String& command)
{
    ::sync();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto began = std::chrono::steady_clock::now();

    if (! finish (start (command)))
        std::fprintf (stderr, "failed: %s\n", command.toRawUTF8());

    return std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
}

// The command-line program's install against the pass (the window's), each a whole
// process on the same payload; its install over bundles that are as carried and
// its --check there, against its own full install; its status, in milliseconds.
void measureCommandLine (int rounds, const juce::File& scratch, const juce::String& self)
{
    const auto home = scratch.getChildFile ("cli-home"), passHome = scratch.getChildFile ("pass-home");
    const auto cli = "env -u SUDO_USER -u DOAS_USER -u PKEXEC_UID HOME=" + home.getFullPathName().quoted() + " "
        + juce::File (OM_CLI_PATH).getFullPathName().quoted() + " ";
    std::vector<double> fullOverPass, unchangedOverFull, checkOverFull, status;

    for (int round = 0; round <= rounds; ++round)
    {
        double full = 0, pass = 0;

        const auto timeFull = [&]
        {
            home.deleteRecursively();
            home.createDirectory();
            full = timeCommand (cli + "install --quiet");
        };
        const auto timePass = [&]
        {
            passHome.deleteRecursively();
            passHome.createDirectory();
            pass = timeCommand (self + " --pass " + passHome.getFullPathName().quoted());
        };

        // A B in one round, B A in the next; the full install leaves what the others look at.
        if (round % 2 == 0)
            timePass(), timeFull();
        else
            timeFull(), timePass();

        const auto unchanged = timeCommand (cli + "install --quiet");
        const auto check = timeCommand (cli + "install --check >/dev/null");
        const auto statusTime = timeCommand (cli + "status >/dev/null");

        if (round == 0)
            continue; // warm-up

        fullOverPass.push_back (full / pass);
        unchangedOverFull.push_back (unchanged / full);
        checkOverFull.push_back (check / full);
        status.push_back (statusTime * 1000.0);
    }

    const auto print = [] (const char* what, const std::vector<double>& values, const char* unit)
    {
        const auto figures = spread (values);
        std::printf ("%-42s median %.3f%s (min %.3f, max %.3f), n %zu\n", what, figures.median, unit, figures.low, figures.high,
                     values.size());
    };

    std::printf ("\nthe command-line program, whole processes\n");
    print ("install / the window's pass", fullOverPass, "");
    print ("install, all as carried / install", unchangedOverFull, "");
    print ("install --check, all as carried / install", checkOverFull, "");
    print ("status", status, " ms");
    home.deleteRecursively();
    passHome.deleteRecursively();
}

// Times of the pass on the product's archives and on larger ones, paired, and the
// peak private memory of one pass on each.
void measureScaling (const std::vector<std::pair<juce::String, juce::File>>& payloads, int rounds, const juce::File& scratch,
                     const juce::String& self)
{
    std::vector<std::vector<double>> times (payloads.size()), ratios (payloads.size());
    const auto output = scratch.getChildFile ("scaled");

    for (int round = 0; round <= rounds; ++round)
    {
        // Each payload in turn, the order reversed every other round.
        std::vector<double> these (payloads.size());

        for (size_t i = 0; i < payloads.size(); ++i)
        {
            const auto which = round % 2 == 0 ? i : payloads.size() - 1 - i;
            these[which] = timeRun ({ "pass", self + " --pass %DIR% " + payloads[which].second.getFullPathName().quoted() }, output);
        }

        if (round == 0)
            continue; // warm-up

        for (size_t i = 0; i < payloads.size(); ++i)
        {
            times[i].push_back (these[i]);
            ratios[i].push_back (these[i] / these[0]);
        }
    }

    std::printf ("\npayload   archives   pass time, median (min, max)    / the 1x pass, median (min, max)   peak private memory\n");

    for (size_t i = 0; i < payloads.size(); ++i)
    {
        juce::int64 bytes = 0;

        for (const auto* name : { "vst3.zip", "clap.zip", "lv2.zip" })
            bytes += payloads[i].second.getChildFile (name).getSize();

        const auto time = spread (times[i]), ratio = spread (ratios[i]);
        output.deleteRecursively();
        const auto memory = peakAnonymousMemory (spawnPass (output, payloads[i].second));
        std::printf ("%-8s %6.1f MB   %.3f s (%.3f, %.3f)         %.2f (%.2f, %.2f), n %zu            %.1f MiB\n",
                     payloads[i].first.toRawUTF8(), (double) bytes / 1.0e6, time.median, time.low, time.high, ratio.median, ratio.low,
                     ratio.high, ratios[i].size(), memory);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && juce::String (argv[1]) == "--pass")
        return onePass (juce::File (argv[2]), argc == 4 ? juce::File (argv[3]) : juce::File());

    if (argc == 4 && juce::String (argv[1]) == "--write-tree")
        return writeTree (juce::File (argv[2]), juce::File (argv[3]));

    if (argc == 2 && juce::String (argv[1]) == "--inflate")
        return inflateAll();

    const int rounds = std::max (9, argc > 1 ? std::atoi (argv[1]) : 11);
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("om_bench_install");
    const juce::File tree ("/dev/shm/om_bench_install_tree");
    scratch.deleteRecursively();
    scratch.createDirectory();
    tree.deleteRecursively();

    // The peers read files: give them the archives the installer carries.
    juce::String archives;

    for (const auto* name : { "vst3_zip", "clap_zip", "lv2_zip" })
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        const auto file = scratch.getChildFile (juce::String (name).replace ("_zip", ".zip"));
        file.replaceWithData (data, (size_t) size);
        archives << " " << file.getFullPathName().quoted();
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().quoted();

    const juce::String fsyncAll = " && find %DIR% -print0 | xargs -0 sync";
    const auto eachArchive = "for a in" + archives + "; do ";

    // The floor's source: the unpacked tree, in memory.
    tree.createDirectory();
    finish (start (eachArchive + "unzip -o -q \"$a\" -d " + tree.getFullPathName().quoted() + "; done"));

    const Contender ours { "install pass", self + " --pass %DIR%" };
    const Contender peers[] = {
        { "unzip", eachArchive + "unzip -o -q \"$a\" -d %DIR%; done" },
        { "bsdtar", eachArchive + "bsdtar -xf \"$a\" -C %DIR%; done" },
        { "bsdtar+fsync", eachArchive + "bsdtar -xf \"$a\" -C %DIR%; done" + fsyncAll },
        { "floor", "cp -r " + tree.getFullPathName().quoted() + "/. %DIR%" + fsyncAll },
        { "direct floor", self + " --write-tree " + tree.getFullPathName().quoted() + " %DIR%" },
        { "inflate floor", self + " --inflate" },
    };

    std::printf ("payload: %.1f MB of archives; %d rounds after one warm-up round\n",
                 (BinaryData::vst3_zipSize + BinaryData::clap_zipSize + BinaryData::lv2_zipSize) / 1.0e6, rounds);

    std::vector<double> ourTimes;
    std::vector<std::vector<double>> peerTimes (std::size (peers)), ratios (std::size (peers));
    const auto a = scratch.getChildFile ("a"), b = scratch.getChildFile ("b");

    for (int round = 0; round <= rounds; ++round)
    {
        for (size_t p = 0; p < std::size (peers); ++p)
        {
            // A B in one round, B A in the next.
            double ourTime = 0, peerTime = 0;

            if (round % 2 == 0)
            {
                ourTime = timeRun (ours, a);
                peerTime = timeRun (peers[p], b);
            }
            else
            {
                peerTime = timeRun (peers[p], b);
                ourTime = timeRun (ours, a);
            }

            if (round == 0)
                continue; // warm-up

            ourTimes.push_back (ourTime);
            peerTimes[p].push_back (peerTime);
            ratios[p].push_back (ourTime / peerTime);
        }
    }

    const auto our = spread (ourTimes);
    std::printf ("\n%-14s median %.3f s (min %.3f, max %.3f), n %zu\n", ours.name, our.median, our.low, our.high, ourTimes.size());

    for (size_t p = 0; p < std::size (peers); ++p)
    {
        const auto time = spread (peerTimes[p]), ratio = spread (ratios[p]);
        std::printf ("%-14s median %.3f s (min %.3f, max %.3f); install pass / %s: median %.2f (min %.2f, max %.2f), n %zu\n",
                     peers[p].name, time.median, time.low, time.high, peers[p].name, ratio.median, ratio.low, ratio.high, ratios[p].size());
    }

    a.deleteRecursively();
    std::printf ("\npeak private (anonymous) memory of one pass: %.1f MiB\n", peakAnonymousMemory (spawnPass (a, {})));

    // Larger payloads, named on the command line.
    std::vector<std::pair<juce::String, juce::File>> payloads;

    for (int i = 2; i < argc; ++i)
        payloads.emplace_back (juce::String (argv[i]).upToFirstOccurrenceOf ("=", false, false),
                               juce::File (juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false)));

    if (payloads.size() > 1)
        measureScaling (payloads, rounds, scratch, self);

    measureCommandLine (rounds, scratch, self);

    scratch.deleteRecursively();
    tree.deleteRecursively();
    return 0;
}
