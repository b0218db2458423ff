#pragma once

namespace lyr
{
// Stops juce::Desktop's pointer polling until JUCE's next mouse event starts it again.
//
// JUCE 7.0.5's TextEditor registers every instance as a global mouse listener, and
// while there is any, the Desktop asks the window system where the pointer is ten
// times a second, on a timer of its own, to fake mouse moves for those listeners: on
// X11 a round trip to the server each time, for as long as an editor with value texts
// exists, seen or hidden. The editor's value texts use no global mouse moves (their
// listener only notes where a press began, which comes with the press itself), so the
// polling does nothing for them. JUCE restarts it with every mouse event it delivers
// and every listener added or removed.
//
// Threads: message thread only.
void stopDesktopMousePolling();
} // namespace lyr
