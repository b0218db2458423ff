/*
 * Every repaint in the component's tree reaches invalidate, which only calls onRepaint.
 * invalidateAll also flags the next paint, which first takes the covered pending exposures and
 * then paints the component whole.
 */
#include "editor/window/RepaintTap.h"

#include "editor/window/PendingExposures.h"

#include <utility>

namespace lyr
{
RepaintTap::RepaintTap (juce::Component& c, std::function<void()> callback)
    : component (c), onRepaint (std::move (callback))
{
}

void RepaintTap::paint (juce::Graphics& g)
{
    // std::exchange clears the flag, so only the first paint after a whole invalidation takes
    // exposures.
    if (std::exchange (wholeInvalidated, false))
        takeExposuresCoveredBy (component);

    component.paintEntireComponent (g, false);
}

bool RepaintTap::invalidateAll()
{
    wholeInvalidated = true;
    return invalidate (component.getLocalBounds());
}

bool RepaintTap::invalidate (const juce::Rectangle<int>&)
{
    if (onRepaint)
        onRepaint();

    return true;
}
} // namespace lyr
