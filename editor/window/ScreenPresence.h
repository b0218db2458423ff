#pragma once

#include "editor/window/HostWindowWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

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
// only while it can be seen) and, when asked to, takes the component's window down
// while a host hides the window it is embedded in.
//
// JUCE 7's window on Linux runs a repaint timer at the display's refresh rate (100 Hz
// where the display names none) for as long as the window exists, seen or not. Taken
// down (its top-level component removed from the desktop) a hidden window costs
// nothing; it is put back into the same host window, at the same place, as soon as
// that window is viewable again.
//
// It looks again when the owner asks (its visibility or hierarchy changed, or it is
// painted while taken for hidden: a window that becomes viewable again is exposed and
// painted) and on a slow timer of its own every 250 ms while the component is on
// screen, to notice that the host hid it. While the window is taken down the X server
// says when one of the host's windows above it is mapped, unmapped or moved
// (HostWindowWatch), and nothing runs on a timer: JUCE's timer thread may go. Where
// that cannot be had (no X connection, a window not embedded), it looks every second
// while the component is not on screen. Only the timer and the server's reports take
// the window down or put it back, never a call from inside the window's own painting
// or event handling.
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
    void setTakesWindowDownWhileHidden (bool shouldTakeDown);

    // Looks now and reports a change; safe from any of the component's callbacks.
    void lookAgain();

    // What the timer does: looks, and takes the window down or puts it back.
    void check();

    bool isOnScreen() const noexcept { return onScreen; }
    bool isWindowTakenDown() const noexcept { return takenDownFrom != 0; }
    bool isLookingOnATimer() const noexcept { return isTimerRunning(); }

    static constexpr int onScreenCheckMs = 250;
    static constexpr int hiddenCheckMs = 1000;

private:
    void timerCallback() override { check(); }
    void takeWindowDown();
    void putWindowBack();
    void keepLooking();

    juce::Component& component;
    ChangeCallback onChange;
    bool onScreen = false;
    bool takesWindowDown = false;

    // While taken down: the host's window it was in, the top-level component that was
    // on the desktop and its window style.
    unsigned long takenDownFrom = 0;
    juce::Component::SafePointer<juce::Component> takenDownComponent;
    int takenDownStyle = 0;
    HostWindowWatch hostWindowWatch { [this] { check(); } };
};
} // namespace lyr
