#include "host/XServerConnection.h"

// Xlib's macros (None, Bool, Status, ...) would clash with JUCE's names: its headers
// come after every JUCE header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace lyr::host
{
namespace
{
// Xlib reports every connection's errors to one handler for the whole process, and
// its default one ends the process. JUCE installs a forgiving one only in its own
// applications, so in a host like this one (a plain main, as in the tests) a window of
// JUCE's ends the process at its first harmless error: under a bare X server with no
// window manager, JUCE names window-manager atoms that do not exist. The host installs
// a forgiving handler once, before its first window, that counts the errors of a
// connection of ours while a trap is set and lets every other error pass, as JUCE's
// own applications do.
std::atomic<Display*> trappedDisplay { nullptr };
std::atomic<int> trappedErrors { 0 };

int forgivingHandler (Display* display, XErrorEvent*)
{
    if (display == trappedDisplay.load())
        ++trappedErrors;

    return 0;
}

void installForgivingHandler()
{
    static const bool installed = [] {
        XSetErrorHandler (forgivingHandler);
        return true;
    }();

    juce::ignoreUnused (installed);
}

// Counts the errors the server reports for our requests made while it lives. Traps
// are set on the host's message thread only, one at a time.
class ErrorTrap
{
public:
    explicit ErrorTrap (Display* displayIn) : display (displayIn)
    {
        XSync (display, False);
        trappedErrors = 0;
        trappedDisplay = display;
    }

    ~ErrorTrap()
    {
        XSync (display, False);
        trappedDisplay = nullptr;
    }

    ErrorTrap (const ErrorTrap&) = delete;
    ErrorTrap& operator= (const ErrorTrap&) = delete;

    // Waits for the server's answer to every request made so far.
    bool failed()
    {
        XSync (display, False);
        return trappedErrors.load() != 0;
    }

private:
    Display* display;
};

int shiftOf (unsigned long mask) noexcept
{
    int shift = 0;

    while (mask != 0 && (mask & 1ul) == 0)
    {
        mask >>= 1;
        ++shift;
    }

    return shift;
}

juce::uint8 channel (unsigned long pixel, unsigned long mask) noexcept
{
    if (mask == 0)
        return 0;

    const auto bits = (pixel & mask) >> shiftOf (mask);
    const auto maximum = mask >> shiftOf (mask);
    return (juce::uint8) ((bits * 255ul + maximum / 2) / maximum);
}
} // namespace

struct XServerConnection::Impl
{
    Display* display = nullptr;
    juce::String displayName;
    ::Window timeWindow = 0; // an input-only window of ours whose property changes tell the server's time
    bool compositeChecked = false, hasComposite = false;

    ~Impl()
    {
        if (display == nullptr)
            return;

        if (timeWindow != 0)
            XDestroyWindow (display, timeWindow);

        XCloseDisplay (display);
    }

    ::Time serverTime()
    {
        if (timeWindow == 0)
        {
            XSetWindowAttributes attributes {};
            attributes.event_mask = PropertyChangeMask;
            timeWindow = XCreateWindow (display, DefaultRootWindow (display), -10, -10, 1, 1, 0, 0, InputOnly,
                                        nullptr, CWEventMask, &attributes);
        }

        // A zero-length append changes nothing but makes the server stamp a PropertyNotify.
        XChangeProperty (display, timeWindow, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent (display, timeWindow, PropertyChangeMask, &event);
        return event.xproperty.time;
    }

    // The window a real click at the point would reach: the innermost mapped window
    // there, or its nearest ancestor that some client listens to for button presses
    // (as the server propagates a press), with the point in its coordinates.
    ::Window clickTarget (::Window top, int& x, int& y)
    {
        std::vector<::Window> path { top };

        for (int depth = 0; depth < 32; ++depth)
        {
            ::Window child = 0, ignored = 0;
            int childX = 0, childY = 0;

            if (! XTranslateCoordinates (display, path.back(), path.back(), x, y, &childX, &childY, &child) || child == 0)
                break;

            XTranslateCoordinates (display, path.back(), child, x, y, &childX, &childY, &ignored);
            path.push_back (child);
            x = childX;
            y = childY;
        }

        while (path.size() > 1)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, path.back(), &attributes) != 0
                && (attributes.all_event_masks & ButtonPressMask) != 0)
                break;

            x += attributes.x + attributes.border_width;
            y += attributes.y + attributes.border_width;
            path.pop_back();
        }

        return path.back();
    }
};

XServerConnection::XServerConnection() : impl (std::make_unique<Impl>())
{
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || name[0] == 0)
        return;

    installForgivingHandler();
    impl->displayName = juce::String::fromUTF8 (name);
    impl->display = XOpenDisplay (name);
}

XServerConnection::~XServerConnection() = default;

bool XServerConnection::isOpen() const noexcept
{
    return impl->display != nullptr;
}

juce::String XServerConnection::describe() const
{
    if (impl->displayName.isEmpty())
        return "no X display: DISPLAY is not set (run under xvfb-run, or start Xvfb and set DISPLAY)";

    if (impl->display == nullptr)
        return "cannot open the X display " + impl->displayName;

    return "X display " + impl->displayName;
}

XServerConnection::WindowState XServerConnection::windowState (unsigned long window)
{
    if (impl->display == nullptr || window == 0)
        return WindowState::unknown;

    ErrorTrap trap (impl->display);
    XWindowAttributes attributes {};
    const auto ok = XGetWindowAttributes (impl->display, (::Window) window, &attributes) != 0;

    if (trap.failed() || ! ok)
        return WindowState::unknown;

    return attributes.map_state == IsViewable ? WindowState::viewable : WindowState::unmapped;
}

std::optional<std::vector<unsigned long>> XServerConnection::childrenOf (unsigned long window)
{
    if (impl->display == nullptr || window == 0)
        return std::nullopt;

    std::vector<unsigned long> inside;
    ErrorTrap trap (impl->display);
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    const auto ok = XQueryTree (impl->display, (::Window) window, &root, &parent, &children, &count) != 0;

    if (ok && children != nullptr)
    {
        inside.assign (children, children + count);
        XFree (children);
    }

    if (trap.failed() || ! ok)
        return std::nullopt;

    return inside;
}

int XServerConnection::countWindowsInside (unsigned long window)
{
    const auto inside = childrenOf (window);

    if (! inside.has_value())
        return -1;

    int total = (int) inside->size();

    for (const auto child : *inside)
        total += juce::jmax (0, countWindowsInside (child));

    return total;
}

bool XServerConnection::keepContentsOffScreen (unsigned long window)
{
    if (impl->display == nullptr || window == 0)
        return false;

    if (! impl->compositeChecked)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 2;
        impl->hasComposite = XCompositeQueryExtension (impl->display, &eventBase, &errorBase)
            && XCompositeQueryVersion (impl->display, &major, &minor)
            && (major > 0 || minor >= 2);
        impl->compositeChecked = true;
    }

    if (! impl->hasComposite)
        return false;

    ErrorTrap trap (impl->display);
    XCompositeRedirectWindow (impl->display, (::Window) window, CompositeRedirectAutomatic);
    return ! trap.failed();
}

juce::Image XServerConnection::grab (unsigned long window, juce::Rectangle<int> area)
{
    if (impl->display == nullptr || window == 0 || area.isEmpty())
        return {};

    ErrorTrap trap (impl->display);
    XImage* pixels = XGetImage (impl->display, (::Window) window, area.getX(), area.getY(),
                                (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

    if (trap.failed() || pixels == nullptr)
    {
        if (pixels != nullptr)
            XDestroyImage (pixels);

        return {};
    }

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto pixel = XGetPixel (pixels, x, y);
                out.setPixelColour (x, y,
                                    juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                                  channel (pixel, pixels->blue_mask)));
            }
        }
    }

    XDestroyImage (pixels);
    return image;
}

bool XServerConnection::click (unsigned long window, juce::Point<int> point)
{
    if (impl->display == nullptr || window == 0)
        return false;

    ErrorTrap trap (impl->display);
    auto* display = impl->display;
    const auto root = DefaultRootWindow (display);

    int x = point.x, y = point.y;
    const auto target = impl->clickTarget ((::Window) window, x, y);

    int rootX = 0, rootY = 0;
    ::Window ignored = 0;
    XTranslateCoordinates (display, target, root, x, y, &rootX, &rootY, &ignored);

    const auto time = impl->serverTime();

    auto send = [&] (int type, unsigned int state, long mask, ::Time when) {
        XEvent event {};

        if (type == MotionNotify)
        {
            auto& m = event.xmotion;
            m.type = MotionNotify;
            m.display = display;
            m.window = target;
            m.root = root;
            m.time = when;
            m.x = x;
            m.y = y;
            m.x_root = rootX;
            m.y_root = rootY;
            m.state = state;
            m.same_screen = True;
        }
        else
        {
            auto& b = event.xbutton;
            b.type = type;
            b.display = display;
            b.window = target;
            b.root = root;
            b.time = when;
            b.x = x;
            b.y = y;
            b.x_root = rootX;
            b.y_root = rootY;
            b.state = state;
            b.button = Button1;
            b.same_screen = True;
        }

        return XSendEvent (display, target, False, mask, &event) != 0;
    };

    const auto sent = send (MotionNotify, 0, PointerMotionMask, time)
        && send (ButtonPress, 0, ButtonPressMask, time + 1)
        && send (ButtonRelease, Button1Mask, ButtonReleaseMask, time + 60);
    XFlush (display);
    return sent && ! trap.failed();
}
} // namespace lyr::host
