#include "core/Pass.h"

namespace Pass
{
namespace
{
    void tellWhyFolderless (Installer::FormatOutcome& format, const Request& request)
    {
        if (format.bundlePath == juce::File() && request.folderProblems[(size_t) format.format].isNotEmpty())
            format.result = format.result.withMore (": " + request.folderProblems[(size_t) format.format]);
    }
} // namespace

Installer::PassOutcome run (Request& request, InstallLocks::Waiting waiting, const Installer::FormatDone& formatDone)
{
    waiting.lockFolders = request.lockFolders;
    Installer::FormatDone told;

    if (formatDone)
        told = [&] (const Installer::FormatOutcome& finished)
        {
            auto format = finished;
            tellWhyFolderless (format, request);
            formatDone (format);
        };

    auto outcome = Installer::runPass (request.selected, request.uninstallMode, request.installFolders, request.productName,
                                       request.archives, waiting, told, request.madeWithin);

    for (auto& format : outcome.formats)
        tellWhyFolderless (format, request);

    return outcome;
}

FileOps::Result log (const Request& request, const Installer::PassOutcome& outcome)
{
    if (request.log == juce::File())
        return FileOps::Result::ok();

    return InstallLog::append (request.log, outcome, request.uninstallMode, juce::Time::getCurrentTime(), request.home);
}
} // namespace Pass
