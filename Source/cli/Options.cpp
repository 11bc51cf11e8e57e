#include "cli/Options.h"

#include <map>

const char* const usageText =
    "Usage: om_installer-cli COMMAND [FORMAT...] [OPTION...]\n"
    "Installs, checks and removes the Halcyra plug-in without a window: the same install as the\n"
    "window's, into the folders of the settings file the maker's installers share.\n"
    "\n"
    "Commands:\n"
    "  install [FORMAT...]    install or update the formats' bundles (all three when none is named)\n"
    "  uninstall [FORMAT...]  remove the formats' bundles\n"
    "  status                 each format: installed or not, where, its version, other copies hosts may load\n"
    "  verify [FORMAT...]     compare the installed files with the carried ones; 'install' repairs them\n"
    "  licence                print the licence agreement\n"
    "Formats: vst3, clap, lv2\n"
    "\n"
    "Options:\n"
    "  --system               for every account (as root): VST3 in /usr/local/lib/vst3, CLAP in /usr/lib/clap,\n"
    "                         LV2 in /usr/local/lib/lv2; files 0644, folders 0755; no home folder touched\n"
    "  --root DIR             write every path under DIR (a package's staging folder), nothing outside it, no log\n"
    "  --vst3-dir DIR         install VST3 in DIR (likewise --clap-dir DIR, --lv2-dir DIR)\n"
    "  --wait SECONDS         wait so long for another installer working in a folder (default 60; 0: not at all)\n"
    "  --json                 status as one JSON document\n"
    "  --quiet                print nothing but failures\n"
    "  --help                 this text\n"
    "  --version              the installer's and the carried plug-in's versions\n"
    "\n"
    "Exit status:\n"
    "  0  done\n"
    "  1  a format failed (its old bundle is kept), or verify found a difference\n"
    "  2  usage: an unknown command, format or option (nothing written)\n"
    "  3  busy: another installer kept working in a folder past the wait\n"
    "  4  refused: root for another user without --system or --root, or --system without root\n";

namespace
{
const std::map<juce::String, Options::Command> commands {
    { "install", Options::Command::install }, { "uninstall", Options::Command::uninstall }, { "status", Options::Command::status },
    { "verify", Options::Command::verify },   { "licence", Options::Command::licence },     { "license", Options::Command::licence },
    { "help", Options::Command::help },
};

const char* const folderOptions[numFormats] = { "--vst3-dir", "--clap-dir", "--lv2-dir" };

bool takesFormats (Options::Command command)
{
    return command == Options::Command::install || command == Options::Command::uninstall || command == Options::Command::verify;
}

const char* const* folderOptionNamed (const juce::String& argument)
{
    return std::find_if (std::begin (folderOptions), std::end (folderOptions),
                         [&argument] (const char* option) { return argument == option; });
}

bool takesValue (const juce::String& argument)
{
    return argument == "--root" || argument == "--wait" || folderOptionNamed (argument) != std::end (folderOptions);
}

// An option's value taken into the options; why not, where it cannot be.
juce::String applyValue (Options& options, const juce::String& argument, const juce::String& value)
{
    if (argument == "--wait")
    {
        const auto seconds = value.getDoubleValue();

        if (! value.containsOnly ("0123456789.") || value.isEmpty() || seconds > 86400.0)
            return "--wait takes a number of seconds (0 to 86400), not \"" + value + "\"";

        options.waitMs = juce::roundToInt (seconds * 1000.0);
        return {};
    }

    if (const auto why = Settings::whyRefused (value, argument); why.isNotEmpty())
        return why;

    if (argument == "--root")
        options.layout.root = juce::File (value);
    else
        options.layout.folders[(size_t) (folderOptionNamed (argument) - std::begin (folderOptions))] = value;

    return {};
}
} // namespace

Options parseOptions (const juce::StringArray& arguments)
{
    Options options;
    bool commandGiven = false, formatGiven = false, helpAsked = false, versionAsked = false;

    const auto fail = [&options] (const juce::String& why)
    {
        if (options.error.isEmpty())
            options.error = why;
    };

    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i)
    {
        auto argument = arguments[i];
        juce::String value;
        bool hasValue = false;

        // "--option=value" as well as "--option value".
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        const auto takeValue = [&]() -> bool
        {
            if (hasValue)
                return true;

            if (i + 1 >= arguments.size())
            {
                fail (argument + " needs a value");
                return false;
            }

            value = arguments[++i];
            return true;
        };

        if (argument == "--help" || argument == "-h")
            helpAsked = true;
        else if (argument == "--version")
            versionAsked = true;
        else if (argument == "--system")
            options.layout.system = true;
        else if (argument == "--json")
            options.json = true;
        else if (argument == "--quiet" || argument == "-q")
            options.quiet = true;
        else if (takesValue (argument))
        {
            if (takeValue())
                if (const auto why = applyValue (options, argument, value); why.isNotEmpty())
                    fail (why);
        }
        else if (argument.startsWithChar ('-'))
            fail ("unknown option " + argument);
        else if (! commandGiven)
        {
            if (const auto command = commands.find (argument); command != commands.end())
                options.command = command->second, commandGiven = true;
            else
                fail ("unknown command " + argument);
        }
        else if (const auto format = format_extensions.indexOf ("." + argument.toLowerCase());
                 takesFormats (options.command) && format >= 0 && format < numFormats)
        {
            options.formats[(size_t) format] = true;
            formatGiven = true;
        }
        else if (takesFormats (options.command))
            fail ("unknown format " + argument + " (the formats are vst3, clap and lv2)");
        else
            fail ("unexpected argument " + argument);
    }

    if (! formatGiven)
        options.formats = { true, true, true };

    if (helpAsked)
        options.command = Options::Command::help;
    else if (versionAsked)
        options.command = Options::Command::version;
    else if (! commandGiven)
        fail ("no command given");

    return options;
}
