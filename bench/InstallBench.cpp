// The whole three-format install pass against `unzip -o -q` of the same three
// archives, each into a fresh folder, alternating, and the peak memory of one
// pass in a process of its own. Build with -DOM_FULL_PAYLOAD=ON for real sizes.
#include "BinaryData.h"
#include "Installer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
double seconds (std::chrono::steady_clock::duration d) { return std::chrono::duration<double> (d).count(); }

double timeIt (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return seconds (std::chrono::steady_clock::now() - start);
}

void runPass (const juce::File& home)
{
    std::array<bool, numFormats> selected { true, true, true };
    const Settings::InstallFolders folders { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };

    if (! Installer::runPass (selected, false, folders, "Halcyra", Installer::embeddedArchives()).succeeded())
        std::fprintf (stderr, "install pass failed\n");
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// Peak resident memory of one pass, in a fresh child process, in MiB.
double peakMemoryOfOnePass (const juce::File& home)
{
    const auto child = ::fork();

    if (child == 0)
    {
        runPass (home);
        ::_exit (0);
    }

    int status = 0;
    struct rusage usage;
    ::wait4 (child, &status, 0, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}
} // namespace

int main (int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 7;
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("om_bench_install");
    scratch.deleteRecursively();
    scratch.createDirectory();

    // unzip reads files: give it the same archives the installer carries.
    juce::StringArray archives;

    for (const auto* name : { "vst3_zip", "clap_zip", "lv2_zip" })
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        const auto file = scratch.getChildFile (juce::String (name).replace ("_zip", ".zip"));
        file.replaceWithData (data, (size_t) size);
        archives.add (file.getFullPathName().quoted());
    }

    std::printf ("payload: %.1f MB of archives\n", (BinaryData::vst3_zipSize + BinaryData::clap_zipSize + BinaryData::lv2_zipSize) / 1.0e6);

    std::vector<double> ours, theirs, ratios;

    for (int round = 0; round < rounds; ++round)
    {
        const auto a = scratch.getChildFile ("ours-" + juce::String (round));
        const auto b = scratch.getChildFile ("unzip-" + juce::String (round));
        a.createDirectory();
        b.createDirectory();

        const auto ourTime = timeIt ([&] { runPass (a); });
        const auto theirTime = timeIt (
            [&]
            {
                for (const auto& archive : archives)
                    std::system (("unzip -o -q " + archive + " -d " + b.getFullPathName().quoted()).toRawUTF8());
            });

        ours.push_back (ourTime);
        theirs.push_back (theirTime);
        ratios.push_back (ourTime / theirTime);
        std::printf ("round %d: install pass %.3f s, unzip %.3f s, ratio %.2f\n", round + 1, ourTime, theirTime, ourTime / theirTime);
        a.deleteRecursively();
        b.deleteRecursively();
    }

    std::printf ("median: install pass %.3f s, unzip %.3f s, ratio %.2f\n", median (ours), median (theirs), median (ratios));

    const auto home = scratch.getChildFile ("memory");
    home.createDirectory();
    std::printf ("peak resident memory of one pass: %.1f MiB\n", peakMemoryOfOnePass (home));
    scratch.deleteRecursively();
    return 0;
}
