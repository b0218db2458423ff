/*
 * Stores a design width as a property on a root component, then walks up the parent chain to the
 * nearest such property to turn that component's real width into pixels per design unit.
 */
#include "editor/widgets/DesignScale.h"

namespace lyr
{
namespace
{
const juce::Identifier designWidthProperty { "lyrDesignWidth" };
} // namespace

void markDesignSpace (juce::Component& root, float designWidth)
{
    root.getProperties().set (designWidthProperty, designWidth);
}

float designScaleOf (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto* width = c->getProperties().getVarPointer (designWidthProperty))
        {
            const auto designWidth = (float) (double) *width;
            // A root 1200 pixels wide marked 800 gives 1.5, and a zero design width or zero actual
            // width gives 1.
            return designWidth > 0.0f && c->getWidth() > 0 ? (float) c->getWidth() / designWidth : 1.0f;
        }

    return 1.0f;
}
} // namespace lyr
