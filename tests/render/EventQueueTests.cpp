// The window's X events, handled in this process with the framework's own loop.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "helpers/RenderHelpers.h"
#include "helpers/WindowManager.h"

// After the test framework: the X headers' macros (None) clash with its names.
#include "app/XEventQueueWatch.h"

namespace
{
struct ClosableWindow : juce::DocumentWindow
{
    ClosableWindow()
        : DocumentWindow ("event queue", juce::Colours::black, DocumentWindow::allButtons, false)
    {
        setUsingNativeTitleBar (true);
        centreWithSize (200, 200);
        addToDesktop();
        setVisible (true);
    }

    void closeButtonPressed() override { closed = true; }

    bool closed = false;
    XEventQueueWatch eventQueueWatch { *this };
};
} // namespace

// The framework reads the X connection outside its event handler when it waits for
// a reply (it does so after every paint): events that arrive meanwhile sit in
// Xlib's queue with nothing left on the socket to wake the loop. They must still be
// handled: here a close request from another client.
TEST (EventQueue, AnEventReadWhileTheFrameworkWaitedIsHandled)
{
    ClosableWindow window;
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (display, nullptr);
    const auto handle = (::Window) window.getWindowHandle();

    ASSERT_TRUE (OnScreen::pumpUntil (
        [&]
        {
            XWindowAttributes attributes {};
            return XGetWindowAttributes (display, handle, &attributes) != 0 && attributes.map_state == IsViewable;
        },
        10000));
    OnScreen::pump (200); // whatever the map brought is handled

    auto* other = XOpenDisplay (nullptr);
    ASSERT_NE (other, nullptr);
    sendCloseRequest (other, handle);
    XSync (other, False);
    XCloseDisplay (other);

    // A round trip, as the framework's check for a finished paint makes: it reads the request.
    XSync (display, False);

    EXPECT_TRUE (OnScreen::pumpUntil ([&] { return window.closed; }, 10000));
}
