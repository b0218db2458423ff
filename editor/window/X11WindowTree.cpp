// JUCE declares its Xlib entry points only for a file that asks before its first JUCE
// include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/window/X11WindowTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
unsigned long x11ParentWindow (void* display, unsigned long window)
{
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (x->xQueryTree (static_cast<::Display*> (display), (::Window) window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        x->xFree (children);

    return parent != root ? parent : 0;
}
} // namespace lyr
