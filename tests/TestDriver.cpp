// Runs one piece of the installer in a process of its own, so tests can limit,
// interrupt, race or kill it:
//   om_test_driver settings <home>
//   om_test_driver install|uninstall <format index> <install folder> [lock timeout in ms]
//   om_test_driver install-zip <archive file> <bundle path> [lock timeout in ms]
//   om_test_driver pass install|uninstall <home>     (all three formats, default folders)
//   om_test_driver background-pass install|uninstall <home>   (the same, as the page runs it)
//   om_test_driver log <log file>                    (adds one pass's line to an install log)
//   om_test_driver peak <any of the above>           (then prints "peak memory: <KiB>" on stderr)
// Locks go where the installer puts them for the HOME of the environment.
// Prints each failure's reason; exits 0 on success, 1 on failure, 2 on bad usage.
#include "core/BackgroundPass.h"
#include "helpers/DefaultPlaces.h"

#include <csignal>
#include <cstdio>
#include <future>
#include <sys/resource.h>

namespace
{
InstallLocks::Waiting waitingAtMost (const juce::StringArray& args, int timeoutArgument)
{
    auto waiting = InstallLocks::usualWaiting();

    if (args.size() > timeoutArgument)
        waiting.timeoutMs = args[timeoutArgument].getIntValue();

    return waiting;
}

int report (const Installer::PassOutcome& outcome)
{
    for (const auto& format : outcome.formats)
        if (format.result.failed())
            std::fprintf (stderr, "%s: %s\n", format_names[format.format].toRawUTF8(), format.result.getErrorMessage().toRawUTF8());

    return outcome.succeeded() ? 0 : 1;
}
} // namespace

int run (const juce::StringArray& args)
{
    const auto& command = args[0];

    if (command == "settings" && args.size() == 2)
    {
        Settings::loadOrCreate (juce::File (args[1]));
        return 0;
    }

    if ((command == "install" || command == "uninstall") && (args.size() == 3 || args.size() == 4))
    {
        const int format = args[1].getIntValue();
        const auto bundle = bundlePathFor (juce::File (args[2]), OM_PRODUCT_NAME, format);
        const auto result = command == "install"
            ? Installer::installBundle (bundle, Installer::embeddedArchives()[(size_t) format], waitingAtMost (args, 3))
            : Installer::uninstallBundle (bundle, waitingAtMost (args, 3));

        if (result.failed())
            std::fprintf (stderr, "%s\n", result.getErrorMessage().toRawUTF8());

        return result.wasOk() ? 0 : 1;
    }

    if (command == "install-zip" && (args.size() == 3 || args.size() == 4))
    {
        juce::MemoryBlock archive;

        if (! juce::File (args[1]).loadFileAsData (archive))
            return 2;

        const auto result =
            Installer::installBundle (juce::File (args[2]), { archive.getData(), archive.getSize() }, waitingAtMost (args, 3));

        if (result.failed())
            std::fprintf (stderr, "%s\n", result.getErrorMessage().toRawUTF8());

        return result.wasOk() ? 0 : 1;
    }

    if (command == "pass" && args.size() == 3 && (args[1] == "install" || args[1] == "uninstall"))
    {
        std::array<bool, numFormats> selected { true, true, true };
        return report (Installer::runPass (selected, args[1] == "uninstall", Settings::defaultInstallFolders (juce::File (args[2])),
                                           OM_PRODUCT_NAME, Installer::embeddedArchives()));
    }

    if (command == "background-pass" && args.size() == 3 && (args[1] == "install" || args[1] == "uninstall"))
    {
        const juce::File home (args[2]);
        auto request = Pass::requestFor (defaultPlaces (home), { true, true, true }, args[1] == "uninstall");
        std::promise<Installer::PassOutcome> outcome;
        BackgroundPass pass;

        if (! pass.start (std::move (request), [&outcome] (const Installer::PassOutcome& finished) { outcome.set_value (finished); }))
            return 2;

        return report (outcome.get_future().get());
    }

    if (command == "log" && args.size() == 2)
    {
        Installer::PassOutcome outcome;
        outcome.formats.push_back ({ 2, juce::File ("/nowhere/Halcyra.lv2"), juce::Result::ok() });
        const auto result = InstallLog::append (juce::File (args[1]), outcome, false, juce::Time::getCurrentTime());

        if (result.failed())
            std::fprintf (stderr, "%s\n", result.getErrorMessage().toRawUTF8());

        return result.wasOk() ? 0 : 1;
    }

    return 2;
}

int main (int argc, char** argv)
{
    // A file size limit then fails the write instead of killing the process, as a full disk would.
    std::signal (SIGXFSZ, SIG_IGN);

    juce::StringArray args (argv + 1, argc - 1);

    if (args[0] != "peak")
        return run (args);

    args.remove (0);
    const auto status = run (args);
    struct rusage usage;
    ::getrusage (RUSAGE_SELF, &usage);
    std::fprintf (stderr, "peak memory: %ld KiB\n", usage.ru_maxrss);
    return status;
}
