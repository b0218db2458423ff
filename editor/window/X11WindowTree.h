#pragma once

namespace lyr
{
// The X window that holds the given one: its parent, or 0 for a top-level window (a
// child of the root) or a window the server does not know. `display` is an Xlib
// ::Display*, kept out of this header; a caller on JUCE's connection holds JUCE's X
// lock around the call.
unsigned long x11ParentWindow (void* display, unsigned long window);
} // namespace lyr
