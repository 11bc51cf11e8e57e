// Time from starting the installer to its 600 x 600 window being mapped, against
// the framework's bare window of the same size (BareWindow.cpp). An X client
// watching the root window takes the time at the MapNotify event itself, so
// the figure is not rounded to a polling interval; it also counts every window
// mapped on the way, which shows a window that flashes up and is replaced.
// Each start is a fresh process, killed once its window is mapped; all share
// one home folder. One warm-up round is discarded; the order alternates A B,
// B A; the median, minimum and maximum of the paired ratios are printed.
//
// Run it on an X server without a window manager (a manager would map its own
// frames): scripts/bench starts one with xvfb-run.
//
// usage: om_bench_map [rounds, at least 9; default 15] [installer to time instead of this build's]
#include "Spread.h"
#include "helpers/WindowManager.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

extern char** environ;

namespace
{
constexpr unsigned pageSize = 600;
constexpr const char* windowName = "om_installer";
constexpr int mapTimeoutMs = 30000;

using Clock = std::chrono::steady_clock;

struct Start
{
    double seconds = -1; // exec to the final window's MapNotify; negative until it comes
    int windowsMapped = 0;
    bool mappedNotFinal = false; // the window was mapped before it had its final size and name
};

// Windows go away under the watcher's feet: a query on one that has is not an error here.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

std::string nameOf (Display* display, Window window)
{
    std::string name;
    XTextProperty text {};

    if (XGetWMName (display, window, &text) != 0 && text.value != nullptr)
    {
        name.assign (reinterpret_cast<const char*> (text.value), text.nitems);
        XFree (text.value);
    }

    return name;
}

bool isFinalWindow (Display* display, Window window)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
        && (unsigned) attributes.width == pageSize && (unsigned) attributes.height == pageSize && nameOf (display, window) == windowName;
}

// The environment of a start: the benchmark's home, and no state or config
// folders of the machine's own.
std::vector<std::string> environmentWithHome (const std::filesystem::path& home)
{
    std::vector<std::string> variables;

    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry (*variable);

        if (entry.rfind ("HOME=", 0) != 0 && entry.rfind ("XDG_STATE_HOME=", 0) != 0 && entry.rfind ("XDG_CONFIG_HOME=", 0) != 0)
            variables.push_back (entry);
    }

    variables.push_back ("HOME=" + home.string());
    return variables;
}

Start timeStart (Display* display, const std::string& program, const std::filesystem::path& home)
{
    auto variables = environmentWithHome (home);
    std::vector<char*> environment;

    for (auto& variable : variables)
        environment.push_back (variable.data());

    environment.push_back (nullptr);
    const char* arguments[] = { program.c_str(), nullptr };

    XSync (display, True); // earlier starts' events are not this one's
    Start start;
    std::vector<Window> mappedNotFinal;
    const auto began = Clock::now();
    pid_t pid = 0;

    if (posix_spawn (&pid, program.c_str(), nullptr, nullptr, const_cast<char**> (arguments), environment.data()) != 0)
    {
        std::fprintf (stderr, "cannot start %s\n", program.c_str());
        return start;
    }

    pollfd connection { ConnectionNumber (display), POLLIN, 0 };

    while (start.seconds < 0 && Clock::now() - began < std::chrono::milliseconds (mapTimeoutMs))
    {
        if (XPending (display) == 0)
        {
            poll (&connection, 1, 100);
            continue;
        }

        XEvent event {};
        XNextEvent (display, &event);
        const auto now = Clock::now();

        if (event.type == CreateNotify)
        {
            // Its name may come after it is mapped: hear about that too.
            XSelectInput (display, event.xcreatewindow.window, PropertyChangeMask);
        }
        else if (event.type == MapNotify && event.xmap.event == DefaultRootWindow (display))
        {
            ++start.windowsMapped;

            if (isFinalWindow (display, event.xmap.window))
                start.seconds = std::chrono::duration<double> (now - began).count();
            else
                mappedNotFinal.push_back (event.xmap.window);
        }
        else if ((event.type == PropertyNotify || event.type == ConfigureNotify) && ! mappedNotFinal.empty())
        {
            // A window first mapped at another size or without its name becomes the final one.
            const auto window = event.type == PropertyNotify ? event.xproperty.window : event.xconfigure.window;

            if (std::find (mappedNotFinal.begin(), mappedNotFinal.end(), window) != mappedNotFinal.end() && isFinalWindow (display, window))
            {
                start.seconds = std::chrono::duration<double> (now - began).count();
                start.mappedNotFinal = true;
            }
        }
    }

    kill (pid, SIGKILL);
    int status = 0;
    waitpid (pid, &status, 0);

    if (start.seconds < 0)
        std::fprintf (stderr, "%s: no %u x %u window named %s within %d ms\n", program.c_str(), pageSize, pageSize, windowName,
                      mapTimeoutMs);

    return start;
}

} // namespace

int main (int argc, char** argv)
{
    const int rounds = std::max (9, argc > 1 ? std::atoi (argv[1]) : 15);
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fputs ("om_bench_map: cannot open the display\n", stderr);
        return 1;
    }

    XSetErrorHandler (ignoreErrors);
    registerWindowManagerAtoms (display);
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);

    const std::string installer = argc > 2 ? argv[2] : OM_INSTALLER_PATH, bare = OM_BARE_WINDOW_PATH;
    // One home for all starts, as a user's is: the warm-up round creates the
    // settings file, which every later start reads.
    const auto home = std::filesystem::temp_directory_path() / "om_bench_map";
    std::filesystem::remove_all (home);
    std::filesystem::create_directories (home);
    std::vector<double> ours, peers, ratios;
    int mostOurMaps = 0, mostBareMaps = 0, ourEarlyMaps = 0, bareEarlyMaps = 0;

    for (int round = 0; round <= rounds; ++round)
    {
        Start our, peer;

        if (round % 2 == 0)
        {
            our = timeStart (display, installer, home);
            peer = timeStart (display, bare, home);
        }
        else
        {
            peer = timeStart (display, bare, home);
            our = timeStart (display, installer, home);
        }

        if (our.seconds < 0 || peer.seconds < 0)
            return 1;

        if (round == 0)
            continue; // warm-up

        ours.push_back (our.seconds);
        peers.push_back (peer.seconds);
        ratios.push_back (our.seconds / peer.seconds);
        mostOurMaps = std::max (mostOurMaps, our.windowsMapped);
        mostBareMaps = std::max (mostBareMaps, peer.windowsMapped);
        ourEarlyMaps += our.mappedNotFinal ? 1 : 0;
        bareEarlyMaps += peer.mappedNotFinal ? 1 : 0;
    }

    const auto our = spread (ours), peer = spread (peers), ratio = spread (ratios);
    std::printf ("%s: start to mapped %u x %u window, %d rounds after one warm-up round\n", installer.c_str(), pageSize, pageSize, rounds);
    const auto report = [rounds] (const char* name, Spread time, int mostMaps, int earlyMaps)
    {
        std::printf ("%-12s median %.1f ms (min %.1f, max %.1f); windows mapped per start: at most %d; "
                     "mapped before it had its final size and name: %d of %d starts\n",
                     name, time.median * 1e3, time.low * 1e3, time.high * 1e3, mostMaps, earlyMaps, rounds);
    };
    report ("installer", our, mostOurMaps, ourEarlyMaps);
    report ("bare window", peer, mostBareMaps, bareEarlyMaps);
    std::printf ("installer / bare window: median %.2f (min %.2f, max %.2f), n %zu\n", ratio.median, ratio.low, ratio.high, ratios.size());

    std::filesystem::remove_all (home);
    XCloseDisplay (display);
    return 0;
}
