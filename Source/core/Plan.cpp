/*
 * Decides what happens to a bundle from the least reading that settles it: first whether it is
 * there, then its version, and only for equal versions its contents against the archive.
 * compareVersions supplies the order, and its "no answer" leads to a replacement unless the two
 * texts are identical.
 */
#include "core/Plan.h"

namespace Plan
{
namespace
{
    // Takes "1.0.10" but not "", ".5", "1..2" or "1.0-beta", so each part between dots holds at
    // least one digit.
    bool isDottedNumbers (const juce::String& version)
    {
        return version.isNotEmpty() && version.containsOnly ("0123456789.") && ! version.startsWithChar ('.')
            && ! version.endsWithChar ('.') && ! version.contains ("..") && version.length() <= 64;
    }
} // namespace

std::optional<int> compareVersions (const juce::String& a, const juce::String& b)
{
    if (! isDottedNumbers (a) || ! isDottedNumbers (b))
        return std::nullopt;

    const auto left = juce::StringArray::fromTokens (a, ".", ""), right = juce::StringArray::fromTokens (b, ".", "");

    // Reading past the end of the shorter list gives an empty string, which is also what "0" is
    // trimmed to: that makes "1.0" equal to "1.0.0".
    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
    {
        // Compared as numbers of any length: leading zeros dropped, then the longer is larger.
        const auto l = left[i].trimCharactersAtStart ("0"), r = right[i].trimCharactersAtStart ("0");

        // With 10 against 9, two digits beat one. At equal length the order of the text is the
        // order of the numbers, so no part is converted and none can overflow.
        if (l.length() != r.length())
            return l.length() < r.length() ? -1 : 1;

        if (const auto order = l.compare (r); order != 0)
            return order < 0 ? -1 : 1;
    }

    return 0;
}

void decide (Installer::FormatOutcome& format, const Installer::Archive& archive, const Policy& policy, bool uninstallMode,
             const Inspect::Comparison* compared)
{
    using Installer::Action;

    if (! isBundlePresent (format.bundlePath))
    {
        format.action = uninstallMode ? Action::absent : Action::install;
        return;
    }

    // Read before the uninstall branch, so a removal can report the version too.
    format.before = Inspect::versionOf (format.bundlePath, format.format);

    if (uninstallMode)
    {
        format.action = Action::remove;
        return;
    }
    const auto order = compareVersions (format.before, policy.carriedVersion);

    if (order.has_value() && *order != 0)
    {
        // The order is the installed version against the carried one: 1.0.9 found with 1.0.10
        // carried gives -1, an update.
        format.action = *order < 0 ? Action::update : policy.allowDowngrade ? Action::downgrade : Action::keepNewer;
        return;
    }

    // Versions without an order can still be the same text, such as "1.0-beta" twice; those go on
    // to the comparison of contents.
    if (! order.has_value() && format.before != policy.carriedVersion)
    {
        format.action = Action::replace;
        return;
    }

    Inspect::Comparison comparison;

    if (compared != nullptr)
        comparison = *compared;
    else if (Inspect::compare (format.bundlePath, archive, policy.umask, comparison).failed())
    {
        // A bundle that could not be compared is never reported as unchanged.
        format.action = Action::replace;
        return;
    }

    format.differences = comparison.count;
    // Differences come first: a bundle that differs is a repair even when a reinstall was asked
    // for.
    format.action = ! comparison.same() ? Action::repair : policy.reinstall ? Action::reinstall : Action::unchanged;
}

bool changes (Installer::Action action)
{
    // Lists the actions that write nothing, so an action added to the enum counts as a change
    // until it is named here.
    return action != Installer::Action::unchanged && action != Installer::Action::keepNewer && action != Installer::Action::absent;
}

juce::String nameOf (Installer::Action action)
{
    // No default case, so compilers can warn when an action has no name.
    switch (action)
    {
        case Installer::Action::install: return "install";
        case Installer::Action::update: return "update";
        case Installer::Action::repair: return "repair";
        case Installer::Action::replace: return "replace";
        case Installer::Action::reinstall: return "reinstall";
        case Installer::Action::downgrade: return "downgrade";
        case Installer::Action::unchanged: return "unchanged";
        case Installer::Action::keepNewer: return "keep";
        case Installer::Action::remove: return "remove";
        case Installer::Action::absent: return "absent";
    }

    return {};
}
} // namespace Plan
