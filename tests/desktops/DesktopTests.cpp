// The real window on today's desktops: tiling managers (sway under Wayland, i3
// under X11) and a Wayland session, where the window runs through XWayland, as a
// desktop starts it. Driven with xdotool, seen as the compositor shows it.
#include "look/Palette.h"
#include "page/PageFrame.h"

// After the page: Xlib's macros clash with the framework's names.
#include "helpers/DesktopSession.h"

namespace
{
using Kind = DesktopSession::Kind;

juce::String nameOf (Kind kind) { return kind == Kind::i3 ? "i3" : kind == Kind::weston ? "weston" : "sway"; }

// The installer started in the session as its desktop starts a program: as the
// session's user, with its home, its runtime folder and its displays.
struct InstallerInSession
{
    explicit InstallerInSession (const DesktopSession& desktop)
        : session (desktop)
    {
        EXPECT_TRUE (process.start (session.commandAs ("exec " + juce::String (OM_INSTALLER_EXE).quoted()), 0));

        // Mapped, and drawn: the page's top band is blue in its first row.
        EXPECT_TRUE (waitUntil (
            [&]
            {
                window = session.windowNamed ("om_installer");
                bounds = session.boundsOf (window);
                const auto shot = session.capture (bounds.withHeight (1), window);
                return window.isNotEmpty() && shot.isValid() && sameColour (shot.getPixelAt (shot.getWidth() / 2, 0), colorHighlight2);
            },
            60000))
            << "the window was never drawn: " << window << " at " << bounds.toString();
    }

    ~InstallerInSession()
    {
        if (process.isRunning())
            process.kill();
    }

    // Waits until the window has that size, and its page is drawn over all of it as
    // the frame draws it (both have the top band's blue at the page's top centre).
    bool settlesAt (juce::Rectangle<int> size)
    {
        return waitUntil (
            [&]
            {
                bounds = session.boundsOf (window);
                const auto page = PageFrame::pageArea (bounds.withZeroOrigin());
                const auto shot = session.capture (bounds, window);
                return bounds.withZeroOrigin() == size && shot.isValid()
                    && sameColour (shot.getPixelAt (page.getCentreX(), page.getY()), colorHighlight2)
                    && sameColour (shot.getPixelAt (page.getRight() - 2, page.getBottom() - 2), colorDark1);
            },
            60000);
    }

    // A place on the page's 100 x 100 grid, on the output.
    juce::Point<int> onPage (float x, float y) const
    {
        const auto page = PageFrame::pageArea (bounds.withZeroOrigin());
        const auto unit = (float) page.getWidth() / 100.0f;
        return bounds.getPosition() + page.getPosition() + juce::Point<float> (x * unit, y * unit).toInt();
    }

    // Points at a control, and waits a while for its hover to be drawn (the help
    // line or the tile changes; SELECT ALL changes only when pressed).
    void point (float x, float y)
    {
        const auto before = session.capture (bounds, window);
        session.pointAt (onPage (x, y));
        waitUntil ([&] { return ! looksAlike (session.capture (bounds, window), before); }, 3000);
    }

    void click (float x, float y)
    {
        point (x, y);
        session.click();
    }

    bool showsColour (juce::Point<int> onOutput, juce::Colour colour) const
    {
        const auto shot = session.capture (bounds, window);
        const auto at = onOutput - bounds.getPosition();
        return shot.isValid() && sameColour (shot.getPixelAt (at.x, at.y), colour);
    }

    bool installedAll() const
    {
        return session.home.getChildFile (".vst3/Halcyra.vst3").isDirectory()
            && session.home.getChildFile (".clap/Halcyra.clap").existsAsFile()
            && session.home.getChildFile (".lv2/Halcyra.lv2").isDirectory();
    }

    // SELECT ALL, then INSTALL, clicked with the mouse where they are drawn.
    void installAllWithTheMouse()
    {
        click (88.0f, 24.5f);
        EXPECT_TRUE (waitUntil ([&] { return showsColour (onPage (51.0f, 35.0f), colorHighlight3); }))
            << "SELECT ALL clicked, the CLAP tile shows no selection";
        click (91.0f, 78.5f);
        EXPECT_TRUE (waitUntil ([&] { return installedAll(); }, 120000)) << "INSTALL clicked, nothing installed";
    }

    const DesktopSession& session;
    juce::ChildProcess process;
    juce::String window;
    juce::Rectangle<int> bounds;
};

// The page as the frame draws it in this process, at a size and a scale.
juce::Image pageAsDrawn (juce::Rectangle<int> size, float scale = 1.0f)
{
    TemporaryHome home;
    PageFrame frame;
    frame.setSize (size.getWidth(), size.getHeight());
    return frame.createComponentSnapshot (frame.getLocalBounds(), true, scale);
}
// The first page of the window under this test's own X server (Xvfb, no manager),
// with the pointer away from it.
juce::Image firstPageUnderX()
{
    TemporaryHome home;
    juce::ChildProcess process;
    EXPECT_TRUE (process.start (juce::String (OM_INSTALLER_EXE).quoted(), 0));
    const juce::String display (std::getenv ("DISPLAY"));
    juce::String window;
    juce::Rectangle<int> bounds;
    runShell ("xdotool mousemove 0 0");
    EXPECT_TRUE (waitUntil (
        [&]
        {
            runShell ("xdotool search --onlyvisible --name '^om_installer$'", &window);
            window = window.trim();
            juce::String out;
            runShell ("xwininfo -id " + window, &out);
            bounds = DesktopSession::boundsFromXwininfo (out);
            return ! bounds.isEmpty() && looksAlike (DesktopSession::captureScreen (display, bounds), pageAsDrawn ({ 600, 600 }));
        },
        60000));
    const auto picture = DesktopSession::captureScreen (display, bounds);
    process.kill();
    return picture;
}
} // namespace

// A tiling manager floats the window at its own size (it asks as dialogs do), and
// when the user tiles it anyway, the page is drawn whole in the tile: INSTALL clicked
// there installs.
TEST (Desktops, TilingManagersShowTheWholePage)
{
    for (const auto kind : { Kind::sway, Kind::i3 })
    {
        SCOPED_TRACE (nameOf (kind));
        DesktopSession session (kind);
        InstallerInSession app (session);
        ASSERT_TRUE (app.window.isNotEmpty());
        EXPECT_EQ (app.bounds.withZeroOrigin(), juce::Rectangle<int> (600, 600)) << "floated at its own size";

        ASSERT_TRUE (session.tell ("[title=\"^om_installer$\"] floating disable"));
        ASSERT_TRUE (waitUntil ([&] { return session.boundsOf (app.window).getHeight() > 1000; }, 60000)) << "never tiled";
        const auto tile = session.boundsOf (app.window).withZeroOrigin();
        EXPECT_NE (tile.getWidth(), tile.getHeight());
        ASSERT_TRUE (app.settlesAt (tile)) << "tiled at " << tile.toString() << ", then " << app.bounds.toString();
        session.pointAt ({ 0, 0 });

        // What the compositor shows is the whole page, as the frame draws it at that
        // size, once the window has drawn at it (a loaded machine draws late).
        const auto expected = pageAsDrawn (tile);
        juce::Image shot;
        EXPECT_TRUE (waitUntil (
            [&]
            {
                shot = session.capture (app.bounds, app.window);
                return static_cast<bool> (looksAlike (shot, expected));
            },
            60000));
        saveArtefact (shot, nameOf (kind) + "-tiled");

        app.installAllWithTheMouse();
    }
}

// The window in a Wayland session, through XWayland: it maps at its size, looks as it
// does under X, takes the mouse and the keys, installs, and ends when closed.
TEST (Desktops, AWaylandSessionRunsTheWindowThroughXWayland)
{
    DesktopSession session (Kind::sway);
    ASSERT_TRUE (session.waylandDisplay.isNotEmpty() && session.display.isNotEmpty());
    const auto underX = firstPageUnderX();
    InstallerInSession app (session);
    ASSERT_TRUE (app.window.isNotEmpty());
    EXPECT_EQ (app.bounds.withZeroOrigin(), juce::Rectangle<int> (600, 600));

    session.pointAt ({ 0, 0 });
    EXPECT_TRUE (waitUntil ([&] { return looksAlike (session.capture (app.bounds, app.window), pageAsDrawn ({ 600, 600 })); }));
    const auto first = session.capture (app.bounds, app.window);
    saveArtefact (first, "wayland-first-state");
    EXPECT_TRUE (looksAlike (first, underX)) << "as under Xvfb";

    // Tab marks the first format, Space selects it, as under X.
    ASSERT_TRUE (session.tell ("[title=\"^om_installer$\"] focus"));
    session.type ("Tab");
    EXPECT_TRUE (waitUntil ([&] { return app.showsColour (app.onPage (4.75f, 35.0f), colorLight1); })) << "the focus mark";
    session.type ("space");
    EXPECT_TRUE (waitUntil ([&] { return app.showsColour (app.onPage (4.0f, 35.0f), colorHighlight3); })) << "the selection";

    // The licence opens with a click, over the page and its selected tile, and closes with Escape.
    const auto selection = app.onPage (4.0f, 35.0f);
    app.click (9.0f, 78.5f);
    EXPECT_TRUE (waitUntil ([&] { return ! app.showsColour (selection, colorHighlight3); })) << "the licence never opened";
    session.type ("Escape");
    EXPECT_TRUE (waitUntil ([&] { return app.showsColour (selection, colorHighlight3); })) << "Escape did not close the licence";

    app.installAllWithTheMouse();
    saveArtefact (session.capture (app.bounds, app.window), "wayland-installed");

    ASSERT_TRUE (session.tell ("[title=\"^om_installer$\"] kill"));
    EXPECT_TRUE (app.process.waitForProcessToFinish (30000)) << "closing did not end the process";
    EXPECT_EQ (app.process.getExitCode(), 0u);
}

// A desktop asking X11 programs to scale themselves (Xft.dpi 192, as KDE Plasma
// sets for HiDPI screens): the page is drawn at twice the size, as sharp as the
// page drawn at that scale here, and the pointer lands where the controls are drawn.
TEST (Desktops, TheDesktopsScaleIsFollowed)
{
    DesktopSession session (Kind::sway, "Xft.dpi:\t192\n");
    InstallerInSession app (session);
    ASSERT_TRUE (app.window.isNotEmpty());
    EXPECT_EQ (app.bounds.withZeroOrigin(), juce::Rectangle<int> (1200, 1200));

    session.pointAt ({ 0, 0 });
    const auto shot = session.capture (app.bounds, app.window);
    saveArtefact (shot, "wayland-at-192-dpi");
    EXPECT_TRUE (looksAlike (shot, pageAsDrawn ({ 600, 600 }, 2.0f)));

    app.installAllWithTheMouse();
}

// With no X server in the Wayland session the window says so and what to do, and
// writes nothing.
TEST (Desktops, AWaylandSessionWithoutXWaylandIsTold)
{
    DesktopSession session (Kind::swayWithoutXWayland);
    ASSERT_TRUE (session.waylandDisplay.isNotEmpty());
    ASSERT_TRUE (session.display.isEmpty());
    const auto before = listTree (session.home);

    juce::ChildProcess process;
    ASSERT_TRUE (process.start (session.commandAs ("exec " + juce::String (OM_INSTALLER_EXE).quoted() + " 2>&1")));
    const auto said = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (30000));
    EXPECT_EQ (process.getExitCode(), 1u);
    EXPECT_TRUE (said.contains ("this desktop session is Wayland without XWayland")) << said;
    EXPECT_TRUE (said.contains ("enable XWayland") && said.contains ("om_installer-cli")) << said;
    EXPECT_EQ (said.trim().indexOfChar ('\n'), -1) << "one line";
    EXPECT_EQ (listTree (session.home), before) << "nothing written";
}

// A floating Wayland compositor (weston, with XWayland) maps the window at its own
// size, as it looks under X. Only seen there: its XWayland (22.1) falls at xdotool's
// first pointer move, and its headless back end gives no window the keyboard; the
// pointer and keys are tried under sway.
TEST (Desktops, AFloatingWaylandCompositorMapsTheWindowAtItsSize)
{
    DesktopSession session (Kind::weston);
    ASSERT_TRUE (session.display.isNotEmpty());
    InstallerInSession app (session);
    ASSERT_TRUE (app.window.isNotEmpty());
    EXPECT_EQ (app.bounds.withZeroOrigin(), juce::Rectangle<int> (600, 600));

    const auto first = session.capture (app.bounds, app.window);
    saveArtefact (first, "weston-first-state");
    EXPECT_TRUE (looksAlike (first, firstPageUnderX())) << "as under Xvfb";
}
