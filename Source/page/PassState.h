#pragma once

#include "core/Installer.h"
#include "core/Settings.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

// What the page knows of its install pass: whether one runs (the one answer the
// page asks), whether it has run long enough to show, which folder it waits for,
// what the last one came to and whether its log was written; and the help-line
// texts that follow from them.
class PassState
{
public:
    // A pass that runs shorter than this shows no busy state.
    static constexpr juce::uint32 busyAfterMs = 150;

    // A pass starts: what the last one said stands until this one ends.
    void started (bool uninstalls, juce::uint32 nowMs);

    // While a pass runs, another installer holds this folder; ignored once it ended.
    void waiting (const juce::File& installFolder);

    void finished (const Installer::PassOutcome&);
    // The last pass's log line; ignored once another pass started.
    void logged (const FileOps::Result& result)
    {
        if (! running)
            lastLogged = result;
    }

    // The busy ticker's tick: whether the pass has now run long enough to show.
    bool tick (juce::uint32 nowMs);

    bool isRunning() const { return running; }
    bool isBusy() const { return busy; }
    bool uninstalls() const { return passUninstalls; }
    juce::uint32 startedAtMs() const { return startedAt; }
    const std::optional<Installer::PassOutcome>& lastOutcome() const { return lastPass; }
    const FileOps::Result& logResult() const { return lastLogged; }

    // Whether the help line tells of trouble that the details panel explains: the
    // last pass's failure, or else the settings file's trouble; none while a pass runs.
    bool hasDetails (const Settings::Locations& settings) const;

    // The help line while the pointer is on no button: what the pass waits for, the
    // first cause of a failed pass, or the settings file's trouble (with "click for
    // details", its path shortened in the middle until the line fits the width in
    // the font), "Select a format to install", or nothing.
    juce::String restingHelp (const Settings::Locations& settings, const juce::File& home, const juce::Font& font, float width) const;

private:
    bool running = false;
    bool passUninstalls = false;
    bool busy = false;
    juce::uint32 startedAt = 0;
    juce::File waitingFor;
    std::optional<Installer::PassOutcome> lastPass;
    FileOps::Result lastLogged;
};
