// JUCE declares its X11 window system and its Xlib entry points only for a file that
// asks before its first JUCE include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/window/ScreenPresence.h"
#include "editor/window/X11WindowTree.h"

#include "processor/IdleTimerThread.h"

namespace lyr
{
namespace
{
::Display* displayOrNull()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

::Window windowOf (const juce::ComponentPeer& peer)
{
    return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
}

int trappedError = 0;

int trapError (::Display*, XErrorEvent* event)
{
    trappedError = event->error_code;
    return 0;
}

// The window's map state, or -1 when the server knows no such window: a host's window
// may have gone without a word, and in a plug-in the process's X error handler is the
// host's, which may end the process. Requests go out on JUCE's own connection, so
// whatever JUCE asked for before (a window it mapped or unmapped) has been carried out
// when the answer comes.
int mapStateOf (::Display* display, ::Window window)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    trappedError = 0;
    const auto previousHandler = x->xSetErrorHandler (trapError);
    XWindowAttributes attributes {};
    const auto status = x->xGetWindowAttributes (display, window, &attributes);
    x->xSetErrorHandler (previousHandler);
    return status != 0 && trappedError == 0 ? attributes.map_state : -1;
}

// The window the given one is a child of, or 0 for a top-level window, on JUCE's
// connection.
::Window embeddingParentOf (::Display* display, ::Window window)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return (::Window) x11ParentWindow (display, window);
}
} // namespace

bool isOnScreen (const juce::Component& component)
{
    if (! component.isShowing())
        return false;

    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    auto* display = displayOrNull();

    if (display == nullptr)
        return true;

    const auto state = mapStateOf (display, windowOf (*peer));
    return state != IsUnviewable && state != IsUnmapped;
}

ScreenPresence::ScreenPresence (juce::Component& componentIn, ChangeCallback onChangeIn)
    : component (componentIn), onChange (std::move (onChangeIn))
{
    startTimer (hiddenCheckMs);
}

ScreenPresence::~ScreenPresence()
{
    stopTimer();
}

void ScreenPresence::setTakesWindowDownWhileHidden (bool shouldTakeDown)
{
    takesWindowDown = shouldTakeDown;
}

void ScreenPresence::lookAgain()
{
    // Put on the desktop again by someone else (the host attached the view anew): the
    // window is no longer there for this to put back.
    if (takenDownFrom != 0 && (takenDownComponent == nullptr || takenDownComponent->isOnDesktop()))
    {
        takenDownFrom = 0;
        hostWindowWatch.stop();
    }

    const bool seen = lyr::isOnScreen (component);

    if (seen != onScreen)
    {
        onScreen = seen;

        if (onChange)
            onChange (seen);
    }

    keepLooking();
}

void ScreenPresence::keepLooking()
{
    // Taken down, the server's reports say when to look.
    const int period = onScreen ? onScreenCheckMs : hostWindowWatch.isWatching() ? 0
                                                                                 : hiddenCheckMs;

    if (period == 0)
    {
        if (isTimerRunning())
        {
            stopTimer();
            lyr::releaseTimerThreadWhenIdle();
        }
    }
    else if (getTimerInterval() != period)
    {
        startTimer (period);
    }
}

void ScreenPresence::check()
{
    if (takenDownFrom != 0)
        putWindowBack();

    lookAgain();

    if (! onScreen && takesWindowDown && takenDownFrom == 0)
        takeWindowDown();
}

void ScreenPresence::takeWindowDown()
{
    auto* top = component.getTopLevelComponent();
    auto* peer = top->getPeer();
    auto* display = displayOrNull();

    // Hidden by JUCE's own means (invisible, minimised) is not hidden by the host.
    if (peer == nullptr || display == nullptr || ! component.isShowing())
        return;

    // Mapped itself, with a window above it unmapped: the host hides it.
    const auto window = windowOf (*peer);

    if (mapStateOf (display, window) != IsUnviewable)
        return;

    const auto parent = embeddingParentOf (display, window);

    if (parent == 0)
        return;

    takenDownStyle = peer->getStyleFlags();
    takenDownComponent = top;
    takenDownFrom = parent;
    top->removeFromDesktop();

    // The reports start once the server has the selection: a host that showed its
    // window just before then sent none, so the window is looked at once more.
    if (hostWindowWatch.watch (parent) && mapStateOf (display, parent) == IsViewable)
    {
        putWindowBack();
        lookAgain();
        return;
    }

    keepLooking();
}

void ScreenPresence::putWindowBack()
{
    auto* display = displayOrNull();

    if (display == nullptr || mapStateOf (display, takenDownFrom) != IsViewable)
        return;

    auto* top = takenDownComponent.getComponent();
    const auto parent = takenDownFrom;
    takenDownFrom = 0;
    hostWindowWatch.stop();

    if (top == nullptr || top->isOnDesktop())
        return;

    auto* parentHandle = reinterpret_cast<void*> (parent); // NOLINT(performance-no-int-to-ptr): JUCE takes an X window id as a pointer
    top->addToDesktop (takenDownStyle, parentHandle);
}
} // namespace lyr
