#pragma once

#include "core/Installer.h"

// A record of every install and uninstall, one line per processed format: local
// time, what was done, the format, the bundle path, "ok" or why it failed, and
// what was found ("update from 1.0.3", "unchanged", "remove", ...).
// Kept in the user's state folder; rotated once at 1 MiB. Writing it never changes
// an outcome: a log that cannot be written is skipped.
namespace InstallLog
{
// The installer's state folder, which holds the log and a folder of locks:
// $XDG_STATE_HOME/om_installer, or ~/.local/state/om_installer when XDG_STATE_HOME is
// unset or not an absolute path.
juce::File stateFolderFor (const juce::File& home);

// The state folder of a home whatever the environment names: ~/.local/state/om_installer.
juce::File ownStateFolderIn (const juce::File& home);

// install.log in the state folder.
juce::File fileFor (const juce::File& home);

// The lines one pass adds. A failure's line holds what the details panel says of it:
// the cause, the remedy and the system's words, with home written "~" (none: every
// path in full).
juce::String linesFor (const Installer::PassOutcome& outcome, bool uninstallMode, juce::Time when, const juce::File& home = {});

// Appends the pass's lines, creating the log and its folders when missing, and
// first moving a log of 1 MiB or more to "install.log.1".
FileOps::Result append (const juce::File& log, const Installer::PassOutcome& outcome, bool uninstallMode, juce::Time when,
                        const juce::File& home = {});
} // namespace InstallLog
