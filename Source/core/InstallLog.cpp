#include "InstallLog.h"

#include "FileOps.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace InstallLog
{
namespace
{
    constexpr juce::int64 rotateAt = 1 << 20;

    // One field of a line: tabs and line breaks would break the columns.
    juce::String field (const juce::String& text)
    {
        juce::String clean;

        for (auto c : text)
            clean << (c < 0x20 || c == 0x7f ? juce::juce_wchar (' ') : c);

        return clean;
    }
} // namespace

juce::File fileFor (const juce::File& home)
{
    const juce::String state (std::getenv ("XDG_STATE_HOME"));
    const auto folder = state.startsWithChar ('/') ? juce::File (state) : home.getChildFile (".local/state");
    return folder.getChildFile ("om_installer/install.log");
}

juce::String linesFor (const Installer::PassOutcome& outcome, bool uninstallMode, juce::Time when)
{
    juce::String lines;

    for (const auto& format : outcome.formats)
    {
        const auto path = format.bundlePath == juce::File() ? juce::String ("-") : format.bundlePath.getFullPathName();
        lines << when.formatted ("%Y-%m-%d %H:%M:%S") << '\t' << (uninstallMode ? "uninstall" : "install") << '\t'
              << format_names[format.format] << '\t' << field (path) << '\t'
              << (format.result.wasOk() ? juce::String ("ok") : field (format.result.getErrorMessage())) << '\n';
    }

    return lines;
}

juce::Result append (const juce::File& log, const Installer::PassOutcome& outcome, bool uninstallMode, juce::Time when)
{
    if (outcome.formats.empty())
        return juce::Result::ok();

    if (const auto made = FileOps::makeFolders (log.getParentDirectory()); made.failed())
        return made;

    if (log.getSize() >= rotateAt)
        ::rename (log.getFullPathName().toRawUTF8(), (log.getFullPathName() + ".1").toRawUTF8());

    const int fd = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);

    if (fd < 0)
        return FileOps::failure ("cannot open", log, errno);

    const auto text = linesFor (outcome, uninstallMode, when).toStdString();
    const bool written = FileOps::writeAll (fd, text.data(), text.size());
    const auto error = errno;
    const bool closed = ::close (fd) == 0;
    return written && closed ? juce::Result::ok() : FileOps::failure ("cannot write", log, written ? errno : error);
}
} // namespace InstallLog
