#pragma once

#include "editor/window/HostWindowWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace lyr
{
// Whether a component can be seen: JUCE's isShowing(), and on X11 whether the window
// that holds it is viewable. A plug-in's window is a child of a window of the host's.
// A host that hides a closed plug-in window instead of deleting the view (Ardour does)
// unmaps one of the host's windows: the plug-in's own window stays mapped and is not
// minimised, so JUCE still calls the component showing, while the X server knows the
// window is no longer viewable. Without an X display, isShowing() alone decides.
bool isOnScreen (const juce::Component& component);

// Follows isOnScreen for one component, reports each change (its owner runs its frames
// only while it can be seen) and, when asked to, pauses the component's window while a
// host hides the window it is embedded in.
//
// JUCE 7's window on Linux runs a repaint timer at the display's refresh rate (100 Hz
// where the display names none) for as long as the window exists, seen or not. While
// the host hides it, that timer is stopped (WindowRefreshTimer finds it), and started
// again at the display's rate, as JUCE starts it, as soon as the window is viewable.
// The window itself is left where the host put it: the host keeps the X window it
// embeds in and shows it again as it was. A window destroyed behind the host's back
// is one the host cannot show again (a GtkSocket whose plug window goes destroys
// itself; Ardour then shows an empty area). JUCE starts the timer itself when its
// window is moved or resized; a tick of it while the window is paused stops it again.
//
// It looks again when the owner asks (its visibility or hierarchy changed, or it is
// painted while taken for hidden) and on a slow timer of its own every 250 ms while
// the component is on screen, to notice that the host hid it. While the window is
// paused the X server says when one of the host's windows above it is mapped, unmapped
// or moved (HostWindowWatch), and nothing runs on a timer: JUCE's timer thread may go.
// Where that cannot be had (no X connection, a window not embedded), it looks every
// second while the component is not on screen.
//
// Threads: message thread only.
class ScreenPresence : private juce::Timer
{
public:
    using ChangeCallback = std::function<void (bool onScreen)>;

    ScreenPresence (juce::Component& component, ChangeCallback onChange);
    ~ScreenPresence() override;

    ScreenPresence (const ScreenPresence&) = delete;
    ScreenPresence& operator= (const ScreenPresence&) = delete;

    // Only for a component whose top-level window is embedded in a host's window (a
    // plug-in's editor): a window of its own that is not viewable is a window the host
    // hides.
    void setPausesWindowWhileHidden (bool shouldPause);

    // Looks now, pauses or resumes the window and reports a change; safe from any of
    // the component's callbacks.
    void lookAgain();

    // What the timer and the server's reports do.
    void check() { lookAgain(); }

    bool isOnScreen() const noexcept { return onScreen; }
    bool isWindowPaused() const noexcept { return pausedPeer != nullptr; }
    bool isLookingOnATimer() const noexcept { return isTimerRunning(); }

    static constexpr int onScreenCheckMs = 250;
    static constexpr int hiddenCheckMs = 1000;

private:
    void timerCallback() override { check(); }
    bool pauseIfHiddenByHost();
    void resumeWindow();
    void stopRestartedRefresh();
    void keepLooking();

    juce::Component& component;
    ChangeCallback onChange;
    bool onScreen = false;
    bool pausesWindow = false;

    // While paused: the window whose repaint timer is stopped, and a listener to that
    // timer's ticks, which come only when JUCE has started it again.
    juce::ComponentPeer* pausedPeer = nullptr;
    std::optional<juce::VBlankAttachment> restartedRefresh;
    HostWindowWatch hostWindowWatch { [this] { check(); } };
};
} // namespace lyr
