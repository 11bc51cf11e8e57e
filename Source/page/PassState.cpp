/*
 * Turns the events of an install pass into the help-line text. started clears what the last pass
 * left, waiting and tick add to the state while the pass runs, and finished stores its outcome.
 * hasDetails and restingHelp derive their answers from these fields and the settings at each call.
 */
#include "page/PassState.h"

#include "core/Reasons.h"

#include <algorithm>

void PassState::started (bool uninstalls, juce::uint32 nowMs)
{
    running = true;
    passUninstalls = uninstalls;
    startedAt = nowMs;
    lastPass.reset();
    lastLogged = FileOps::Result::ok();
}

void PassState::waiting (const juce::File& installFolder)
{
    if (running)
        waitingFor = installFolder;
}

void PassState::finished (const Installer::PassOutcome& outcome)
{
    running = busy = false;
    waitingFor = juce::File();
    lastPass = outcome;
}

// Unsigned subtraction stays right when the millisecond counter wraps: started at 0xFFFFFFF0 and
// now at 0x90 gives 160, so busy is true.
bool PassState::tick (juce::uint32 nowMs)
{
    busy = nowMs - startedAt >= busyAfterMs;
    return busy;
}

bool PassState::hasDetails (const Settings::Locations& settings) const
{
    if (running)
        return false;

    // A stored outcome decides alone: after a pass without failure, settings trouble is not
    // reported here.
    if (lastPass.has_value())
        return lastPass->firstFailure() != nullptr;

    return Reasons::settingsTrouble (settings).isNotEmpty();
}

juce::String PassState::restingHelp (const Settings::Locations& settings, const juce::File& home, const juce::Font& font, float width) const
{
    if (running)
        return waitingFor == juce::File() ? juce::String() : Reasons::waitingFor (waitingFor, home);

    if (lastPass.has_value() && lastPass->formats.empty())
        return "Select a format to install";

    if (! hasDetails (settings))
        return {};

    // The first trouble, its path shortened in the middle until the line fits.
    const juce::String more = " " + juce::String::charToString (0x2014) + " click for details";
    const auto* failed = lastPass.has_value() ? lastPass->firstFailure() : nullptr;
    // The failure being told is subtracted: three failed formats give " (and 2 more)".
    const auto others = failed == nullptr
        ? 0
        : (int) std::count_if (lastPass->formats.begin(), lastPass->formats.end(),
                               [] (const Installer::FormatOutcome& format) { return format.result.failed(); })
            - 1;
    const auto andMore = others > 0 ? " (and " + juce::String (others) + " more)" : juce::String();
    juce::String line;

    // Tries 120, 116 and so on down to 16; if even 16 is too wide, that last line is returned
    // anyway.
    for (int pathLength = 120; pathLength >= 16; pathLength -= 4)
    {
        line = failed != nullptr
            ? format_names[failed->format] + ": " + Reasons::tell (*failed, passUninstalls, home, pathLength).cause + andMore + more
            : Reasons::settingsTrouble (settings) + more;

        if (font.getStringWidthFloat (line) <= width)
            break;
    }

    return line;
}
