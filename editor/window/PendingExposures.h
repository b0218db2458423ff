#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// Takes from JUCE's X connection the Expose events of a component's window that lie
// inside the component, when the component is about to be painted whole; returns how
// many it took.
//
// A window that is mapped is sent Expose events for all of it. JUCE 7 on Linux paints a
// new window from its repaint timer as soon as it has one, usually before it has read
// those events; each of them then asks for the same area again, and the whole editor is
// drawn twice within a few tens of milliseconds of opening. The pass that paints the
// component now puts its image on the window after the server has mapped it (the call
// waits for the server to have carried out every earlier request, so every Expose of
// the map is in the queue), so the exposed pixels are covered and those events can go.
// An event the component does not cover is handed to the window, as JUCE would have.
// Without an X display, or for a component without a window, nothing happens.
//
// Threads: message thread only (JUCE reads its X events there).
int takeExposuresCoveredBy (juce::Component& component);
} // namespace lyr
