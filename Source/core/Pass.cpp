/*
 * Carries one request from the layout's places to a finished pass. run hands it to the installer
 * and plan walks the same formats reading only; both complete a missing folder's failure with the
 * reason from the request. run writes no log entry itself: its outcome has to be given to log
 * afterwards.
 */
#include "core/Pass.h"

namespace Pass
{
namespace
{
    // Appends to the result's message, so it must be applied just once to each copy of an outcome.
    void tellWhyFolderless (Installer::FormatOutcome& format, const Request& request)
    {
        if (format.bundlePath == juce::File() && request.folderProblems[(size_t) format.format].isNotEmpty())
            format.result = format.result.withMore (": " + request.folderProblems[(size_t) format.format]);
    }
} // namespace

Request requestFor (const Layout::Places& places, const std::array<bool, numFormats>& selected, bool uninstallMode)
{
    Request request;
    request.selected = selected;
    request.uninstallMode = uninstallMode;
    request.installFolders = places.settings.installFolders;
    request.folderProblems = places.settings.problems;
    request.productName = OM_PRODUCT_NAME;
    request.archives = Installer::embeddedArchives();
    request.log = places.log;
    request.lockFolders = places.lockFolders;
    request.madeWithin = places.madeWithin;
    request.home = places.home;
    return request;
}

Installer::PassOutcome run (Request& request, InstallLocks::Waiting waiting, const Installer::FormatDone& formatDone)
{
    // waiting is this function's own copy: the request's lock folders replace the caller's, and
    // its other settings stay.
    waiting.lockFolders = request.lockFolders;
    Installer::FormatDone told;

    if (formatDone)
        told = [&] (const Installer::FormatOutcome& finished)
        {
            // Works on a copy: the entry in the pass's outcome gets its reason after the pass, and
            // would otherwise carry it twice.
            auto format = finished;
            tellWhyFolderless (format, request);
            formatDone (format);
        };

    Installer::Decide decide;

    // Without a policy decide stays empty and the pass replaces what it finds. Formats may be
    // processed at the same time, so this and the callback above only read the request, and not
    // its selection, which the pass changes meanwhile.
    if (request.policy.has_value())
        decide = [&request] (Installer::FormatOutcome& format)
        { Plan::decide (format, request.archives[(size_t) format.format], *request.policy, request.uninstallMode); };

    auto outcome = Installer::runPass (request.selected, request.uninstallMode, request.installFolders, request.productName,
                                       request.archives, waiting, told, request.madeWithin, decide);

    for (auto& format : outcome.formats)
        tellWhyFolderless (format, request);

    return outcome;
}

Installer::PassOutcome plan (const Request& request)
{
    Installer::PassOutcome outcome;

    for (int index = 0; index < numFormats; ++index)
    {
        if (! request.selected[(size_t) index])
            continue;

        Installer::FormatOutcome format { index, bundlePathFor (request.installFolders[(size_t) index], request.productName, index),
                                          FileOps::Result::ok() };

        // Goes from the cheapest check to reading the bundle, which happens only for a usable
        // folder. A format that fails here keeps the default action, install, so the result has to
        // be looked at before the action.
        if (format.bundlePath == juce::File())
            format.result = FileOps::Result::fail ("no install folder");
        else if (const auto inside = Installer::checkOutsideOtherBundles (format, request.installFolders, request.productName);
                 inside.failed())
            format.result = inside;
        else
            Plan::decide (format, request.archives[(size_t) index], request.policy.value_or (Plan::Policy {}), request.uninstallMode);

        tellWhyFolderless (format, request);
        outcome.formats.push_back (format);
    }

    return outcome;
}

FileOps::Result log (const Request& request, const Installer::PassOutcome& outcome)
{
    // Having no log counts as success, so a pass under a staging root does not look like one whose
    // log failed.
    if (request.log == juce::File())
        return FileOps::Result::ok();

    return InstallLog::append (request.log, outcome, request.uninstallMode, juce::Time::getCurrentTime(), request.home);
}
} // namespace Pass
