// JUCE's X11 classes (its display connection and the library it loads at run time)
// are declared only on this request; they are JUCE's, so the plug-in links no X
// library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/window/WindowKeyFocus.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
namespace
{
IWindowKeyFocus* installedFocus = nullptr;

::Display* juceDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

bool hasProperty (::Display* display, ::Window window, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const auto result = juce::X11Symbols::getInstance()->xGetWindowProperty (display, window, property, 0, 1, False,
                                                                             AnyPropertyType, &type, &format, &count,
                                                                             &left, &data);
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);

    return result == Success && type != None;
}

// The host's top-level window `window` lies in: the nearest managed window above it
// (a window manager sets WM_STATE on the clients it manages), else the window just
// below the root; 0 when `window` is itself top-level.
::Window findHostWindow (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto wmState = x->xInternAtom (display, "WM_STATE", False);
    ::Window managed = None, below = None, current = window;

    for (int depth = 0; depth < 64; ++depth)
    {
        ::Window root = None, parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;

        if (x->xQueryTree (display, current, &root, &parent, &children, &count) == 0)
            return None;

        if (children != nullptr)
            x->xFree (children);

        if (parent == None || parent == root)
        {
            below = current;
            break;
        }

        current = parent;

        if (managed == None && hasProperty (display, current, wmState))
            managed = current;
    }

    const auto host = managed != None ? managed : below;
    return host == window ? None : host;
}

bool asksForTakeFocus (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto protocols = x->xInternAtom (display, "WM_PROTOCOLS", False);
    const auto takeFocus = x->xInternAtom (display, "WM_TAKE_FOCUS", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    bool asks = false;

    if (x->xGetWindowProperty (display, window, protocols, 0, 32, False, XA_ATOM, &type, &format, &count, &left, &data)
            == Success
        && data != nullptr && format == 32)
    {
        const auto* atoms = reinterpret_cast<const Atom*> (data);
        for (unsigned long i = 0; i < count; ++i)
            asks = asks || atoms[i] == takeFocus;
    }

    if (data != nullptr)
        x->xFree (data);

    return asks;
}

void giveToHost (::Display* display, ::Window host)
{
    auto* x = juce::X11Symbols::getInstance();

    if (! asksForTakeFocus (display, host))
    {
        x->xSetInputFocus (display, host, RevertToParent, CurrentTime);
        return;
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = host;
    event.xclient.message_type = x->xInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) x->xInternAtom (display, "WM_TAKE_FOCUS", False);
    event.xclient.data.l[1] = CurrentTime;
    x->xSendEvent (display, host, False, NoEventMask, &event);
}
} // namespace

IWindowKeyFocus::~IWindowKeyFocus() = default;

KeyFocusLoan X11WindowKeyFocus::take (void* nativeWindow)
{
    KeyFocusLoan loan;
    loan.window = (std::uintptr_t) nativeWindow;
    auto* display = juceDisplay();

    if (display == nullptr || loan.window == 0)
        return loan;

    auto* x = juce::X11Symbols::getInstance();
    const auto window = (::Window) loan.window;
    juce::XWindowSystemUtilities::ScopedXLock lock;

    loan.host = (std::uintptr_t) findHostWindow (display, window);

    ::Window focused = None;
    int revert = RevertToNone;
    x->xGetInputFocus (display, &focused, &revert);

    if (focused == window)
        return loan;

    // The server refuses the focus to a window that is not on screen.
    XWindowAttributes attributes {};
    if (! x->xGetWindowAttributes (display, window, &attributes) || attributes.map_state != IsViewable)
        return loan;

    loan.previous = (std::uintptr_t) focused;
    loan.previousRevert = revert;
    x->xSetInputFocus (display, window, RevertToParent, CurrentTime);
    x->xFlush (display);
    loan.taken = true;
    return loan;
}

void X11WindowKeyFocus::giveBack (const KeyFocusLoan& loan)
{
    auto* display = juceDisplay();

    if (display == nullptr || loan.window == 0)
        return;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;

    ::Window focused = None;
    int revert = RevertToNone;
    x->xGetInputFocus (display, &focused, &revert);

    if (focused != (::Window) loan.window)
        return;

    // A window that has gone meanwhile is refused by the server with an error JUCE's
    // handler only logs; the keys then stay where they are.
    if (loan.taken && loan.previous != None)
        x->xSetInputFocus (display, (::Window) loan.previous, loan.previousRevert, CurrentTime);
    else if (loan.host != None)
        giveToHost (display, (::Window) loan.host);
    else
        return;

    x->xFlush (display);
}

IWindowKeyFocus& getWindowKeyFocus()
{
    static X11WindowKeyFocus desktopFocus;
    return installedFocus != nullptr ? *installedFocus : desktopFocus;
}

void setWindowKeyFocusForTesting (IWindowKeyFocus* focus)
{
    installedFocus = focus;
}
} // namespace lyr
