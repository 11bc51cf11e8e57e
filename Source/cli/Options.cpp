/*
 * Turns the command-line arguments into one Options value and builds the help text, both driven by
 * the same two tables of commands and options. parseOptions walks the arguments from left to right
 * and lets the matching option row's function store its value. Those functions answer with an
 * empty string on success and a readable reason on refusal, which lands in the error field. Checks
 * that need the whole line run after the walk, since options may stand before the command. Nothing
 * is printed here: the caller must look at the error before using the rest.
 */
#include "cli/Options.h"

#include "core/Utf8.h"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace CommandLine
{
namespace
{
    using C = Options::Command;

    // Sets of commands as bit masks, one bit for each command, so that a table row can state which
    // commands take an option and parseOptions can test it with a single AND.
    constexpr Commands changing = commandBit (C::install) | commandBit (C::uninstall);
    constexpr Commands onFolders = changing | commandBit (C::status) | commandBit (C::verify);
    // Also compared as a whole value: an option with exactly this mask gets no list of commands in
    // the usage text.
    constexpr Commands any = ~0u;

    // The empty string returned means success, so a flag fits the same table column as options
    // that can refuse their value.
    juce::String set (bool& flag)
    {
        flag = true;
        return {};
    }

    // A number of seconds as a person writes it: digits, with one decimal point at most.
    juce::String applyWait (Options& options, const juce::String& value)
    {
        // Without a point, whole is the entire value and fraction is empty. "1.5" splits into "1"
        // and "5"; "1.2.3" leaves "2.3", whose point fails the digits test; "5." and ".5" are
        // refused too, as are signs and exponents.
        const auto whole = value.upToFirstOccurrenceOf (".", false, false), fraction = value.fromFirstOccurrenceOf (".", false, false);
        const bool number = whole.isNotEmpty() && whole.containsOnly ("0123456789") && fraction.containsOnly ("0123456789")
            && (fraction.isNotEmpty() || ! value.containsChar ('.')) && whole.length() <= 6;

        if (! number || value.getDoubleValue() > 86400.0)
            return "--wait takes a number of seconds (0 to 86400), not \"" + value + "\"";

        // 1.5 becomes 1500. The limit above keeps the product at 86400000 or less, which fits an
        // int.
        options.waitMs = juce::roundToInt (value.getDoubleValue() * 1000.0);
        return {};
    }

    // Why a folder option cannot be used; a relative one is shown whole, as it was meant.
    juce::String whyFolderRefused (const juce::String& value, const juce::String& option)
    {
        const auto why = Settings::whyRefused (value, option);

        // Matches the exact wording Settings::whyRefused gives for a relative path. If that
        // wording changes, the reason is still returned, but without the suggestion built below.
        if (why != option + " names a relative path")
            return why;

        // The working folder may be gone, too long for the buffer or not clean text; the message
        // then only says to start with a slash. Otherwise "pkg" given in /work suggests /work/pkg.
        char folder[PATH_MAX];
        const bool here = ::getcwd (folder, sizeof (folder)) != nullptr && isCleanText (folder);
        return why + " (" + value + "): give it from the root of the file system"
            + (here ? ", such as " + juce::File (juce::String::fromUTF8 (folder)).getChildFile (value).getFullPathName()
                    : juce::String (", starting with /"));
    }

    // The format is a template argument so that each instance has the two-parameter shape the
    // options table calls. The number indexes both the option's name and the folder stored, so the
    // 0, 1 and 2 in the table must follow the order of format_names.
    template <int format>
    juce::String applyFolder (Options& options, const juce::String& value)
    {
        if (const auto why = whyFolderRefused (value, CommandLine::folderOption (format)); why.isNotEmpty())
            return why;

        options.layout.folders[(size_t) format] = value;
        return {};
    }

    // The member to fill is a template argument, so --prefix and --root share the same checks and
    // differ only in where the folder is stored.
    template <juce::File Layout::Choice::*folder>
    juce::String applyWholeFolder (Options& options, const juce::String& value, const char* option)
    {
        // Caught first because an empty juce::File is how parseOptions recognises that --root or
        // --prefix was not given. A shell variable that is unset, as in --root "$STAGE", arrives
        // here as an empty value.
        if (value.isEmpty())
            return juce::String (option) + " names no folder: give one from the root of the file system, such as \"$PWD/pkg\"";

        if (const auto why = whyFolderRefused (value, option); why.isNotEmpty())
            return why;

        // A bundle is a format's own folder: nothing else goes into one.
        for (const auto& part : juce::StringArray::fromTokens (value, "/", ""))
            for (const auto& extension : format_extensions)
                if (part.endsWithIgnoreCase (extension))
                    return juce::String (option) + " " + value + " lies in a bundle (" + part
                        + "), which holds one format's files alone: give a folder of its own, such as \"$PWD/pkg\"";

        options.layout.*folder = Settings::folderFromSetting (value);
        return {};
    }

    // Usage text wraps at this width, as a terminal shows it.
    constexpr int usageWidth = 100;
    // The column where help starts: two spaces of indent, then the left part padded to 24
    // characters.
    constexpr int helpColumn = 26;

    // Lays out one usage entry: the name on the left, its help broken at spaces and aligned under
    // helpColumn.
    juce::String wrapped (const juce::String& left, const juce::String& help)
    {
        juce::String text = "  " + left.paddedRight (' ', helpColumn - 2), line;

        // A left part of 23 characters still leaves one space before the help. From 24 on the two
        // would touch, so the help starts on a line of its own.
        if (left.length() > helpColumn - 3)
            text = "  " + left + "\n" + juce::String::repeatedString (" ", helpColumn);

        for (const auto& word : juce::StringArray::fromTokens (help, " ", ""))
        {
            // The 1 is the space before the word, so a line of help holds up to 74 characters. A
            // longer single word is not cut; the test for an empty line keeps it from leaving a
            // blank line before it.
            if (line.isNotEmpty() && helpColumn + line.length() + 1 + word.length() > usageWidth)
            {
                text << line << "\n" << juce::String::repeatedString (" ", helpColumn);
                line.clear();
            }

            line << (line.isEmpty() ? "" : " ") << word;
        }

        return text + line + "\n";
    }
} // namespace

// A null help keeps a row usable but out of the usage text and of commandsTaking. "licence" must
// stay ahead of "license": both carry the same command, and messages look up its name by taking
// the first match.
const std::vector<Command> commands {
    { "install", "[FORMAT...]", C::install,
      "install, update or repair the formats' bundles (all three when none is named); a bundle that is as carried is left as it is" },
    { "uninstall", "[FORMAT...]", C::uninstall, "remove the formats' bundles" },
    { "status", "", C::status,
      "each format: installed or not, where, its version, other copies hosts may load, what hosts in a sandbox (Flatpak, Snap) see of it" },
    { "verify", "[FORMAT...]", C::verify, "compare the installed files with the carried ones; 'install' repairs them" },
    { "licence", "", C::licence, "print the licence agreement" },
    { "license", "", C::licence, nullptr },
    { "help", "", C::help, nullptr },
};

// Each row holds the long name, the short name or null, the value's placeholder or null for a
// flag, the commands that take it, the help, and the function that stores it. The placeholder
// decides whether parseOptions consumes a value, so it is more than help text.
const std::vector<Option> options {
    { "--system", nullptr, nullptr, onFolders,
      "for every account (as root): VST3 in /usr/local/lib/vst3, CLAP in /usr/lib/clap, LV2 in /usr/local/lib/lv2; files 0644, "
      "folders 0755; no home folder touched",
      [] (Options& o, const juce::String&) { return set (o.layout.system); } },
    { "--prefix", nullptr, "DIR", onFolders,
      "a distribution's layout: VST3 in DIR/lib/vst3, CLAP in DIR/lib/clap, LV2 in DIR/lib/lv2 (/usr for a package); files "
      "0644, folders 0755; without --system, DIR is locked itself and no log is written",
      [] (Options& o, const juce::String& value) { return applyWholeFolder<&Layout::Choice::prefix> (o, value, "--prefix"); } },
    { "--root", nullptr, "DIR", onFolders,
      "write every path under DIR (a package's staging folder), nothing outside it, no log; with --system or --prefix",
      [] (Options& o, const juce::String& value) { return applyWholeFolder<&Layout::Choice::root> (o, value, "--root"); } },
    { "--vst3-dir", nullptr, "DIR", onFolders, "install VST3 in DIR", applyFolder<0> },
    { "--clap-dir", nullptr, "DIR", onFolders, "install CLAP in DIR", applyFolder<1> },
    { "--lv2-dir", nullptr, "DIR", onFolders, "install LV2 in DIR", applyFolder<2> },
    { "--check", nullptr, nullptr, changing,
      "print what each format would need (install, update, repair, unchanged, remove...) and write nothing, not even a lock",
      [] (Options& o, const juce::String&) { return set (o.check); } },
    { "--reinstall", nullptr, nullptr, commandBit (C::install), "replace a bundle even when it is as carried",
      [] (Options& o, const juce::String&) { return set (o.reinstall); } },
    { "--allow-downgrade", nullptr, nullptr, commandBit (C::install),
      "replace an installed version newer than the carried one (kept otherwise, with exit status 4)",
      [] (Options& o, const juce::String&) { return set (o.allowDowngrade); } },
    { "--wait", nullptr, "SECONDS", changing, "wait so long for another installer working in a folder (default 60; 0: not at all)",
      applyWait },
    { "--json", nullptr, nullptr, onFolders, "print one JSON document on standard output instead of lines",
      [] (Options& o, const juce::String&) { return set (o.json); } },
    { "--quiet", "-q", nullptr, changing | commandBit (C::verify), "print nothing but failures",
      [] (Options& o, const juce::String&) { return set (o.quiet); } },
    { "--help", "-h", nullptr, any, "this text", [] (Options& o, const juce::String&) { return set (o.helpAsked); } },
    { "--version", nullptr, nullptr, any, "the installer's and the carried plug-in's versions",
      [] (Options& o, const juce::String&) { return set (o.versionAsked); } },
};

juce::String folderOption (int format) { return "--" + format_names[format].toLowerCase() + "-dir"; }

// Lists the names in the order of the commands table: "--quiet" gives "install, uninstall,
// verify". Used by the usage text and by the error for an option the command does not take.
juce::String commandsTaking (const Option& option)
{
    if (option.commands == any)
        return "any";

    juce::StringArray names;

    for (const auto& command : commands)
        if (command.help != nullptr && (option.commands & commandBit (command.command)) != 0)
            names.add (command.name);

    return names.joinIntoString (", ");
}

juce::String usage()
{
    juce::String text = "Usage: om_installer-cli COMMAND [FORMAT...] [OPTION...]\n"
                        "Installs, checks and removes the " OM_PRODUCT_NAME " plug-in without a window: the same install as the\n"
                        "window's, into the folders of the settings file the maker's installers share.\n"
                        "\n"
                        "Commands:\n";

    for (const auto& command : commands)
        if (command.help != nullptr)
            text << wrapped (juce::String (command.name) + " " + command.arguments, command.help);

    text << "Formats: vst3, clap, lv2\n\nOptions (the commands that take them in brackets):\n";

    // The left part reads like "--quiet, -q" or "--wait SECONDS". The bracketed commands are
    // joined to the help before wrapping, so they break across lines with it.
    for (const auto& option : options)
        text << wrapped (juce::String (option.name) + (option.shortName != nullptr ? ", " + juce::String (option.shortName) : "")
                             + (option.value != nullptr ? " " + juce::String (option.value) : ""),
                         juce::String (option.help) + (option.commands == any ? "" : " [" + commandsTaking (option) + "]"));

    return text
        + "\nExit status:\n"
          "  0  done (with --check: the plan was printed)\n"
          "  1  a format failed (its old bundle is kept), or verify found a difference\n"
          "  2  usage: an unknown command, format or option, or one the command does not take (nothing written)\n"
          "  3  busy: another installer kept working in a folder past the wait\n"
          "  4  refused: root for another user without --system or --root, --system without root (or under\n"
          "     fakeroot), a --system folder in a home or another user's, a --root that is / or holds a home,\n"
          "     no home folder to install in, or an installed version newer than the carried one kept\n"
          "     (add --allow-downgrade)\n";
}
} // namespace CommandLine

// Fills an Options from the arguments, which must not include the program's own name. On failure
// the other fields may be half filled.
Options parseOptions (const juce::StringArray& arguments)
{
    Options options;
    bool commandGiven = false, formatGiven = false;
    std::vector<const CommandLine::Option*> given;

    // Keeps the first error. Later checks may run on a line that already failed, and their
    // complaints must not replace the original cause.
    const auto fail = [&options] (const juce::String& why)
    {
        if (options.error.isEmpty())
            options.error = why;
    };

    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i)
    {
        // A copy, as the part from "=" on is cut off below.
        auto argument = arguments[i];
        juce::String value;
        bool hasValue = false;

        // "--option=value" as well as "--option value".
        if (argument.startsWith ("--") && argument.containsChar ('='))
        {
            // Split at the first "=" only, so "--root=/a=b" keeps "/a=b". hasValue tells "--wait="
            // with its empty value from "--wait" alone, which takes the next argument.
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }

        const auto option = std::find_if (CommandLine::options.begin(), CommandLine::options.end(),
                                          [&argument] (const CommandLine::Option& o)
                                          { return argument == o.name || (o.shortName != nullptr && argument == o.shortName); });

        if (option != CommandLine::options.end())
        {
            // Compares table rows, not spellings, so "-q --quiet" counts as given twice.
            if (std::find (given.begin(), given.end(), &*option) != given.end())
                fail (juce::String (option->name) + " is given twice");

            // The missing value has to be caught before apply is called, since reading past the
            // end of a juce::StringArray yields an empty string instead of failing. The ++i also
            // skips the value in the walk, whatever it looks like, so a value starting with "-" is
            // not taken for an option.
            if (option->value == nullptr && hasValue)
                fail (juce::String (option->name) + " takes no value");
            else if (option->value != nullptr && ! hasValue && i + 1 >= arguments.size())
                fail (juce::String (option->name) + " needs a value");
            else if (const auto why = option->apply (options, option->value == nullptr || hasValue ? value : arguments[++i]);
                     why.isNotEmpty())
                fail (why);

            given.push_back (&*option);
        }
        else if (argument.startsWithChar ('-'))
            fail ("unknown option " + argument);
        else if (! commandGiven)
        {
            // The first argument that is not an option must be a command, spelled exactly as in
            // the table. What follows it is read as formats.
            const auto command = std::find_if (CommandLine::commands.begin(), CommandLine::commands.end(),
                                               [&argument] (const CommandLine::Command& c) { return argument == c.name; });

            if (command != CommandLine::commands.end())
                options.command = command->command, commandGiven = true;
            else
                fail ("unknown command " + argument);
        }
        else if (const auto format = format_extensions.indexOf ("." + argument.toLowerCase()); options.command != Options::Command::status
                 && options.command != Options::Command::licence && options.command != Options::Command::help && format >= 0
                 && format < numFormats)
        {
            // Formats match in any case, as "VST3" is looked up as ".vst3". Naming one twice
            // changes nothing.
            options.formats[(size_t) format] = true;
            formatGiven = true;
        }
        else if (options.command != Options::Command::status && options.command != Options::Command::licence
                 && options.command != Options::Command::help)
            fail ("unknown format " + argument + " (the formats are vst3, clap and lv2)");
        else
            fail ("unexpected argument " + argument);
    }

    // An empty choice means all three, so the formats are never all false after parsing.
    if (! formatGiven)
        options.formats = { true, true, true };

    // Help wins over version, and both replace the command given. They also skip the test of
    // options against commands, so "status --quiet --help" shows the help.
    if (options.helpAsked)
        options.command = Options::Command::help;
    else if (options.versionAsked)
        options.command = Options::Command::version;
    else if (! commandGiven)
        fail ("no command given");
    else
        for (const auto* option : given)
            if ((option->commands & CommandLine::commandBit (options.command)) == 0)
                fail (juce::String (option->name) + " is not an option of "
                      + std::find_if (CommandLine::commands.begin(), CommandLine::commands.end(),
                                      [&options] (const CommandLine::Command& c) { return c.command == options.command; })
                            ->name
                      + " (it is one of " + CommandLine::commandsTaking (*option) + ")");

    // A package stages the layout for every account, or a distribution's: a person's
    // folders under a staging root would be no one's.
    if (options.layout.root != juce::File() && ! options.layout.system && options.layout.prefix == juce::File())
        fail ("--root stages a package for every account: add --system for the folders every account's hosts scan "
              "(/usr/local/lib/vst3...), or --prefix /usr for a distribution's (/usr/lib/vst3...)");

    // Even "--wait 0" is refused, as it stores 0.
    if (options.check && options.waitMs >= 0)
        fail ("--wait has no use with --check, which takes no lock");

    if (options.json && options.quiet)
        fail ("--quiet has no use with --json, which prints one document");

    return options;
}
