/*
 * Draws a loaded VectorUiDocument fitted into a target area and finds the key under a point.
 * paint() first draws the top-level elements with their key parts skipped, clipping out what later
 * elements cover opaque. It then draws the key layers tinted by their notes' values, the lamp
 * overlay and the glow elements. excludeOpaqueArt uses the same fit as paint(), so art drawn
 * beforehand skips the largest opaque box.
 */
#include "editor/vector/VectorKeys.h"
#include "editor/vector/VectorRenderer.h"
#include "editor/vector/VectorUiReaders.h"

#include <cmath>

namespace lyr
{
namespace
{
constexpr float blackKeyTint = 0.52f;  // a lit black key lightens towards white
constexpr float whiteKeyTint = -0.34f; // a lit white key darkens towards black

// Only notes 0..127 index keyValues, so the array needs 128 entries, and a layer with note -1 gets
// no tint. A white key at 0.5 gets -0.17 and a black key at 1.0 gets 0.52.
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
    // An empty art box falls back to the design canvas: 1000 by 660 fitted into 500 by 500 scales
    // by 0.5 and sits 85 units down, centred.
    return computeFitTransform (hasArt ? bounds : juce::Rectangle<float> (0.0f, 0.0f, document.designWidth, document.designHeight),
                                targetArea);
}
} // namespace

void VectorUiDocument::paint (juce::Graphics& g, const LyrLookAndFeel& lookAndFeel, juce::Rectangle<float> targetArea,
                              const float* keyValues, float lampAmount, float glowAmount) const
{
    const auto fit = fitFor (*this, g, targetArea);

    if (! fit.has_value())
        return;

    juce::Graphics::ScopedSaveState savedState (g);
    g.reduceClipRegion (targetArea.getSmallestIntegerContainer());
    g.addTransform (*fit);

    if (const auto* elements = root[vectorKeys().elements].getArray())
    {
        VectorRenderOptions firstPass;
        firstPass.skipKeyboardParts = true;

        for (int i = 0; i < elements->size(); ++i)
        {
            const auto& element = elements->getReference (i);
            // Read by the element's index, so it needs one entry per top-level element; its boxes
            // are in document units and are mapped by the fit transform added above, just like the
            // art.
            const auto& above = opaqueAreasAbove[static_cast<size_t> (i)];

            if (above.empty())
            {
                drawVectorElement (*this, g, element, lookAndFeel, firstPass, 1.0f);
                continue;
            }

            // What later elements paint opaque over this one is never filled here.
            juce::Graphics::ScopedSaveState underLaterArt (g);

            for (const auto& area : above)
                excludeCoveredArea (g, area);

            drawVectorElement (*this, g, element, lookAndFeel, firstPass, 1.0f);
        }
    }

    for (const auto& layer : keyboardLayers)
    {
        VectorRenderOptions keyOptions;
        keyOptions.tintAmount = keyTintFor (layer, keyValues);
        // Key layers come after the whole first pass, so they sit above all other art; the opacity
        // of the ancestors they are drawn apart from is passed in.
        drawVectorElement (*this, g, layer.element, lookAndFeel, keyOptions, layer.inheritedOpacity);
    }

    if (lampAmount > 0.0f && overlayElement.isObject())
    {
        VectorRenderOptions lampOptions;
        lampOptions.tintMode = TintMode::lamp;
        lampOptions.tintAmount = lampAmount;
        drawVectorElement (*this, g, overlayElement, lookAndFeel, lampOptions, 1.0f);
    }

    if (glowAmount != 0.0f)
    {
        VectorRenderOptions glowOptions;
        glowOptions.tintAmount = glowAmount;

        for (const auto& element : glowElements)
            drawVectorElement (*this, g, element, lookAndFeel, glowOptions, 1.0f);
    }
}

void VectorUiDocument::excludeOpaqueArt (juce::Graphics& g, juce::Rectangle<float> targetArea) const
{
    // Only when paint() would draw, and only inside the area it clips itself to.
    const auto fit = fitFor (*this, g, targetArea);

    if (! fit.has_value())
        return;

    // No fit transform is added to g here: the box is mapped into target coordinates and cut to
    // targetArea, so the clip change applies to art drawn before paint().
    excludeCoveredArea (g, largestOpaqueArea.transformedBy (*fit).getIntersection (targetArea));
}

void VectorUiDocument::drawElementByName (juce::Graphics& g, const juce::String& name,
                                          const LyrLookAndFeel& lookAndFeel, const VectorRenderOptions& options) const
{
    const auto element = findElementByName (*this, name);

    if (! element.isObject())
        return;

    juce::Graphics::ScopedSaveState savedState (g);
    drawVectorElement (*this, g, element, lookAndFeel, options, 1.0f);
}

KeyHit VectorUiDocument::hitTestKey (juce::Point<float> point, juce::Rectangle<float> targetArea) const
{
    if (! targetArea.contains (point))
        return {};

    const auto fit = computeFitTransform (artBounds, targetArea);

    if (! fit.has_value())
        return {};

    const auto p = point.transformedBy (fit->inverted());

    // Later key parts are drawn above earlier ones, so walking backwards lets the topmost part
    // win.
    for (auto part = keyParts.rbegin(); part != keyParts.rend(); ++part)
    {
        const auto g = readGeometry (part->element);

        // Half-open box: a point on an edge shared by two keys belongs to only one of them.
        if (! (g.getX() <= p.x && p.x < g.getRight() && g.getY() <= p.y && p.y < g.getBottom()))
            continue;

        if (readText (part->element, vectorKeys().type) == "path")
        {
            const auto* path = findPath (readText (part->element, vectorKeys().id));

            // A path key must also contain the point within one unit; a path missing from the
            // cache rejects the key and the search goes on to the parts below.
            if (path == nullptr || ! path->contains (p, 1.0f))
                continue;
        }

        // Position is 0 at the key's top edge, and a height under 1 is divided by 1. Position 0
        // gives velocity 1, 0.5 gives 64, and 0.25 gives 32.5, which rounds to 32.
        const float position = (p.y - g.getY()) / juce::jmax (g.getHeight(), 1.0f);
        const int velocity = static_cast<int> (std::nearbyint (position * 126.0f + 1.0f));
        return { part->note, juce::jlimit (1, 127, velocity) };
    }

    return {};
}
} // namespace lyr
