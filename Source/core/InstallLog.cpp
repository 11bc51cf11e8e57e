#include "core/InstallLog.h"

#include "core/Environment.h"
#include "core/FileDescriptor.h"
#include "core/FileOps.h"
#include "core/Plan.h"
#include "core/Reasons.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstallLog
{
namespace
{
    constexpr juce::int64 rotateAt = 1 << 20;
    constexpr int turnWaitMs = 5000;

    // The log's turn: a lock on a file of its own in the private "locks" folder beside
    // the log, waited for a few seconds at most. No one else may open it, so no one
    // else can hold up a pass's log line.
    struct Turn
    {
        explicit Turn (const juce::File& folder)
        {
            const auto locks = folder.getChildFile ("locks");

            if (::mkdir (locks.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
                result = FileOps::failure ("cannot create", locks, errno);
            else
                result = FileOps::checkOwnFolder (locks, true);

            if (result.failed())
                return;

            const auto file = locks.getChildFile ("install.log.lock");
            fd = FileDescriptor (::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));

            if (! fd.isOpen())
                result = FileOps::failure ("cannot open", file, errno);
            else if (const auto error = FileOps::lockExclusively (fd.get(), FileOps::deadlineIn (turnWaitMs)); error != 0)
                result = FileOps::failure ("cannot lock", file, error);
        }

        FileDescriptor fd;
        FileOps::Result result = FileOps::Result::ok();
        JUCE_DECLARE_NON_COPYABLE (Turn)
    };

    // One field of a line: tabs and line breaks would break the columns.
    juce::String field (const juce::String& text)
    {
        juce::String clean;

        for (auto c : text)
            clean << (c < 0x20 || c == 0x7f ? juce::juce_wchar (' ') : c);

        return clean;
    }
} // namespace

juce::File stateFolderFor (const juce::File& home)
{
    const auto state = environmentText ("XDG_STATE_HOME");
    return state.startsWithChar ('/') ? juce::File (state).getChildFile ("om_installer") : ownStateFolderIn (home);
}

juce::File ownStateFolderIn (const juce::File& home) { return home.getChildFile (".local/state/om_installer"); }

juce::File fileFor (const juce::File& home) { return stateFolderFor (home).getChildFile ("install.log"); }

juce::String linesFor (const Installer::PassOutcome& outcome, bool uninstallMode, juce::Time when, const juce::File& home)
{
    juce::String lines;

    for (const auto& format : outcome.formats)
    {
        const auto path = format.bundlePath == juce::File() ? juce::String ("-") : format.bundlePath.getFullPathName();
        juce::String how ("ok");

        if (const auto told = Reasons::tell (format, uninstallMode, home); told.inTheSystemsWords)
            how = format.result.getErrorMessage();
        else if (format.result.failed())
            how = Reasons::failureLines (told, format.result).joinIntoString ("; ");

        lines << when.formatted ("%Y-%m-%d %H:%M:%S") << '\t' << (uninstallMode ? "uninstall" : "install") << '\t'
              << format_names[format.format] << '\t' << field (path) << '\t' << field (how) << '\t' << Plan::nameOf (format.action)
              << (format.before.isNotEmpty() ? " from " + field (format.before) : juce::String()) << '\n';
    }

    return lines;
}

FileOps::Result append (const juce::File& log, const Installer::PassOutcome& outcome, bool uninstallMode, juce::Time when,
                        const juce::File& home)
{
    if (outcome.formats.empty())
        return FileOps::Result::ok();

    const auto folder = log.getParentDirectory();

    if (const auto made = FileOps::makeFolders (folder); made.failed())
        return made;

    // In a shared state folder, another user's folder or link would lead the log,
    // and its rotation, anywhere.
    if (const auto own = FileOps::checkOwnFolder (folder); own.failed())
        return own;

    // Copies that log at once take turns, so two never both rotate the log: the
    // second would move the first one's fresh log over the history.
    const Turn turn (folder);

    if (turn.result.failed())
        return turn.result;

    if (log.getSize() >= rotateAt)
        ::rename (log.getFullPathName().toRawUTF8(), (log.getFullPathName() + ".1").toRawUTF8());

    // Opened as the settings file is: never waiting for a reader (a FIFO) and never
    // anything but a regular file.
    FileDescriptor fd (
        ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));

    if (! fd.isOpen())
        return FileOps::failure ("cannot open", log, errno);

    struct stat info;

    if (::fstat (fd.get(), &info) != 0 || ! S_ISREG (info.st_mode))
        return FileOps::Result::fail ("cannot write " + log.getFullPathName() + ": it is not a regular file", 0, log);

    const auto text = linesFor (outcome, uninstallMode, when, home).toStdString();
    const bool written = FileOps::writeAll (fd.get(), text.data(), text.size());
    const auto error = errno;
    const bool closed = fd.close();
    return written && closed ? FileOps::Result::ok() : FileOps::failure ("cannot write", log, written ? errno : error);
}
} // namespace InstallLog
