/*
 * Paints a borrowed document in the same passes as the document's own paint(). fitFor picks the
 * transform or decides that nothing is drawn. The top-level elements are drawn with key parts
 * skipped and later opaque boxes clipped out, then come the tinted keyboard layers, the lamp
 * overlay and the glow. excludeOpaqueArt and excludeOpaquePart only shrink g's clip, for art drawn
 * before paint() or drawElementByName.
 */
#include "editor/vector/VectorUiPainter.h"

#include "editor/vector/VectorKeys.h"
#include "editor/vector/VectorPaint.h"
#include "editor/vector/VectorRenderer.h"

namespace lyr
{
namespace
{
constexpr float blackKeyTint = 0.52f;  // a lit black key lightens towards white
constexpr float whiteKeyTint = -0.34f; // a lit white key darkens towards black

float keyTintFor (const KeyboardLayer& layer, const float* keyValues)
{
    if (keyValues == nullptr || layer.note < 0 || layer.note > 127)
        return 0.0f;

    return (layer.isBlackKey ? blackKeyTint : whiteKeyTint) * keyValues[layer.note];
}

// The transform paint() draws the art with, or none when it draws nothing: an empty
// document, an empty target or one wholly outside the clip.
std::optional<juce::AffineTransform> fitFor (const VectorUiDocument& document, const juce::Graphics& g,
                                             juce::Rectangle<float> targetArea)
{
    if (! document.isLoaded() || ! (targetArea.getWidth() > 0.0f && targetArea.getHeight() > 0.0f)
        || ! g.clipRegionIntersects (targetArea.getSmallestIntegerContainer()))
        return std::nullopt;

    const auto& bounds = document.artBounds;
    const bool hasArt = bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f;
    // With no art box the whole design canvas is fitted instead, so an empty art area still draws
    // in the canvas's proportions.
    return computeFitTransform (hasArt ? bounds : juce::Rectangle<float> (0.0f, 0.0f, document.designWidth, document.designHeight),
                                targetArea);
}
} // namespace

void VectorUiPainter::paint (juce::Graphics& g, juce::Rectangle<float> targetArea, const float* keyValues,
                             float lampAmount, float glowAmount) const
{
    const auto fit = fitFor (document, g, targetArea);

    if (! fit.has_value())
        return;

    juce::Graphics::ScopedSaveState savedState (g);
    // The clip is reduced before the transform is added, so it stays in target coordinates; every
    // later exclusion and draw then works in document units.
    g.reduceClipRegion (targetArea.getSmallestIntegerContainer());
    g.addTransform (*fit);

    if (const auto* elements = document.root[vectorKeys().elements].getArray())
    {
        VectorRenderOptions firstPass;
        firstPass.skipKeyboardParts = true;

        for (int i = 0; i < elements->size(); ++i)
        {
            const auto& element = elements->getReference (i);
            const auto& above = document.opaqueAreasAbove[static_cast<size_t> (i)];

            if (above.empty())
            {
                drawVectorElement (document, g, element, lookAndFeel, firstPass, 1.0f);
                continue;
            }

            // What later elements paint opaque over this one is never filled here.
            juce::Graphics::ScopedSaveState underLaterArt (g);

            // These exclusions end with the nested save state, so they never reach later elements
            // or the keys.
            for (const auto& area : above)
                excludeCoveredArea (g, area);

            drawVectorElement (document, g, element, lookAndFeel, firstPass, 1.0f);
        }
    }

    for (const auto& layer : document.keyboardLayers)
    {
        VectorRenderOptions keyOptions;
        keyOptions.tintAmount = keyTintFor (layer, keyValues);
        drawVectorElement (document, g, layer.element, lookAndFeel, keyOptions, layer.inheritedOpacity);
    }

    if (lampAmount > 0.0f && document.overlayElement.isObject())
    {
        VectorRenderOptions lampOptions;
        lampOptions.tintMode = TintMode::lamp;
        lampOptions.tintAmount = lampAmount;
        drawVectorElement (document, g, document.overlayElement, lookAndFeel, lampOptions, 1.0f);
    }

    if (glowAmount != 0.0f)
    {
        VectorRenderOptions glowOptions;
        glowOptions.tintAmount = glowAmount;

        for (const auto& element : document.glowElements)
            drawVectorElement (document, g, element, lookAndFeel, glowOptions, 1.0f);
    }
}

void VectorUiPainter::excludeOpaqueArt (juce::Graphics& g, juce::Rectangle<float> targetArea) const
{
    // Only when paint() would draw, and only inside the area it clips itself to.
    const auto fit = fitFor (document, g, targetArea);

    if (! fit.has_value())
        return;

    // transformedBy gives the bounding box of the mapped corners, which equals the mapped box only
    // while the transform neither rotates nor mirrors.
    excludeCoveredArea (g, document.largestOpaqueArea.transformedBy (*fit).getIntersection (targetArea));
}

void VectorUiPainter::excludeOpaquePart (juce::Graphics& g, const juce::String& elementName,
                                         const juce::String& partName) const
{
    // The interior is in document units and is excluded in g's current transform, the same one
    // drawElementByName draws in. Nothing is excluded when the part is missing, hidden or faded.
    if (const auto interior = document.getOpaquePartInterior (elementName, partName))
        excludeCoveredArea (g, *interior);
}

void VectorUiPainter::drawElementByName (juce::Graphics& g, const juce::String& name,
                                         const VectorRenderOptions& options) const
{
    const auto element = findElementByName (document, name);

    if (! element.isObject())
        return;

    juce::Graphics::ScopedSaveState savedState (g);
    drawVectorElement (document, g, element, lookAndFeel, options, 1.0f);
}
} // namespace lyr
