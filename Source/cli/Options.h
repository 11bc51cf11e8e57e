#pragma once

#include "core/Layout.h"

// What the command line asks for, and the exit statuses the program ends with.
enum ExitStatus
{
    exitDone = 0,
    exitFailed = 1,  // a format failed; its old bundle is kept
    exitUsage = 2,   // an unknown command, format or option; nothing written
    exitBusy = 3,    // another installer held a folder longer than the wait
    exitRefused = 4, // run as it must not be (root for another user, --system without root)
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

    // Why the command line cannot be used, in one line; empty when it can.
    juce::String error;
};

// Reads the arguments (without the program's name); options may stand anywhere.
Options parseOptions (const juce::StringArray& arguments);

extern const char* const usageText;
