// The real executable in a real X window: started, looked at, clicked and closed
// as a user would, with xdotool driving the pointer and keyboard.
#include "Palette.h"
#include "RenderHelpers.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
struct Display
{
    Display()
        : display (XOpenDisplay (nullptr))
    {
    }
    ~Display()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The installer's window, found by its title once it is mapped and settled:
    // the window is made anew when it switches to the native title bar, so an
    // early search can see one that is about to go.
    ::Window waitForWindow()
    {
        juce::String previous;

        for (int i = 0; i < 100; ++i)
        {
            juce::String out;
            runShell ("xdotool search --onlyvisible --name '^om_installer$'", &out);
            out = out.trim();

            if (out.isNotEmpty() && out == previous && ! out.containsChar ('\n'))
                return (::Window) out.getLargeIntValue();

            previous = out;
            juce::Thread::sleep (200);
        }

        return 0;
    }

    juce::Rectangle<int> bounds (::Window window)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (display, window, &attributes);
        int x = 0, y = 0;
        ::Window child;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    juce::Image capture (::Window window)
    {
        const auto area = bounds (window);
        auto* x = XGetImage (display, window, 0, 0, (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

        for (int py = 0; py < area.getHeight(); ++py)
            for (int px = 0; px < area.getWidth(); ++px)
                image.setPixelAt (px, py, juce::Colour ((juce::uint32) (0xff000000 | XGetPixel (x, px, py))));

        XDestroyImage (x);
        return image;
    }

    void requestClose (::Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

    ::Display* display;
};

// The installer started with a fresh home folder.
struct RunningInstaller
{
    RunningInstaller()
    {
        ::setenv ("HOME", home.folder.getFullPathName().toRawUTF8(), 1);
        EXPECT_TRUE (process.start (juce::String (OM_INSTALLER_EXE).quoted() + " --ignored-argument", 0));
        window = x.waitForWindow();
        juce::Thread::sleep (300);
    }

    ~RunningInstaller()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);

        if (process.isRunning())
            process.kill();
    }

    void click (juce::Point<int> at, const juce::String& modifiers = {})
    {
        const auto origin = x.bounds (window).getPosition();
        const auto p = origin + at;
        juce::String command = "xdotool mousemove " + juce::String (p.x) + " " + juce::String (p.y) + " sleep 0.1";

        if (modifiers.isNotEmpty())
            command << " keydown " << modifiers << " sleep 0.1 click 1 sleep 0.1 keyup " << modifiers;
        else
            command << " click 1";

        runShell (command);
        juce::Thread::sleep (200);
    }

    juce::Image screenshot (const juce::String& name)
    {
        auto image = x.capture (window);
        const juce::File folder (OM_ARTEFACTS_DIR);
        folder.createDirectory();
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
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
    juce::Thread::sleep (1500);
    EXPECT_TRUE (second.isRunning());
    second.kill();

    XResizeWindow (app.x.display, app.window, 800, 640);
    XFlush (app.x.display);
    juce::Thread::sleep (700);
    const auto resized = app.x.bounds (app.window);
    EXPECT_EQ (resized.getWidth(), resized.getHeight()) << resized.toString();
    EXPECT_NE (resized.getWidth(), 600);

    app.x.requestClose (app.window);
    EXPECT_TRUE (app.process.waitForProcessToFinish (5000));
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

    // A bundle that appears is shown at the next repaint (here: the pointer crossing the tile).
    app.home.folder.getChildFile (".vst3/Halcyra.vst3").createDirectory();
    app.click ({ 590, 590 });
    runShell ("xdotool mousemove_relative 0 0");
    app.click ({ 590, 300 });
    image = app.screenshot ("vst3-installed");
    EXPECT_TRUE (pixelIs (image, 280, 210, over (colorDark1, colorHighlight2.withAlpha (0.9f))));
}

TEST (Window, InstallAndShiftUninstallThroughTheWindow)
{
    RunningInstaller app;
    ASSERT_NE (app.window, 0u);
    const auto bundle = app.home.folder.getChildFile (".vst3/Halcyra.vst3");

    app.click ({ 150, 210 }); // VST3 tile
    app.click ({ 546, 471 }); // INSTALL

    // The result box shows at once and fades out.
    auto image = app.screenshot ("result-box");
    EXPECT_TRUE (bundle.getChildFile ("Contents/x86_64-linux/Halcyra.so").existsAsFile());
    EXPECT_GT (countColour (image, { 258, 258, 84, 84 }, juce::Colour (40, 201, 55), 40), 500) << "success icon";

    // The page takes clicks during the fade.
    app.click ({ 450, 210 }); // CLAP tile
    juce::Thread::sleep (3500);
    image = app.screenshot ("after-fade");
    EXPECT_EQ (countColour (image, { 258, 258, 84, 84 }, juce::Colour (40, 201, 55), 40), 0);
    EXPECT_TRUE (pixelIs (image, 306, 210, colorHighlight3)) << "CLAP selected during the fade";

    // A second INSTALL while a box fades starts a new box: the first installs CLAP,
    // the second, with nothing left selected, reports failure in the warning's amber.
    app.click ({ 546, 471 });
    EXPECT_TRUE (app.home.folder.getChildFile (".clap/Halcyra.clap").existsAsFile());
    app.click ({ 546, 471 });
    image = app.screenshot ("second-result-box");
    EXPECT_GT (countColour (image, { 258, 258, 84, 84 }, juce::Colour (255, 170, 0), 40), 500) << "warning icon";

    juce::Thread::sleep (3500);
    app.click ({ 150, 210 }); // VST3 on
    app.click ({ 546, 471 }, "shift");
    juce::Thread::sleep (300);
    EXPECT_FALSE (bundle.exists());
    EXPECT_TRUE (bundle.getParentDirectory().isDirectory());
}
