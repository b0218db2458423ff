// JUCE declares its X11 window system and its Xlib entry points only for a file that
// asks before its first JUCE include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/window/ScreenPresence.h"
#include "editor/window/WindowRefreshTimer.h"
#include "editor/window/X11WindowTree.h"

#include "processor/IdleTimerThread.h"

#include <utility>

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

// The host's window the peer's window is embedded in, when the window is mapped and a
// window above it is not (the host hides it); else 0. Hidden by JUCE's own means
// (invisible, minimised) is not hidden by the host.
::Window hidingHostWindow (const juce::Component& component, const juce::ComponentPeer& peer)
{
    auto* display = displayOrNull();

    if (display == nullptr || ! component.isShowing())
        return 0;

    const auto window = windowOf (peer);
    return mapStateOf (display, window) == IsUnviewable ? embeddingParentOf (display, window) : 0;
}

// The rate JUCE gives a window's repaint timer: the refresh of the display the window
// is on, 100 Hz where the display names none.
int displayRefreshHz (const juce::ComponentPeer& peer)
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (peer.getBounds()))
        if (const auto hz = juce::roundToInt (display->verticalFrequencyHz.value_or (0.0)); hz > 0)
            return hz;

    return 100;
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

    // The window may outlive the component (a host's window): it is left running, as
    // JUCE made it.
    resumeWindow();
}

void ScreenPresence::setPausesWindowWhileHidden (bool shouldPause)
{
    pausesWindow = shouldPause;

    if (! pausesWindow)
        resumeWindow();
}

void ScreenPresence::lookAgain()
{
    bool seen = lyr::isOnScreen (component);

    // The server's reports start once it has the selection: a host that showed its
    // window just before then sent none, so a window just paused is looked at once more.
    if (! seen && pausesWindow && pauseIfHiddenByHost())
        seen = lyr::isOnScreen (component);

    if (seen || ! pausesWindow)
        resumeWindow();

    if (seen != onScreen)
    {
        onScreen = seen;

        if (onChange)
            onChange (seen);
    }

    keepLooking();
}

bool ScreenPresence::pauseIfHiddenByHost()
{
    auto* peer = component.getPeer();
    const auto host = peer != nullptr ? hidingHostWindow (component, *peer) : 0;

    if (host == 0)
    {
        // Not on screen for a reason of JUCE's own, or the component left the window:
        // the window runs as JUCE made it.
        resumeWindow();
        return false;
    }

    if (peer != pausedPeer)
    {
        resumeWindow();
        pausedPeer = peer;
        restartedRefresh.emplace (&component, [this] { stopRestartedRefresh(); });
    }

    if (auto* timer = findWindowRefreshTimer (*peer); timer != nullptr && timer->isTimerRunning())
    {
        timer->stopTimer();
        lyr::releaseTimerThreadWhenIdle();
    }

    // A window above may have moved under another since: the chain is selected as it
    // is now.
    hostWindowWatch.watch ((unsigned long) host);
    return true;
}

void ScreenPresence::resumeWindow()
{
    auto* peer = std::exchange (pausedPeer, nullptr);

    if (peer == nullptr)
        return;

    restartedRefresh.reset();
    hostWindowWatch.stop();

    // The window may have gone with the host's view meanwhile.
    if (! juce::ComponentPeer::isValidPeer (peer))
        return;

    if (auto* timer = findWindowRefreshTimer (*peer); timer != nullptr && ! timer->isTimerRunning())
        timer->startTimerHz (displayRefreshHz (*peer));
}

void ScreenPresence::stopRestartedRefresh()
{
    // JUCE started the paused window's timer again (it does when the window is moved or
    // resized). This runs inside that timer's tick: it only stops the timer while the
    // window is still hidden; a window shown again is resumed by the server's report.
    auto* peer = component.getPeer();

    if (peer == nullptr || peer != pausedPeer || hidingHostWindow (component, *peer) == 0)
        return;

    if (auto* timer = findWindowRefreshTimer (*peer))
    {
        timer->stopTimer();
        lyr::releaseTimerThreadWhenIdle();
    }
}

void ScreenPresence::keepLooking()
{
    // Paused, the server's reports say when to look.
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
} // namespace lyr
