// The X11 lender of the keyboard focus on the test's X display, with JUCE windows
// standing for the host's and the plug-in's: the keys go to the plug-in's window and
// back to the window that had them, or, when the plug-in's window had them already, to
// the host's window it is embedded in; never away from a window that took them since.

#include <gtest/gtest.h>

// JUCE's X11 classes, to shape a test window as a host's. Nothing after them may use
// the names X11's macros take (None, Bool, Status): this file includes no more of
// JUCE than its GUI, and GoogleTest comes first.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/window/WindowKeyFocus.h"
#include "support/DisplayFocusLock.h"

#include <cstdlib>

namespace
{
bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

TEST (X11WindowKeyFocus, movesTheKeysToTheWindowAndBackToTheOneThatHadThem)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display to open windows (run under xvfb-run -a)";

    lyr::test::ScopedDisplayFocusLock focusLock;

    juce::Component host, plugin;
    for (auto* window : { &host, &plugin })
    {
        window->setBounds (window == &host ? 0 : 300, 0, 200, 100);
        window->addToDesktop (0);
        window->setVisible (true);
    }

    lyr::X11WindowKeyFocus focus;
    auto* hostPeer = host.getPeer();
    auto* pluginPeer = plugin.getPeer();
    ASSERT_NE (hostPeer, nullptr);
    ASSERT_NE (pluginPeer, nullptr);

    // The server maps the windows in its own time; the host's window takes the keys
    // as the host would.
    for (int i = 0; i < 400 && ! hostPeer->isFocused(); ++i)
    {
        focus.take (hostPeer->getNativeHandle());
        pump (5);
    }
    ASSERT_TRUE (hostPeer->isFocused());

    const auto loan = focus.take (pluginPeer->getNativeHandle());
    EXPECT_TRUE (loan.taken);
    EXPECT_EQ (loan.previous, (std::uintptr_t) hostPeer->getNativeHandle());
    EXPECT_TRUE (pluginPeer->isFocused());
    EXPECT_FALSE (hostPeer->isFocused());

    // Already there: nothing moves, and a top-level window has no host to give them to.
    const auto again = focus.take (pluginPeer->getNativeHandle());
    EXPECT_FALSE (again.taken);
    EXPECT_EQ (again.host, 0u);
    focus.giveBack (again);
    EXPECT_TRUE (pluginPeer->isFocused());

    focus.giveBack (loan);
    EXPECT_TRUE (hostPeer->isFocused());
    EXPECT_FALSE (pluginPeer->isFocused());

    // When another window took the keys meanwhile, giving back leaves them there.
    const auto second = focus.take (pluginPeer->getNativeHandle());
    ASSERT_TRUE (second.taken);
    focus.take (hostPeer->getNativeHandle());
    focus.giveBack (second);
    EXPECT_TRUE (hostPeer->isFocused());

    // A window embedded in the host's, as a plug-in's is: the host's window is the one
    // the keys go back to when the plug-in's window had them before the edit (JUCE
    // takes them on a click). The host's window here takes them directly, as a window
    // that does not ask for WM_TAKE_FOCUS (JUCE's windows ask; GTK's, Ardour's, too,
    // and move the keys to their own focus window, as the Ardour check script shows).
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xDeleteProperty (display, (::Window) hostPeer->getNativeHandle(),
                            x->xInternAtom (display, "WM_PROTOCOLS", 0));
    }

    juce::Component embedded;
    embedded.setBounds (10, 10, 100, 50);
    embedded.addToDesktop (0, hostPeer->getNativeHandle());
    embedded.setVisible (true);
    auto* embeddedPeer = embedded.getPeer();
    ASSERT_NE (embeddedPeer, nullptr);
    pump (20);

    const auto embeddedLoan = focus.take (embeddedPeer->getNativeHandle());
    EXPECT_TRUE (embeddedLoan.taken);
    EXPECT_EQ (embeddedLoan.host, (std::uintptr_t) hostPeer->getNativeHandle());
    EXPECT_TRUE (embeddedPeer->isFocused());
    focus.giveBack (embeddedLoan);
    EXPECT_FALSE (embeddedPeer->isFocused());
    EXPECT_TRUE (hostPeer->isFocused());

    focus.take (embeddedPeer->getNativeHandle());
    const auto alreadyThere = focus.take (embeddedPeer->getNativeHandle());
    EXPECT_FALSE (alreadyThere.taken);
    focus.giveBack (alreadyThere);
    EXPECT_FALSE (embeddedPeer->isFocused());
    EXPECT_TRUE (hostPeer->isFocused());
    embedded.removeFromDesktop();

    // A window that is not on screen cannot take them.
    plugin.setVisible (false);
    pump (20);
    EXPECT_FALSE (focus.take (pluginPeer->getNativeHandle()).taken);
    EXPECT_TRUE (hostPeer->isFocused());

    plugin.removeFromDesktop();
    host.removeFromDesktop();
}
