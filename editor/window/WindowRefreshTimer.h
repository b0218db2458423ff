#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// The repaint timer of a window on Linux, which JUCE 7 offers no call to reach.
//
// JUCE 7's X11 window (its LinuxComponentPeer) holds a juce::Timer of its own that it
// runs at the display's refresh rate (100 Hz when the display names none) for as long
// as the window exists: at each tick it calls the window's VBlank listeners and paints
// what was asked to be repainted since. Nothing else paints the window, and nothing
// stops the timer while there is nothing to paint. The timer is a private member of a
// class JUCE declares in a source file only; this finds it in the window's object by
// the address of that class's virtual table, which lies in this module because JUCE is
// compiled into it, so that its period can be changed through juce::Timer's own calls.
// A window of any other kind, or a JUCE whose layout differs, yields nothing.
//
// Threads: message thread only.
juce::Timer* findWindowRefreshTimer (juce::ComponentPeer& peer);
} // namespace lyr
