// JUCE declares its Xlib entry points only for a file that asks before its first JUCE
// include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/window/HostWindowWatch.h"
#include "editor/window/X11WindowTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
namespace
{
::Display* asDisplay (void* display)
{
    return static_cast<::Display*> (display);
}

int trappedError = 0;

int trapError (::Display*, XErrorEvent* event)
{
    trappedError = event->error_code;
    return 0;
}

// The window's parent on this watch's own connection, or 0 (see x11ParentWindow).
::Window parentOf (::Display* display, ::Window window)
{
    return (::Window) x11ParentWindow (display, window);
}
} // namespace

HostWindowWatch::HostWindowWatch (Callback onChangeIn) : onChange (std::move (onChangeIn)) {}

HostWindowWatch::~HostWindowWatch()
{
    if (display == nullptr)
        return;

    juce::LinuxEventLoop::unregisterFdCallback (descriptor);
    juce::X11Symbols::getInstance()->xCloseDisplay (asDisplay (display));
}

bool HostWindowWatch::watch (unsigned long window)
{
    stop();

    if (window == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();

    if (display == nullptr)
    {
        // Only where JUCE has a connection, to the server JUCE chose the same way.
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

        if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return false;

        auto name = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
        display = x->xOpenDisplay (name.isNotEmpty() ? name.toRawUTF8() : ":0");

        if (display == nullptr)
            return false;

        descriptor = x->xConnectionNumber (asDisplay (display));
        juce::LinuxEventLoop::registerFdCallback (descriptor, [this] (int) { drainEvents(); });
    }

    watched = window;
    selectChain (StructureNotifyMask);
    return true;
}

void HostWindowWatch::stop()
{
    if (watched == 0)
        return;

    selectChain (NoEventMask);
    watched = 0;
}

void HostWindowWatch::selectChain (long eventMask)
{
    auto* x = juce::X11Symbols::getInstance();
    auto* dpy = asDisplay (display);

    // The host's windows may go without a word: a request about one that has gone is
    // no error to the process's handler, which in a plug-in is the host's.
    trappedError = 0;
    const auto previousHandler = x->xSetErrorHandler (trapError);

    for (const auto window : chain)
        x->xSelectInput (dpy, window, NoEventMask);

    chain.clear();

    if (eventMask != NoEventMask)
        for (auto window = (::Window) watched; window != 0; window = parentOf (dpy, window))
        {
            x->xSelectInput (dpy, window, eventMask);
            chain.push_back (window);
        }

    x->xSync (dpy, False);
    x->xSetErrorHandler (previousHandler);
}

void HostWindowWatch::drainEvents()
{
    auto* x = juce::X11Symbols::getInstance();
    auto* dpy = asDisplay (display);
    bool changed = false;

    while (x->xPending (dpy) != 0)
    {
        XEvent event;
        x->xNextEvent (dpy, &event);
        changed = true;
    }

    if (! changed || watched == 0)
        return;

    // A window above may have moved under another: select the chain as it is now.
    selectChain (StructureNotifyMask);

    if (onChange)
        onChange();
}
} // namespace lyr
