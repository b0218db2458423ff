// JUCE declares its X11 window system and its Xlib entry points only for a file that
// asks before its first JUCE include.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/window/PendingExposures.h"

#include <vector>

namespace lyr
{
int takeExposuresCoveredBy (juce::Component& component)
{
    auto* peer = component.getPeer();
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (peer == nullptr || display == nullptr)
        return 0;

    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto scale = (float) peer->getPlatformScaleFactor();
    const auto covered = peer->getComponent()
                             .getLocalArea (&component, component.getLocalBounds())
                             .getIntersection (peer->getComponent().getLocalBounds());

    int taken = 0;
    std::vector<juce::Rectangle<int>> uncovered;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();
        x->xSync (display, False);

        XEvent event {};
        while (x->xCheckTypedWindowEvent (display, window, Expose, &event) != False)
        {
            // In the window's pixels, as JUCE reads them: scaled back to the component's
            // units and widened to whole units, so a covered event is covered entirely.
            const auto exposed = (juce::Rectangle<float> ((float) event.xexpose.x, (float) event.xexpose.y,
                                                          (float) event.xexpose.width, (float) event.xexpose.height)
                                  / scale)
                                     .getSmallestIntegerContainer();
            if (covered.contains (exposed))
                ++taken;
            else
                uncovered.push_back (exposed);
        }
    }

    for (const auto& area : uncovered)
        peer->repaint (area);

    return taken;
}
} // namespace lyr
