#pragma once

#include <cstdint>

namespace lyr
{
// The keys lent to a plug-in window: which window took them, and which window had
// them before (in the desktop's own terms), for giving them back.
struct KeyFocusLoan
{
    std::uintptr_t window = 0;   // the window that took the keys
    std::uintptr_t previous = 0; // the one that had them
    int previousRevert = 0;      // what the desktop was to do when that one went
    bool taken = false;          // false: the window had the keys already
    std::uintptr_t host = 0;     // the host's top-level window the window lies in, 0 when none
};

// Where the desktop sends the keyboard's keys, as a value field borrows them. A host
// may keep the keys on its own window although the plug-in's window is embedded in it
// (Ardour does), and JUCE's own request for the focus then has no lasting effect: the
// window of a field being typed in takes the keys itself while the typing lasts, and
// gives them back when it ends.
//
// Threads: message thread only.
class IWindowKeyFocus
{
public:
    virtual ~IWindowKeyFocus();

    // Sends the keys to `nativeWindow` (a peer's native handle) unless it has them.
    virtual KeyFocusLoan take (void* nativeWindow) = 0;

    // Gives the keys back, when the lending window still has them (a window that took
    // them since keeps them): to the window that had them before `loan`, or, when the
    // plug-in's window had them already (JUCE takes them on a click), to the host's
    // top-level window, so that the host's own keys work again once the typing ends.
    virtual void giveBack (const KeyFocusLoan& loan) = 0;
};

// The desktop's keyboard focus through JUCE's own X11 connection; does nothing where
// JUCE has no X display. The host's top-level window is the managed window (one with
// WM_STATE) the plug-in's window lies in, else the one just below the root; it gets
// the keys as a window manager gives them, through WM_TAKE_FOCUS when it asks for that
// (a GTK host then puts them where it wants them), else directly.
class X11WindowKeyFocus : public IWindowKeyFocus
{
public:
    KeyFocusLoan take (void* nativeWindow) override;
    void giveBack (const KeyFocusLoan& loan) override;
};

// What the value fields borrow the keys through: the process's X11WindowKeyFocus, or
// what a test has installed in its place.
IWindowKeyFocus& getWindowKeyFocus();

// Makes `focus` (not owned; it must stay alive while installed) what getWindowKeyFocus
// returns; null brings back the X11WindowKeyFocus.
void setWindowKeyFocusForTesting (IWindowKeyFocus* focus);
} // namespace lyr
