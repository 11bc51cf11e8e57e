// Runs one piece of the installer in a process of its own, so tests can limit,
// interrupt or kill it: om_test_driver settings <home>
//                       om_test_driver install|uninstall <format index> <install folder>
#include "Installer.h"

#include <csignal>

int main (int argc, char** argv)
{
    // A file size limit then fails the write instead of killing the process, as a full disk would.
    std::signal (SIGXFSZ, SIG_IGN);

    const juce::String command (argc > 1 ? argv[1] : "");

    if (command == "settings" && argc == 3)
    {
        Settings::loadOrCreate (juce::File (argv[2]));
        return 0;
    }

    if ((command == "install" || command == "uninstall") && argc == 4)
    {
        const int format = juce::String (argv[2]).getIntValue();
        const auto bundle = bundlePathFor (juce::File (argv[3]), "Halcyra", format);
        const auto result = command == "install" ? Installer::installBundle (bundle, Installer::embeddedArchives()[(size_t) format])
                                                 : Installer::uninstallBundle (bundle);
        return result.wasOk() ? 0 : 1;
    }

    return 2;
}
