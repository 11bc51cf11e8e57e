#pragma once

#include "core/Installer.h"

// What both programs say about a pass, in words a person can act on: a short cause
// first, then the place, with the home folder written "~"; the usual remedy where
// there is one; the whole story for the window's details panel.
namespace Reasons
{
// A path as the window shows it: the home folder written "~", and, when longer than
// maxLength characters, shortened in the middle ("~/Music/…/Halcyra.vst3").
juce::String shownPath (const juce::File& path, const juce::File& home, int maxLength = 1 << 20);

// Text as one word of a command to type: as it is where the shell would neither split
// nor expand it, quoted otherwise.
juce::String shellWord (const juce::String& text);

// One processed format's trouble.
struct Told
{
    juce::String cause;             // "no permission to replace ~/.vst3/Halcyra.vst3 (owned by root)"
    juce::String remedy;            // "To remove it: sudo rm -rf '/home/…/Halcyra.vst3', then install again.", or empty
    bool inTheSystemsWords = false; // no plainer cause is known: the cause is what the system said
};

Told tell (const Installer::FormatOutcome& outcome, bool uninstallMode, const juce::File& home, int maxPathLength = 1 << 20);

// A failed format's lines, as the details panel shows them, the install log joins
// them and the command line prints them: "Cause: …", "Remedy: …" where there is
// one, "The system said: …".
juce::StringArray failureLines (const Told& told, const FileOps::Result& result);

// The help line while a pass waits for another installer working in a folder.
juce::String waitingFor (const juce::File& installFolder, const juce::File& home);

// The help line at start when the settings file is not used as it stands (it could
// not be read, or names a folder that is refused); empty when it is.
juce::String settingsTrouble (const Settings::Locations& settings);

// The details panel's text: every format of the last pass with its outcome, full
// path, cause and remedy, and where the install log is (or why it could not be
// written); then the settings file's trouble, if any.
struct Story
{
    const Installer::PassOutcome* pass = nullptr; // none yet
    bool uninstallMode = false;
    juce::File log;
    FileOps::Result logged; // how writing the log went
    const Settings::Locations* settings = nullptr;
};

juce::String details (const Story& story, const juce::File& home);
} // namespace Reasons
