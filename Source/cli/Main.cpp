// The installer without a window: install, remove, check and inspect the carried
// bundles from a terminal, a script or a package build. The same core as the
// window's; no window code is linked in.
#include "cli/Commands.h"
#include "core/HomeCheck.h"

#include <csignal>
#include <cstdio>

int main (int argc, char** argv)
{
    // A closed pipe (`| head`) ends the output, not the install in the middle of a swap.
    std::signal (SIGPIPE, SIG_IGN);
    treatAnEmptyHomeAsUnset();

    const auto options = parseOptions (juce::StringArray (argv + 1, argc - 1));

    if (options.error.isNotEmpty())
    {
        std::fprintf (stderr, "om_installer-cli: %s (see om_installer-cli --help)\n", options.error.toRawUTF8());
        return exitUsage;
    }

    return Commands::run (options);
}
