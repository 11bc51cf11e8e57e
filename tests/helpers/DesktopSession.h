#pragma once

#include "helpers/RenderHelpers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <sys/stat.h>

// A plain user's desktop session, from Debian's packages: sway, a tiling Wayland
// compositor, on its headless back end (with XWayland for X11 programs or without
// it); weston, a floating one, likewise; or i3, a tiling X11 manager, on an X
// server of its own. Everything in it runs as one
// plain user, nobody: sway refuses root, and XWayland serves only the X clients of
// the user it runs for. Its one output is 1920 x 1440 pixels.
struct DesktopSession
{
    enum class Kind
    {
        sway,
        swayWithoutXWayland,
        weston, // floating, with XWayland; to be looked at only (see its test)
        i3
    };

    static constexpr int userId = 65534, outputWidth = 1920, outputHeight = 1440;

    // X resources (as xrdb would set them) are given to the session's X server before any program starts.
    explicit DesktopSession (Kind sessionKind, const juce::String& xResources = {})
        : kind (sessionKind)
    {
        // The X servers' socket folder, as a desktop's is; root's X server may not have made it yet.
        ::mkdir ("/tmp/.X11-unix", 01777);

        home.createDirectory();
        runtime.createDirectory();
        runShell ("chown -R " + juce::String (userId) + ":" + juce::String (userId) + " " + folder.folder.getFullPathName().quoted());
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);

        if (kind == Kind::i3)
            startI3();
        else if (kind == Kind::weston)
            startWeston();
        else
            startSway();

        if (xResources.isNotEmpty())
        {
            EXPECT_EQ (run ("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER " + xResources.quoted ('\'')), 0);
        }
    }

    ~DesktopSession()
    {
        // The last started first: the manager before its X server.
        for (auto it = servers.rbegin(); it != servers.rend(); ++it)
        {
            const auto pid = (pid_t) folder.folder.getChildFile (it->first + ".pid").loadFileAsString().getIntValue();

            if (pid > 0)
                ::kill (pid, SIGTERM);

            if (! it->second->waitForProcessToFinish (10000))
                it->second->kill();
        }
    }

    // The environment of the session's programs, as its desktop gives them.
    juce::StringArray environment() const
    {
        juce::StringArray variables { "HOME=" + home.getFullPathName(), "XDG_RUNTIME_DIR=" + runtime.getFullPathName(),
                                      "PATH=/usr/bin:/bin", "LANG=C.UTF-8" };

        if (display.isNotEmpty())
            variables.add ("DISPLAY=" + display);

        if (waylandDisplay.isNotEmpty())
            variables.add ("WAYLAND_DISPLAY=" + waylandDisplay);

        if (swaySocket.isNotEmpty())
            variables.add ("SWAYSOCK=" + swaySocket);

        return variables;
    }

    // A shell command run as the session's user, in its environment.
    juce::StringArray commandAs (const juce::String& shellCommand, const juce::StringArray& extraEnvironment = {}) const
    {
        juce::StringArray command {
            "setpriv", "--reuid=" + juce::String (userId), "--regid=" + juce::String (userId), "--clear-groups", "env", "-i"
        };
        command.addArray (environment());
        command.addArray (extraEnvironment);
        command.addArray ({ "/bin/sh", "-c", shellCommand });
        return command;
    }

    int run (const juce::String& shellCommand, juce::String* output = nullptr) const
    {
        juce::ChildProcess process;

        if (! process.start (commandAs (shellCommand)))
            return -1;

        const auto text = process.readAllProcessOutput();

        if (output != nullptr)
            *output = text;

        process.waitForProcessToFinish (60000);
        return (int) process.getExitCode();
    }

    // A command for the manager (swaymsg or i3-msg), as its keyboard bindings would give it.
    bool tell (const juce::String& command) const
    {
        return run ((kind == Kind::i3 ? "i3-msg " : "swaymsg ") + command.quoted ('\'') + " >/dev/null") == 0;
    }

    // The mapped window with that title (its X id), or 0.
    juce::String windowNamed (const juce::String& title) const
    {
        juce::String out;
        run ("xdotool search --onlyvisible --name " + ("^" + title + "$").quoted ('\''), &out);
        const auto windows = juce::StringArray::fromLines (out.trim());
        return windows.size() == 1 ? windows[0] : juce::String();
    }

    // A window's place on the output (xwininfo's, which counts a manager's frame once).
    juce::Rectangle<int> boundsOf (const juce::String& window) const
    {
        juce::String out;
        run ("xwininfo -id " + window, &out);
        return boundsFromXwininfo (out);
    }

    // The place xwininfo printed for a window.
    static juce::Rectangle<int> boundsFromXwininfo (const juce::String& printed)
    {
        const auto value = [&] (const char* name) { return printed.fromFirstOccurrenceOf (name, false, false).trim().getIntValue(); };
        return { value ("Absolute upper-left X:"), value ("Absolute upper-left Y:"), value ("Width:"), value ("Height:") };
    }

    // What the output shows in an area: grim asks sway; the X server holds the
    // picture under i3; weston's is the window's own (its area is the window's).
    juce::Image capture (juce::Rectangle<int> area, const juce::String& window = {}) const
    {
        if (area.isEmpty())
            return {};

        const auto shot = home.getChildFile ("shot");
        shot.deleteFile();

        if (kind == Kind::i3)
            return captureScreen (display, area);

        if (kind == Kind::weston)
        {
            run ("xwd -silent -id " + window + " >" + shot.getFullPathName().quoted());
            return readXwd (shot);
        }

        run ("grim -g '" + juce::String (area.getX()) + "," + juce::String (area.getY()) + " " + juce::String (area.getWidth()) + "x"
             + juce::String (area.getHeight()) + "' " + shot.getFullPathName().quoted());
        return juce::ImageFileFormat::loadFrom (shot);
    }

    // An area of an X server's screen, read by this process.
    static juce::Image captureScreen (const juce::String& xDisplay, juce::Rectangle<int> area)
    {
        auto* x = XOpenDisplay (xDisplay.toRawUTF8());

        if (x == nullptr)
            return {};

        // A window that moves while it is looked at is not a reason to stop.
        XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

        if (auto* pixels = XGetImage (x, DefaultRootWindow (x), area.getX(), area.getY(), (unsigned) area.getWidth(),
                                      (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            for (int py = 0; py < area.getHeight(); ++py)
                for (int px = 0; px < area.getWidth(); ++px)
                    image.setPixelAt (px, py, juce::Colour ((juce::uint32) (0xff000000 | XGetPixel (pixels, px, py))));

            XDestroyImage (pixels);
        }

        XCloseDisplay (x);
        return image;
    }

    // An xwd dump of 32 bits a pixel, as xwd writes a true-colour window.
    static juce::Image readXwd (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data) || data.getSize() < 100)
            return {};

        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        const auto field = [bytes] (int index) { return (int) juce::ByteOrder::bigEndianInt (bytes + index * 4); };
        const int headerSize = field (0), width = field (4), height = field (5), lsbFirst = field (7) == 0, bitsPerPixel = field (11),
                  lineBytes = field (12), colours = field (19);
        const auto start = (size_t) headerSize + (size_t) colours * 12;

        if (bitsPerPixel != 32 || width <= 0 || height <= 0 || start + (size_t) lineBytes * (size_t) height > data.getSize())
            return {};

        juce::Image image (juce::Image::RGB, width, height, true);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = bytes + start + (size_t) y * (size_t) lineBytes + (size_t) x * 4;
                image.setPixelAt (x, y, lsbFirst ? juce::Colour (p[2], p[1], p[0]) : juce::Colour (p[1], p[2], p[3]));
            }

        return image;
    }

    // Pointer and keys, as xdotool gives them through the X server.
    void pointAt (juce::Point<int> onOutput) const
    {
        run ("xdotool mousemove " + juce::String (onOutput.x) + " " + juce::String (onOutput.y));
    }

    void click() const { run ("xdotool sleep 0.1 click 1"); }
    void type (const juce::String& keys) const { run ("xdotool key --delay 100 " + keys); }

    const Kind kind;
    TemporaryFolder folder;
    const juce::File home = folder.folder.getChildFile ("home"), runtime = folder.folder.getChildFile ("runtime");
    juce::String display, waylandDisplay, swaySocket;

private:
    // A server of the session, as the user, its process id written beside the session.
    void startServer (const juce::String& name, const juce::String& shellCommand)
    {
        auto process = std::make_unique<juce::ChildProcess>();
        const auto pidFile = folder.folder.getChildFile (name + ".pid").getFullPathName().quoted();
        const auto log = folder.folder.getChildFile (name + ".log").getFullPathName().quoted();
        EXPECT_TRUE (process->start (commandAs ("echo $$ >" + pidFile + "; exec " + shellCommand + " >" + log + " 2>&1"), 0));
        servers.emplace_back (name, std::move (process));
    }

    void startSway()
    {
        const auto displayFile = runtime.getChildFile ("x-display");
        const auto config = folder.folder.getChildFile ("sway.config");
        config.replaceWithText (juce::String ("xwayland ") + (kind == Kind::sway ? "enable" : "disable") + "\n"
                                + "output HEADLESS-1 resolution " + juce::String (outputWidth) + "x" + juce::String (outputHeight)
                                + " position 0 0\n"
                                // What the session gives its programs as their X display.
                                + "exec sh -c 'printf %s \"$DISPLAY\" >\"$XDG_RUNTIME_DIR/x-display.new\" && mv "
                                  "\"$XDG_RUNTIME_DIR/x-display.new\" \"$XDG_RUNTIME_DIR/x-display\"'\n");
        startServer (
            "sway", "env WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c " + config.getFullPathName().quoted());

        EXPECT_TRUE (waitUntil ([&] { return displayFile.existsAsFile(); }, 60000))
            << "sway did not start: " << folder.folder.getChildFile ("sway.log").loadFileAsString();
        display = displayFile.loadFileAsString().trim();

        for (const auto& entry : juce::RangedDirectoryIterator (runtime, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto name = entry.getFile().getFileName();

            if (name.startsWith ("wayland-") && ! name.endsWith (".lock"))
                waylandDisplay = name;
            else if (name.startsWith ("sway-ipc."))
                swaySocket = entry.getFile().getFullPathName();
        }
    }

    void startWeston()
    {
        const auto log = folder.folder.getChildFile ("weston.log");
        startServer ("weston",
                     "weston --backend=headless-backend.so --xwayland --width=" + juce::String (outputWidth)
                         + " --height=" + juce::String (outputHeight) + " --socket=wayland-om");
        const juce::String listening ("xserver listening on display ");
        EXPECT_TRUE (waitUntil ([&] { return log.loadFileAsString().contains (listening); }, 60000))
            << "weston did not start: " << log.loadFileAsString();
        display = log.loadFileAsString().fromFirstOccurrenceOf (listening, false, false).upToFirstOccurrenceOf ("\n", false, false).trim();
        waylandDisplay = "wayland-om";
    }

    void startI3()
    {
        const auto displayFile = folder.folder.getChildFile ("x-display");
        startServer ("xvfb",
                     "Xvfb -displayfd 3 -nolisten tcp -screen 0 " + juce::String (outputWidth) + "x" + juce::String (outputHeight)
                         + "x24 3>" + displayFile.getFullPathName().quoted());
        EXPECT_TRUE (waitUntil ([&] { return displayFile.loadFileAsString().trim().isNotEmpty(); }, 60000)) << "Xvfb did not start";
        display = ":" + displayFile.loadFileAsString().trim();

        const auto config = folder.folder.getChildFile ("i3.config");
        config.replaceWithText ("# i3 config file (v4)\nfont pango:monospace 8\n");
        startServer ("i3", "i3 -c " + config.getFullPathName().quoted());
        EXPECT_TRUE (waitUntil ([&] { return tell ("nop"); }, 60000)) << "i3 did not start";
    }

    std::vector<std::pair<juce::String, std::unique_ptr<juce::ChildProcess>>> servers;
};
