// The framework's X declarations (its handle on libX11, loaded at run time).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/DesktopHints.h"
#include "app/XWindowOf.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
// 96 dots per inch counts as scale 1, and the result is capped: 480 would give 5 but is held to 4.
constexpr double dotsAtScaleOne = 96.0, largestScale = 4.0;
constexpr long longestResources = 1 << 20; // bytes of the resource database read at most
} // namespace

// The first Xft.dpi line decides, and later ones are not read. No value comes back when the line
// is absent, malformed or asks for 96 or less.
std::optional<double> scaleAskedBy (const std::string& resources)
{
    std::istringstream lines (resources);

    for (std::string line; std::getline (lines, line);)
    {
        static const std::string name = "Xft.dpi:";

        if (line.compare (0, name.size(), name) != 0)
            continue;

        const auto start = line.find_first_not_of (" \t", name.size());

        if (start == std::string::npos)
            return std::nullopt;

        // strtod() leaves end inside this same buffer, so its distance from c_str() is the index
        // from which the rest of the line is checked.
        const char* const value = line.c_str() + start;
        char* end = nullptr;
        const auto dpi = std::strtod (value, &end);

        // A value with anything after the number is not one xrdb would have written.
        if (end == value || line.find_first_not_of (" \t\r", (size_t) (end - line.c_str())) != std::string::npos)
            return std::nullopt;

        // Written as "not greater" so that "nan", which strtod() accepts, is refused as well.
        if (! (dpi > dotsAtScaleOne))
            return std::nullopt;

        // 144 gives 1.5 and 192 gives 2.
        return std::min (dpi / dotsAtScaleOne, largestScale);
    }

    return std::nullopt;
}

std::string desktopResources()
{
    auto* system = juce::XWindowSystem::getInstance();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return {};

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The length is asked for in units of 32 bits, hence the division by 4: 262144 units are the
    // 1048576 bytes allowed.
    const juce::XWindowSystemUtilities::GetXProperty property (display, x->xRootWindow (display, x->xDefaultScreen (display)),
                                                               XA_RESOURCE_MANAGER, 0, longestResources / 4, false, XA_STRING);

    // Format 8 means single bytes, which makes numItems the length of the text below.
    if (! property.success || property.actualFormat != 8 || property.data == nullptr)
        return {};

    return { reinterpret_cast<const char*> (property.data), (size_t) property.numItems };
}

// Enlarges and does not shrink. If the desktop asks for 2 and the display already has 1.5, the
// factor is the missing 1.33; if it has 2, nothing is done.
void followDesktopScale()
{
    const auto asked = scaleAskedBy (desktopResources());
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (! asked.has_value() || display == nullptr || *asked <= display->scale)
        return;

    juce::Desktop::getInstance().setGlobalScaleFactor ((float) (*asked / display->scale));
}

void askToFloat (juce::Component& window)
{
    const XWindowOf w (window);

    if (! w)
        return;

    // A dialog first, as installers are; a normal window for managers that know no dialogs.
    Atom types[] = { w.x->xInternAtom (w.display, "_NET_WM_WINDOW_TYPE_DIALOG", False),
                     w.x->xInternAtom (w.display, "_NET_WM_WINDOW_TYPE_NORMAL", False) };
    // Format 32 makes Xlib read an array of longs, which Atom is, so the list is passed as it
    // stands. Its order is the order of preference.
    w.x->xChangeProperty (w.display, w.window, w.x->xInternAtom (w.display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<unsigned char*> (types), 2);
}

void readTheGivenSize (juce::Component& window)
{
    const XWindowOf w (window);

    if (! w)
        return;

    // The framework takes the size from the server, not from the event.
    XEvent answer {};
    answer.xconfigure.type = ConfigureNotify;
    answer.xconfigure.send_event = True;
    answer.xconfigure.window = answer.xconfigure.event = w.window;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here this program.
    w.x->xSendEvent (w.display, w.window, False, NoEventMask, &answer);
    // Xlib buffers requests, so without this the event could wait until something else is sent.
    w.x->xFlush (w.display);
}

bool sizeIsTheDesktops (juce::Component& window)
{
    const XWindowOf w (window);
    // True asks for the atom only if it exists already; None then means that no client has used
    // the name, so no state can be set.
    const auto state = w ? w.x->xInternAtom (w.display, "_NET_WM_STATE", True) : None;

    if (state == None)
        return false;

    constexpr long mostStates = 64;
    const juce::XWindowSystemUtilities::GetXProperty property (w.display, w.window, state, 0, mostStates, false, XA_ATOM);

    if (! property.success || property.actualFormat != 32 || property.data == nullptr)
        return false;

    const auto maximisedVertically = w.x->xInternAtom (w.display, "_NET_WM_STATE_MAXIMIZED_VERT", True);
    const auto maximisedHorizontally = w.x->xInternAtom (w.display, "_NET_WM_STATE_MAXIMIZED_HORZ", True);
    const auto fullScreen = w.x->xInternAtom (w.display, "_NET_WM_STATE_FULLSCREEN", True);
    // Xlib returns items of format 32 as longs, so the step is sizeof (Atom), 8 bytes on 64-bit
    // Linux and not 4.
    for (unsigned long i = 0; i < property.numItems; ++i)
    {
        // Copied out: Xlib aligns the list for longs, which the compiler cannot know.
        Atom s = None;
        std::memcpy (&s, property.data + i * sizeof (Atom), sizeof (Atom));

        // The three names may be None as well, so an empty entry has to be ruled out before
        // comparing. Being maximised in one direction is enough.
        if (s != None && (s == maximisedVertically || s == maximisedHorizontally || s == fullScreen))
            return true;
    }

    return false;
}
