#pragma once

#include "core/Layout.h"

// What the command line asks for, and the exit statuses the program ends with.
enum ExitStatus
{
    exitDone = 0,
    exitFailed = 1,  // a format failed; its old bundle is kept
    exitUsage = 2,   // an unknown command, format or option; nothing written
    exitBusy = 3,    // another installer held a folder longer than the wait
    exitRefused = 4, // run as it must not be (root for another user, --system without root), or a newer version kept
};

struct Options
{
    enum class Command
    {
        help,
        version,
        install,
        uninstall,
        status,
        verify,
        licence
    };

    Command command = Command::help;
    std::array<bool, numFormats> formats {}; // the formats named; all when none is
    Layout::Choice layout;
    int waitMs = -1; // -1: the installer's usual wait
    bool json = false;
    bool quiet = false;
    bool check = false;          // say what would be done, and do nothing
    bool reinstall = false;      // replace a bundle that is as carried
    bool allowDowngrade = false; // replace a newer version
    bool helpAsked = false, versionAsked = false;

    // Why the command line cannot be used, in one line; empty when it can.
    juce::String error;
};

// The command line's one description: the parser reads it, the usage text and the
// README's tables are written from it.
namespace CommandLine
{
// A set of commands, as bits of Options::Command.
using Commands = unsigned;

constexpr Commands commandBit (Options::Command command) { return 1u << (unsigned) command; }

struct Command
{
    const char* name;
    const char* arguments; // "[FORMAT...]", or ""
    Options::Command command;
    const char* help;
};

struct Option
{
    const char* name;      // "--wait"
    const char* shortName; // "-q", or null
    const char* value;     // "SECONDS", or null when it takes none
    Commands commands;     // the commands that take it
    const char* help;

    // Takes the option (and its value) into the options; why not, where it cannot be.
    juce::String (*apply) (Options&, const juce::String& value);
};

extern const std::vector<Command> commands;
extern const std::vector<Option> options;

// The option that names a format's folder: "--vst3-dir".
juce::String folderOption (int format);

// The commands that take an option, named ("install, uninstall"), or "any".
juce::String commandsTaking (const Option& option);

// The --help text.
juce::String usage();
} // namespace CommandLine

// Reads the arguments (without the program's name); options may stand anywhere.
Options parseOptions (const juce::StringArray& arguments);
