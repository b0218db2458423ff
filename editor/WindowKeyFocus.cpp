// JUCE's X11 classes (its display connection and the library it loads at run time)
// are declared only on this request; they are JUCE's, so the plug-in links no X
// library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/WindowKeyFocus.h"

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

    if (! loan.taken || display == nullptr || loan.previous == None)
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
    x->xSetInputFocus (display, (::Window) loan.previous, loan.previousRevert, CurrentTime);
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
