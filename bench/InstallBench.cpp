// The whole three-format install pass, each run a fresh process writing into a
// fresh folder, against its peers on the same three archives:
//   unzip          unzip -o -q of each archive
//   bsdtar         bsdtar -xf of each archive
//   bsdtar+fsync   the same, then an fsync of every file and folder (our durability)
//   floor          the unpacked tree copied from memory (tmpfs), every file and folder fsynced
// Every run is a shell command; the previous output is removed and flushed, and the
// disk given a moment to settle, outside the timing, for every contender alike. One warm-up round is discarded; then each
// round times the pass and each peer back to back, in alternating order, and the
// medians, minima and maxima of the paired ratios are printed, with the peak
// private (anonymous) memory of one pass. Build with -DOM_FULL_PAYLOAD=ON for the
// product's real sizes.
//
// usage: om_bench_install [rounds, at least 9; default 11]
//        om_bench_install --pass <home>    (one pass: what each timed run of ours executes)
#include "BinaryData.h"
#include "Installer.h"
#include "Spread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

int onePass (const juce::File& home)
{
    std::array<bool, numFormats> selected { true, true, true };
    return Installer::runPass (selected, false, Settings::defaultInstallFolders (home), "Halcyra", Installer::embeddedArchives())
               .succeeded()
        ? 0
        : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--pass")
        return onePass (juce::File (argv[2]));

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

    // Spawned directly, so the process sampled is the pass itself.
    a.deleteRecursively();
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto home = a.getFullPathName();
    const char* passArguments[] = { exe.toRawUTF8(), "--pass", home.toRawUTF8(), nullptr };
    pid_t pid = 0;
    ::posix_spawn (&pid, exe.toRawUTF8(), nullptr, nullptr, const_cast<char**> (passArguments), environ);
    std::printf ("\npeak private (anonymous) memory of one pass: %.1f MiB\n", peakAnonymousMemory (pid));

    scratch.deleteRecursively();
    tree.deleteRecursively();
    return 0;
}
