// The real executable in a real X window: started, looked at, clicked and closed
// as a user would, with xdotool driving the pointer and keyboard.
#include "helpers/BundleHelpers.h"
#include "helpers/RenderHelpers.h"
#include "look/Palette.h"

#include "helpers/WindowManager.h"

#include <X11/Xutil.h>

namespace
{

bool differs (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;

    return false;
}

struct Display
{
    Display()
        : display (XOpenDisplay (nullptr))
    {
        // A window the installer replaces or closes while it is looked at is not a reason to stop.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
    }
    ~Display()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The windows titled "om_installer" that are mapped.
    juce::StringArray installerWindows()
    {
        juce::String out;
        runShell ("xdotool search --onlyvisible --name '^om_installer$'", &out);
        return juce::StringArray::fromLines (out.trim());
    }

    // The installer's window, found by its title once it is mapped and has stayed
    // the same for a moment; every window seen on the way is remembered.
    ::Window waitForWindow()
    {
        juce::String previous;
        ::Window found = 0;

        waitUntil (
            [&]
            {
                const auto windows = installerWindows().joinIntoString (" ");
                const bool settled = windows.isNotEmpty() && windows == previous && ! windows.containsChar (' ');
                windowsSeen.addIfNotAlreadyThere (windows);
                windowsSeen.removeEmptyStrings();
                previous = windows;
                found = settled ? (::Window) windows.getLargeIntValue() : 0;
                juce::Thread::sleep (20);
                return settled && found == (::Window) previous.getLargeIntValue();
            },
            60000);

        return found;
    }

    juce::StringArray windowsSeen;

    juce::Rectangle<int> bounds (::Window window)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    // A window that has gone gives a black image (X errors are ignored, see the constructor).
    juce::Image capture (::Window window)
    {
        const auto area = bounds (window);
        juce::Image image (juce::Image::RGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);
        auto* x = XGetImage (display, window, 0, 0, (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);

        if (x == nullptr)
            return image;

        for (int py = 0; py < area.getHeight(); ++py)
            for (int px = 0; px < area.getWidth(); ++px)
                image.setPixelAt (px, py, juce::Colour ((juce::uint32) (0xff000000 | XGetPixel (x, px, py))));

        XDestroyImage (x);
        return image;
    }

    void requestClose (::Window window) { sendCloseRequest (display, window); }

    ::Display* display;
};

// For the tests, outside this namespace, where Xlib's Display hides it.
using XServer = Display;

// The installer started with a fresh home folder.
struct RunningInstaller
{
    // Started by a command line that ends with the installer, or by the installer alone.
    explicit RunningInstaller (const juce::String& launcher = {})
    {
        ::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        EXPECT_TRUE (process.start (
            juce::StringArray { "/bin/sh", "-c",
                                "exec " + launcher + " " + juce::String (OM_INSTALLER_EXE).quoted() + " --ignored-argument" },
            0));
        window = x.waitForWindow();

        // Ready for input once the page is drawn: the top band is blue.
        EXPECT_TRUE (window != 0 && waitForPixel ({ 300, 3 }, colorHighlight2)) << "the page was never drawn";
    }

    ~RunningInstaller()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);

        // The installer may run under a launcher (strace) that would leave it behind.
        if (process.isRunning())
        {
            if (window != 0)
                runShell ("kill -KILL $(xdotool getwindowpid " + juce::String ((juce::int64) window) + ")");

            process.kill();
        }

        // The next test looks for the installer's window by its title: this one's
        // must be gone first (the server drops it once it sees the client go).
        waitUntil ([&] { return x.installerWindows().isEmpty(); }, 10000);
    }

    // Moves the pointer there and waits until the page has drawn its arrival (a
    // hover), or a while where nothing reacts to it.
    void point (juce::Point<int> at)
    {
        const auto p = x.bounds (window).getPosition() + at;
        const auto before = x.capture (window);
        runShell ("xdotool mousemove " + juce::String (p.x) + " " + juce::String (p.y));
        waitUntil ([&] { return differs (x.capture (window), before); }, 3000);
    }

    // Pressed once the pointer's arrival is drawn, as a user's click comes after the pointer is seen there.
    void click (juce::Point<int> at, const juce::String& modifiers = {})
    {
        point (at);
        juce::String command = "xdotool sleep 0.1";

        if (modifiers.isNotEmpty())
            command << " keydown " << modifiers << " sleep 0.1 click 1 sleep 0.1 keyup " << modifiers;
        else
            command << " click 1";

        runShell (command);
    }

    // Keys typed into the window, as xdotool names them ("Tab", "shift+Tab", "space").
    void type (const juce::String& keys)
    {
        runShell ("xdotool windowfocus --sync " + juce::String ((juce::int64) window) + " key --delay 50 " + keys);
    }

    bool waitForPixel (juce::Point<int> at, juce::Colour colour, int limitMs = 30000)
    {
        return waitUntil ([&] { return sameColour (x.capture (window).getPixelAt (at.x, at.y), colour); }, limitMs);
    }

    // Waits until a result box's icon shows (at least 500 of its pixels), or is gone.
    bool waitForIcon (juce::Colour colour, bool shown, int limitMs = 30000)
    {
        return waitUntil ([&] { return (countColour (x.capture (window), { 258, 258, 84, 84 }, colour, 40) > 500) == shown; }, limitMs);
    }

    juce::Image screenshot (const juce::String& name)
    {
        auto image = x.capture (window);
        saveArtefact (image, name);
        return image;
    }

    TemporaryFolder home;
    juce::String previousHome { std::getenv ("HOME") };
    Display x;
    juce::ChildProcess process;
    ::Window window = 0;
};
} // namespace

TEST (Window, OpensCentredSquareAndClosesCleanly)
{
    RunningInstaller app;
    ASSERT_NE (app.window, 0u);

    const auto screen = juce::Rectangle<int> (DisplayWidth (app.x.display, 0), DisplayHeight (app.x.display, 0));
    const auto bounds = app.x.bounds (app.window);
    EXPECT_EQ (bounds.getWidth(), 600);
    EXPECT_EQ (bounds.getHeight(), 600);
    EXPECT_NEAR (bounds.getCentreX(), screen.getCentreX(), 1);
    EXPECT_NEAR (bounds.getCentreY(), screen.getCentreY(), 1);

    // A second copy opens its own window.
    juce::ChildProcess second;
    ASSERT_TRUE (second.start (juce::String (OM_INSTALLER_EXE).quoted(), 0));
    EXPECT_TRUE (waitUntil ([&] { return app.x.installerWindows().size() == 2; }, 60000));
    EXPECT_TRUE (second.isRunning());
    second.kill();

    XResizeWindow (app.x.display, app.window, 800, 640);
    XFlush (app.x.display);
    EXPECT_TRUE (waitUntil (
        [&]
        {
            const auto resized = app.x.bounds (app.window);
            return resized.getWidth() == resized.getHeight() && resized.getWidth() != 600;
        }))
        << app.x.bounds (app.window).toString();

    app.x.requestClose (app.window);
    EXPECT_TRUE (app.process.waitForProcessToFinish (30000));
    EXPECT_EQ (app.process.getExitCode(), 0u);
}

TEST (Window, FirstStateAndAnInstalledFormatLookRight)
{
    RunningInstaller app;
    ASSERT_NE (app.window, 0u);

    auto image = app.screenshot ("first-state");
    EXPECT_TRUE (pixelIs (image, 590, 300, colorDark1));
    EXPECT_TRUE (pixelIs (image, 300, 3, colorHighlight2));
    EXPECT_TRUE (pixelIs (image, 280, 210, over (colorDark1, colorLight2.withAlpha (0.35f))));
    EXPECT_TRUE (pixelIs (image, 300, 165, colorLight2));

    // A bundle that appears is shown at the next repaint: here the pointer crossing the tile.
    app.home.folder.getChildFile (".vst3/Halcyra.vst3").createDirectory();
    app.point ({ 150, 210 });
    EXPECT_TRUE (app.waitForPixel ({ 280, 210 }, colorHighlight2)) << "installed, under the pointer";
    app.point ({ 590, 590 });
    EXPECT_TRUE (app.waitForPixel ({ 280, 210 }, over (colorDark1, colorHighlight2.withAlpha (0.9f))));
    image = app.screenshot ("vst3-installed");
    EXPECT_TRUE (pixelIs (image, 280, 210, over (colorDark1, colorHighlight2.withAlpha (0.9f))));
}

TEST (Window, InstallAndShiftUninstallThroughTheWindow)
{
    RunningInstaller app;
    ASSERT_NE (app.window, 0u);
    const auto bundle = app.home.folder.getChildFile (".vst3/Halcyra.vst3");

    const juce::Colour successGreen (40, 201, 55), warningAmber (255, 170, 0);

    app.click ({ 150, 210 }); // VST3 tile
    ASSERT_TRUE (app.waitForPixel ({ 24, 210 }, colorHighlight3)) << "VST3 selected";
    app.click ({ 546, 471 }); // INSTALL

    // The result box shows at once and fades out.
    EXPECT_TRUE (app.waitForIcon (successGreen, true)) << "success icon";
    app.screenshot ("result-box");
    EXPECT_TRUE (bundle.getChildFile ("Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so").existsAsFile());

    // The page takes clicks during the fade.
    app.click ({ 450, 210 }); // CLAP tile
    EXPECT_TRUE (app.waitForIcon (successGreen, false)) << "the box faded";
    EXPECT_TRUE (app.waitForPixel ({ 306, 210 }, colorHighlight3));
    auto image = app.screenshot ("after-fade");
    EXPECT_EQ (countColour (image, { 258, 258, 84, 84 }, successGreen, 40), 0);
    EXPECT_TRUE (pixelIs (image, 306, 210, colorHighlight3)) << "CLAP selected during the fade";

    // A second INSTALL while a box fades starts a new box: the first installs CLAP,
    // the second, with nothing left selected, reports failure in the warning's amber.
    app.click ({ 546, 471 });
    EXPECT_TRUE (app.waitForIcon (successGreen, true));
    EXPECT_TRUE (app.home.folder.getChildFile (".clap/Halcyra.clap").existsAsFile());
    app.click ({ 546, 471 });
    EXPECT_TRUE (app.waitForIcon (warningAmber, true)) << "warning icon";
    app.screenshot ("second-result-box");

    EXPECT_TRUE (app.waitForIcon (warningAmber, false));
    app.click ({ 150, 210 }); // VST3 on
    ASSERT_TRUE (app.waitForPixel ({ 24, 210 }, colorHighlight3)) << "VST3 selected";
    app.click ({ 546, 471 }, "shift");
    EXPECT_TRUE (waitUntil ([&] { return ! bundle.exists(); }));
    EXPECT_TRUE (bundle.getParentDirectory().isDirectory());
}

// Where the installer cannot or must not run it says why in one line and ends,
// having written nothing: without a desktop (over SSH, from a text console), naming
// the command-line file to use instead; without libX11; and as root in another
// user's home folder (sudo keeping HOME), where whatever it made would be root's.
TEST (Window, ARefusedStartSaysWhyAndWritesNothing)
{
    const auto installer = juce::String (OM_INSTALLER_EXE).quoted();
#if defined(__x86_64__)
    const juce::String releasedCli = "om_installer-cli-" OM_VERSION "-linux-x86_64";
#elif defined(__aarch64__)
    const juce::String releasedCli = "om_installer-cli-" OM_VERSION "-linux-aarch64";
#else
    const juce::String releasedCli = "om_installer-cli-" OM_VERSION "-linux-armhf";
#endif
    const auto noDesktop = "om_installer: no desktop here: use " + releasedCli
        + ", released beside this file. The window needs a graphical desktop (X11, or XWayland under Wayland)";
    const auto withoutLibX11 = juce::File (OM_FIXTURES_DIR).getChildFile ("without-libx11").getFullPathName().quoted() + " env";

    struct Case
    {
        juce::String launcher; // before the environment and the installer
        bool homeOfAnotherUser;
        juce::String said;
    };

    const Case cases[] = {
        { "env -u DISPLAY -u WAYLAND_DISPLAY", false, noDesktop + "\n" },
        { withoutLibX11 + " -u DISPLAY -u WAYLAND_DISPLAY", false,
          noDesktop
              + " and the X11 client library libX11.so.6, which is not installed: install the package libx11-6 (Debian, Ubuntu) "
                "or libX11 (Fedora, RHEL)\n" },
        { "env DISPLAY=:4711", false,
          "om_installer needs a graphical desktop (X11, or XWayland under Wayland): DISPLAY cannot be opened; without a desktop, use "
              + releasedCli + ", released beside this file\n" },
        { withoutLibX11 + " DISPLAY=:4711", false,
          "om_installer needs the X11 client library libX11.so.6, which is not installed: install the package libx11-6 (Debian, "
          "Ubuntu) or libX11 (Fedora, RHEL), then start it again; without a desktop, use "
              + releasedCli + ", released beside this file\n" },
        { "env", true, "om_installer installs for one user: run it as the user whose home folder it is, not with sudo or as root\n" },
    };

    // Without a home folder to keep its settings in, it makes none.
    {
        TemporaryFolder scratch;
        const auto none = scratch.folder.getChildFile ("none");
        juce::String out;
        EXPECT_EQ (runShell ("env HOME=" + none.getFullPathName().quoted() + " " + installer + " 2>&1", &out), 1);
        EXPECT_EQ (out,
                   "om_installer: no home folder: HOME (" + none.getFullPathName() + ") does not exist; set HOME to a folder you own\n");
        EXPECT_FALSE (none.exists());
    }

    for (const auto& c : cases)
    {
        TemporaryFolder home;

        if (c.homeOfAnotherUser)
        {
            ASSERT_EQ (runShell ("chown 65534:65534 " + home.folder.getFullPathName().quoted()), 0);
        }

        const auto command = c.launcher + " HOME=" + home.folder.getFullPathName().quoted() + " " + installer;
        juce::String out;
        EXPECT_EQ (runShell (command + " 2>&1", &out), 1) << command;
        EXPECT_EQ (out, c.said) << command;
        EXPECT_TRUE (listTree (home.folder).isEmpty()) << listTree (home.folder).joinIntoString (", ");
    }
}

// Root with its own home but another user's state folder (su keeping the
// environment) would leave a log and locks of root's there: refused, nothing written.
TEST (Window, RootWithAnotherUsersStateFolderIsRefused)
{
    TemporaryFolder home, others;
    ASSERT_EQ (runShell ("chown 65534:65534 " + others.folder.getFullPathName().quoted()), 0);
    juce::String out;
    EXPECT_EQ (runShell ("env HOME=" + home.folder.getFullPathName().quoted() + " XDG_STATE_HOME="
                             + others.folder.getFullPathName().quoted() + " " + juce::String (OM_INSTALLER_EXE).quoted() + " 2>&1",
                         &out),
               1);
    EXPECT_EQ (out,
               "om_installer installs for one user: XDG_STATE_HOME (" + others.folder.getFullPathName()
                   + ") is a folder of nobody's: run it as nobody, not with sudo or as root, or unset XDG_STATE_HOME\n");
    EXPECT_TRUE (listTree (home.folder).isEmpty() && listTree (others.folder).isEmpty());
}

// Plain sudo keeps the display and gives root a home of its own, where no host of
// the user's looks: root started for another user, by any of the usual tools, is
// refused before the framework starts, with the way that works. Root's own session
// (sudo from root names root) opens its window.
TEST (Window, RootStartedForAnotherUserIsRefusedBeforeAnyWindow)
{
    XServer x;

    for (const juce::String started : { "SUDO_USER=nobody", "DOAS_USER=nobody", "PKEXEC_UID=65534" })
    {
        TemporaryFolder home; // root's own, as /root is
        juce::String out;
        // Bounded: a window that opened would otherwise keep the command from ending.
        EXPECT_EQ (runShell ("timeout 60 env HOME=" + home.folder.getFullPathName().quoted() + " " + started + " "
                                 + juce::String (OM_INSTALLER_EXE).quoted() + " 2>&1",
                             &out),
                   1)
            << started;
        EXPECT_EQ (out,
                   "om_installer installs for one user: run it without sudo, as nobody "
                   "(to install for every account: sudo om_installer-cli install --system)\n")
            << started;
        EXPECT_TRUE (listTree (home.folder).isEmpty()) << started;
        EXPECT_TRUE (x.installerWindows().isEmpty()) << started;
    }

    saveArtefact (x.capture (DefaultRootWindow (x.display)), "sudo-refused-screen");

    RunningInstaller app ("env SUDO_USER=root");
    EXPECT_NE (app.window, 0u);
}

// Tab, Space, Enter and Escape alone: no pointer anywhere near the window.
TEST (Window, UsableFromTheKeyboardAlone)
{
    RunningInstaller app;
    ASSERT_NE (app.window, 0u);
    runShell ("xdotool mousemove 1270 1010");
    const auto bundle = app.home.folder.getChildFile (".vst3/Halcyra.vst3/Contents/" OM_VST3_ARCH_FOLDER "/Halcyra.so");

    app.type ("Tab");
    EXPECT_TRUE (app.waitForPixel ({ 28, 210 }, colorLight1)) << "the focus mark on VST3";
    app.type ("space");
    EXPECT_TRUE (app.waitForPixel ({ 24, 210 }, colorHighlight3)) << "VST3 selected";

    app.type ("Tab Tab Tab Tab Tab Tab Tab Tab");
    EXPECT_TRUE (app.waitForPixel ({ 520, 470 }, colorLight1)) << "the focus mark on INSTALL";
    app.screenshot ("focus-mark-window");
    app.type ("Return");
    EXPECT_TRUE (app.waitForIcon (juce::Colour (40, 201, 55), true)) << "success box";
    EXPECT_TRUE (bundle.existsAsFile());

    // Back to EULA; Space opens the licence, Escape closes it.
    app.type ("shift+Tab shift+Tab shift+Tab shift+Tab space");
    EXPECT_TRUE (app.waitForPixel ({ 300, 3 }, colorDark1)) << "the licence panel covers the page";
    app.type ("Escape");
    EXPECT_TRUE (app.waitForPixel ({ 300, 3 }, colorHighlight2)) << "the page again";
    EXPECT_TRUE (app.waitForPixel ({ 28, 470 }, colorLight1)) << "EULA has the focus back";
}

namespace
{
// Every fsync of the installer held for 0.3 s: a pass on a slow disk.
// (env: the launcher follows the shell's exec, which takes no assignments.)
const juce::String slowDisk = "env " + strace + "-o /dev/null -e trace=fsync -e inject=fsync:delay_enter=300000";

// The INSTALL tile, and its caption below it.
const juce::Rectangle<int> installTile { 516, 441, 60, 60 }, installCaption { 500, 501, 92, 22 };
} // namespace

// One window, shown once it is ready: none shows while the page is built (here
// slowly, on a slow disk), so a first click cannot land on a window about to go.
TEST (Window, ShowsOneWindowOnly)
{
    RunningInstaller app (slowDisk);
    ASSERT_NE (app.window, 0u);
    EXPECT_EQ (app.x.windowsSeen.size(), 1) << app.x.windowsSeen.joinIntoString (", ");
    EXPECT_EQ (app.x.bounds (app.window).getWidth(), 600);
}

// The page draws with its own typefaces only: starting opens no font file of the
// system, however many a desktop has (here one, in a folder the framework is
// told to look in).
TEST (Window, StartsWithoutOpeningTheSystemsFonts)
{
    TemporaryFolder fonts;
    ASSERT_TRUE (
        juce::File (OM_RESOURCES_DIR).getChildFile ("SourceSansPro-Regular.ttf").copyFileTo (fonts.folder.getChildFile ("system.ttf")));
    const auto trace = fonts.folder.getChildFile ("opened.txt");

    RunningInstaller app ("env JUCE_FONT_PATH=" + fonts.folder.getFullPathName().quoted() + " " + strace + "-e trace=open,openat -o "
                          + trace.getFullPathName().quoted());
    ASSERT_NE (app.window, 0u);
    app.x.requestClose (app.window);
    ASSERT_TRUE (app.process.waitForProcessToFinish (30000));

    const auto opened = trace.loadFileAsString();
    EXPECT_TRUE (opened.contains ("libc.so.6")) << "the trace holds the installer's own calls";
    EXPECT_FALSE (opened.contains ("system.ttf")) << opened;
}

// A pass on a slow disk: the window keeps drawing (the INSTALL icon turns), a second
// INSTALL does nothing, and the result box appears when the pass ends.
TEST (Window, StaysResponsiveDuringASlowPass)
{
    RunningInstaller app (slowDisk);
    ASSERT_NE (app.window, 0u);

    app.click ({ 150, 210 }); // VST3
    ASSERT_TRUE (app.waitForPixel ({ 24, 210 }, colorHighlight3));
    const auto idle = app.x.capture (app.window).getClippedImage (installTile);
    const auto idleCaption = app.x.capture (app.window).getClippedImage (installCaption);
    app.click ({ 546, 471 });

    juce::Image first;
    ASSERT_TRUE (waitUntil (
        [&]
        {
            first = app.x.capture (app.window).getClippedImage (installTile);
            return differs (first, idle);
        }))
        << "INSTALL shows it is busy";
    EXPECT_TRUE (waitUntil ([&] { return differs (app.x.capture (app.window).getClippedImage (installCaption), idleCaption); }))
        << "the caption on screen reads INSTALLING";
    app.screenshot ("busy-install-window");
    EXPECT_TRUE (waitUntil ([&] { return differs (app.x.capture (app.window).getClippedImage (installTile), first); }, 5000))
        << "the window repaints while the pass runs";

    app.click ({ 546, 471 }); // ignored while busy
    EXPECT_TRUE (app.waitForIcon (juce::Colour (40, 201, 55), true, 120000)) << "the result once the pass ends";
    EXPECT_TRUE (sameTree (app.home.folder.getChildFile (".vst3/Halcyra.vst3"), juce::File (OM_PAYLOAD_DIR "/stage/Halcyra.vst3")));

    // The second click started nothing: no warning box follows.
    EXPECT_FALSE (waitUntil (
        [&] {
            return countColour (app.x.capture (app.window), { 258, 258, 84, 84 }, juce::Colour (255, 170, 0), 40) > 500;
        },
        4000));
    app.x.requestClose (app.window);
    EXPECT_TRUE (app.process.waitForProcessToFinish (60000));
}

// VST3 and LV2 selected and INSTALL clicked in a window on a slow disk; back once the
// pass has begun (its staging folder is there).
namespace
{
void startSlowPass (RunningInstaller& app)
{
    app.click ({ 150, 210 }); // VST3
    app.click ({ 150, 282 }); // LV2
    ASSERT_TRUE (app.waitForPixel ({ 24, 282 }, colorHighlight3));
    app.click ({ 546, 471 });
    EXPECT_TRUE (waitUntil (
        [&] {
            return app.home.folder.getChildFile (".vst3").findChildFiles (juce::File::findDirectories, false, ".Halcyra.staging*").size()
                > 0;
        }))
        << "the pass has begun";
}
} // namespace

// Closed in the middle of a slow pass, the program waits for it: every bundle is
// complete afterwards.
TEST (Window, ClosingDuringAPassLeavesCompleteBundles)
{
    RunningInstaller app (slowDisk);
    ASSERT_NE (app.window, 0u);
    startSlowPass (app);

    app.x.requestClose (app.window);
    EXPECT_TRUE (app.process.waitForProcessToFinish (120000));
    EXPECT_TRUE (sameTree (app.home.folder.getChildFile (".vst3/Halcyra.vst3"), juce::File (OM_PAYLOAD_DIR "/stage/Halcyra.vst3")));
    EXPECT_TRUE (sameTree (app.home.folder.getChildFile (".lv2/Halcyra.lv2"), juce::File (OM_PAYLOAD_DIR "/stage/Halcyra.lv2")));
}

// The window on a desktop and the command-line program from a session without a
// runtime folder (ssh, cron), on the same folders at once: the command line finds the
// window's pass at work and, waiting, takes its turn after it; each reports its own
// outcome, and every bundle is whole.
TEST (Window, TakesTurnsWithTheCommandLineFromAnotherSession)
{
    RunningInstaller app (slowDisk);
    ASSERT_NE (app.window, 0u);
    startSlowPass (app);
    const auto vst3 = app.home.folder.getChildFile (".vst3");

    const auto commandLine = "env -u XDG_RUNTIME_DIR HOME=" + app.home.folder.getFullPathName().quoted() + " " + cli;
    juce::String out;
    EXPECT_EQ (runShell (commandLine + " uninstall vst3 --wait 0 2>&1", &out), 3) << out;
    EXPECT_TRUE (out.contains ("another installer is still working in ~/.vst3")) << out;

    juce::ChildProcess waiting;
    ASSERT_TRUE (waiting.start (juce::StringArray { "/bin/sh", "-c", commandLine + " install vst3 lv2 --wait 120 2>&1" }));
    EXPECT_TRUE (app.waitForIcon (juce::Colour (40, 201, 55), true, 120000)) << "the window's own outcome: success";
    out = waiting.readAllProcessOutput();
    EXPECT_TRUE (waiting.waitForProcessToFinish (120000));
    EXPECT_EQ (waiting.getExitCode(), 0u) << out;
    EXPECT_TRUE (out.contains ("Waiting for another installer to finish in ~/.")) << out;
    // It looks at the bundles once the window's pass is done: they are as carried, and stay.
    EXPECT_TRUE (out.contains ("VST3: unchanged ~/.vst3/Halcyra.vst3")) << out;
    EXPECT_TRUE (out.contains ("LV2: unchanged ~/.lv2/Halcyra.lv2")) << out;
    EXPECT_TRUE (sameTree (vst3.getChildFile ("Halcyra.vst3"), juce::File (OM_PAYLOAD_DIR "/stage/Halcyra.vst3")));
    EXPECT_TRUE (sameTree (app.home.folder.getChildFile (".lv2/Halcyra.lv2"), juce::File (OM_PAYLOAD_DIR "/stage/Halcyra.lv2")));

    app.x.requestClose (app.window);
    EXPECT_TRUE (app.process.waitForProcessToFinish (60000));
}

// A bundle copied in with sudo belongs to root, and the user's own installer may not
// replace it: the old bundle stays, the help line says why, and a click there shows
// the details, with the command that removes it.
TEST (Window, ABundleOfRootsIsExplainedInTheWindow)
{
    const char* authority = std::getenv ("XAUTHORITY");
    TemporaryFolder user;
    const auto home = user.folder.getChildFile ("home");
    const auto bundle = home.getChildFile (".vst3/Halcyra.vst3");
    ASSERT_TRUE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").create().wasOk());
    const auto auth = home.getChildFile (".Xauthority");

    if (authority != nullptr)
    {
        ASSERT_TRUE (juce::File (authority).copyFileTo (auth));
    }

    // The user's home and plug-in folder are the user's; the bundle in it is root's.
    ASSERT_EQ (runShell ("chown 65534:65534 " + home.getFullPathName().quoted() + " "
                         + home.getChildFile (".vst3").getFullPathName().quoted() + " " + auth.getFullPathName().quoted()
                         + " 2>/dev/null; chmod 0755 " + user.folder.getFullPathName().quoted()),
               0);

    RunningInstaller app ("setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + home.getFullPathName().quoted()
                          + " XAUTHORITY=" + auth.getFullPathName().quoted() + " XDG_RUNTIME_DIR=");
    ASSERT_NE (app.window, 0u);
    // The cause is a line as wide as the page: it reaches both ends of the help line,
    // where no button's help text does.
    const auto helpText = over (colorDark1, colorLight2.withAlpha (0.5f));
    const auto wideLine = [&app, helpText]
    {
        const auto image = app.x.capture (app.window);
        return countColour (image, { 30, 540, 80, 18 }, helpText, 30) > 10 && countColour (image, { 490, 540, 80, 18 }, helpText, 30) > 10;
    };

    ASSERT_TRUE (app.waitForPixel ({ 24, 210 }, colorHighlight3)) << "VST3, installed, is selected";
    app.click ({ 546, 471 }); // INSTALL
    EXPECT_TRUE (app.waitForIcon (juce::Colour (255, 170, 0), true)) << "the pass failed";
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources/moduleinfo.json").existsAsFile()) << "the old bundle stays";

    // The cause, a long line, stays once the pointer has left INSTALL.
    app.point ({ 300, 500 });
    EXPECT_TRUE (waitUntil (wideLine)) << "the help line tells of the trouble";
    const auto withHelpLine = app.screenshot ("details-help-line-window");

    app.click ({ 300, 549 }); // the help line
    EXPECT_TRUE (app.waitForPixel ({ 150, 210 }, colorDark1)) << "the details cover the page";
    EXPECT_TRUE (waitUntil (
        [&] {
            return firstLetterIn (app.x.capture (app.window), { 24, 72, 552, 480 }, colorDark1).height > 0;
        }))
        << "the details' text is drawn";
    const auto details = app.screenshot ("details-window-root-owned");

    // The details read at least as easily as the help line: letters as tall, and a
    // contrast of at least 4.5:1.
    const auto helpLetter = firstLetterIn (withHelpLine, { 0, 535, 600, 30 }, colorDark1);
    const auto detailsLetter = firstLetterIn (details, { 24, 72, 552, 480 }, colorDark1);
    EXPECT_GT (helpLetter.height, 6);
    EXPECT_GE (detailsLetter.height, helpLetter.height);
    EXPECT_GE (detailsLetter.contrast, 4.5);
    app.type ("Escape");
    EXPECT_TRUE (app.waitForPixel ({ 24, 210 }, over (colorDark1, colorHighlight2.withAlpha (0.9f)))) << "closed: the page again";
}
