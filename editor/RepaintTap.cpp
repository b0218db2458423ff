/*
 * Paints another component in full and turns every invalidation, whole or partial, into one call
 * of the repaint callback, reporting each as handled.
 */
#include "editor/RepaintTap.h"

namespace lyr
{
RepaintTap::RepaintTap (juce::Component& c, std::function<void()> callback)
    : component (c), onRepaint (std::move (callback))
{
}

void RepaintTap::paint (juce::Graphics& g)
{
    component.paintEntireComponent (g, false);
}

bool RepaintTap::invalidateAll()
{
    if (onRepaint)
        onRepaint();

    return true;
}

bool RepaintTap::invalidate (const juce::Rectangle<int>&)
{
    return invalidateAll();
}
} // namespace lyr
