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
    bool taken = false;          // false: nothing was moved, nothing to give back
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

    // Gives the keys back to the window that had them before `loan`, when the lending
    // window still has them (a window that took them since keeps them).
    virtual void giveBack (const KeyFocusLoan& loan) = 0;
};

// The desktop's keyboard focus through JUCE's own X11 connection; does nothing where
// JUCE has no X display.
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
