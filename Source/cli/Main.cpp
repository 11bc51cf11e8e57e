// The installer without a window: install, remove, check and inspect the carried
// bundles from a terminal, a script or a package build. The same core as the
// window's; no window code is linked in.
#include "cli/Commands.h"
#include "core/HomeCheck.h"

#include <csignal>
#include <cstdio>
#include <cstring>

int main (int argc, char** argv)
{
    // A closed pipe (`| head`) ends the output, not the install in the middle of a swap.
    std::signal (SIGPIPE, SIG_IGN);

    if (const auto* variable = unusableFolderVariable())
    {
        std::fputs (unusableFolderVariableMessage ("om_installer-cli", variable).c_str(), stderr);
        return exitRefused;
    }

    treatAnEmptyHomeAsUnset();

    // Arguments are UTF-8 text, as the terminal and the shell pass names in any language.
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
    {
        if (! isCleanText (argv[i]))
        {
            // Named by its place, and by its option where it follows one: its bytes cannot be shown.
            const auto* option = i > 1 && std::strncmp (argv[i - 1], "--", 2) == 0 ? argv[i - 1] : nullptr;
            const bool optionShown = option != nullptr && isCleanText (option);
            std::fprintf (
                stderr, "om_installer-cli: argument %d%s%s%s is not UTF-8 text without control characters (see om_installer-cli --help)\n",
                i, optionShown ? " (the value of " : "", optionShown ? option : "", optionShown ? ")" : "");
            return exitUsage;
        }

        arguments.add (juce::String::fromUTF8 (argv[i]));
    }

    const auto options = parseOptions (arguments);

    if (options.error.isNotEmpty())
    {
        std::fprintf (stderr, "om_installer-cli: %s (see om_installer-cli --help)\n", options.error.toRawUTF8());
        return exitUsage;
    }

    return Commands::run (options);
}
