#include "editor/vector/VectorPaint.h"

#include "editor/vector/VectorKeys.h"
#include "editor/vector/VectorUiReaders.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lyr
{
namespace
{
constexpr juce::uint32 lampArgb = 0xffa1e66a;

juce::Colour tintTarget (const VectorRenderOptions& options)
{
    if (options.tintMode == TintMode::lamp)
        return juce::Colour (lampArgb);

    return options.tintAmount > 0.0f ? juce::Colours::white : juce::Colours::black;
}

struct GradientStop
{
    float position;
    juce::Colour colour;
};

// The stops as drawn: limited to 0..1, faded by their own and the fill's opacity, in
// order of position; one transparent stop when there are none.
std::vector<GradientStop> gradientStops (const juce::var& fill, float opacity)
{
    std::vector<GradientStop> stops;

    if (const auto* array = fill[vectorKeys().stops].getArray())
    {
        stops.reserve ((size_t) array->size());

        for (const auto& stop : *array)
            if (stop.isObject())
                stops.push_back ({ juce::jlimit (0.0f, 1.0f, readNumber (stop, vectorKeys().position, 0.0f)),
                                   withAlphaFactor (readColour (stop, vectorKeys().color, juce::Colour()),
                                                    readNumber (stop, vectorKeys().opacity, 1.0f) * opacity) });
    }

    if (stops.empty())
        stops.push_back ({ 0.0f, juce::Colour() });

    std::stable_sort (stops.begin(), stops.end(), [] (const GradientStop& a, const GradientStop& b) {
        return a.position < b.position;
    });
    return stops;
}

void applyGradient (const juce::var& fill, juce::Graphics& g, juce::Rectangle<float> geometry, float opacity)
{
    const auto stops = gradientStops (fill, opacity);
    const auto centre = geometry.getCentre();
    juce::Point<float> from, to;
    const bool radial = readText (fill, vectorKeys().type) == "radial";

    if (radial)
    {
        from = centre;
        to = { centre.x + juce::jmax (geometry.getWidth(), geometry.getHeight()) / 2.0f, centre.y };
    }
    else
    {
        const float angle = readNumber (fill, vectorKeys().angle, 0.0f) * juce::MathConstants<float>::pi / 180.0f;
        const float half = std::hypot (geometry.getWidth(), geometry.getHeight()) / 2.0f;
        const juce::Point<float> offset (half * std::cos (angle), half * std::sin (angle));
        from = centre - offset;
        to = centre + offset;
    }

    juce::ColourGradient gradient (stops.front().colour, from, stops.back().colour, to, radial);

    for (const auto& stop : stops)
        gradient.addColour ((double) stop.position, stop.colour);

    g.setGradientFill (gradient);
}
} // namespace

void applyElementFill (const juce::var& fill, juce::Graphics& g, const juce::var& element,
                       juce::Rectangle<float> geometry, float inheritedOpacity, const VectorRenderOptions& options,
                       float elementOpacity)
{
    juce::ignoreUnused (element);
    const float fillOpacity = readNumber (fill, vectorKeys().opacity, 1.0f);
    const float opacity = juce::jlimit (0.0f, 1.0f, elementOpacity * inheritedOpacity * fillOpacity);

    if (readText (fill, vectorKeys().type) != "solid")
    {
        applyGradient (fill, g, geometry, opacity);
        return;
    }

    const auto stored = readColour (fill, vectorKeys().color, juce::Colour());

    if (options.tintAmount == 0.0f)
    {
        g.setColour (withAlphaFactor (stored, opacity));
        return;
    }

    const auto tinted = stored.interpolatedWith (tintTarget (options), std::abs (options.tintAmount));
    g.setColour (withAlphaFactor (tinted, fillOpacity * elementOpacity * inheritedOpacity));
}

void applySolidColour (juce::Graphics& g, const juce::var& stroke, float elementOpacity, float inheritedOpacity)
{
    g.setColour (withAlphaFactor (readColour (stroke, vectorKeys().color, juce::Colour()),
                                  readNumber (stroke, vectorKeys().opacity, 1.0f) * elementOpacity * inheritedOpacity));
}

bool fillIsOpaque (const juce::var& fill, float elementOpacity)
{
    if (! fill.isObject() || readText (fill, vectorKeys().type) == "none")
        return false;

    const float opacity = juce::jlimit (0.0f, 1.0f, elementOpacity * readNumber (fill, vectorKeys().opacity, 1.0f));

    if (readText (fill, vectorKeys().type) == "solid")
        return withAlphaFactor (readColour (fill, vectorKeys().color, juce::Colour()), opacity).getAlpha() == 255;

    const auto stops = gradientStops (fill, opacity);
    return std::all_of (stops.begin(), stops.end(), [] (const GradientStop& stop) { return stop.colour.getAlpha() == 255; });
}

std::optional<juce::Rectangle<float>> opaqueInteriorOf (const juce::var& element)
{
    if (! element.isObject() || ! readBool (element, vectorKeys().visible, true)
        || readText (element, vectorKeys().type) != "rect")
        return std::nullopt;

    const auto& geometry = element[vectorKeys().geometry];
    const float rotation = geometry.isObject() ? readNumber (geometry, vectorKeys().rotation, 0.0f) : 0.0f;
    const float cornerRadius = geometry.isObject() ? readNumber (geometry, vectorKeys().cornerRadius, 0.0f) : 0.0f;
    const auto box = readGeometry (element);

    if (rotation != 0.0f || ! (cornerRadius >= 0.0f) || ! (box.getWidth() > 0.0f && box.getHeight() > 0.0f)
        || ! fillIsOpaque (element[vectorKeys().fill], readNumber (element, vectorKeys().opacity, 1.0f)))
        return std::nullopt;

    // As JUCE rounds them: no corner wider than half the width or taller than half the
    // height, and the straight sides run exactly along the box. Of the two boxes between
    // the corners the larger one is kept: each box taken out of a clip costs the fills
    // after it more than the slivers of the other would save.
    const auto across = box.reduced (juce::jmin (cornerRadius, box.getWidth() / 2.0f), 0.0f);
    const auto down = box.reduced (0.0f, juce::jmin (cornerRadius, box.getHeight() / 2.0f));
    return across.getWidth() * across.getHeight() >= down.getWidth() * down.getHeight() ? across : down;
}

void excludeCoveredArea (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (! (std::isfinite (area.getX()) && std::isfinite (area.getY()) && std::isfinite (area.getRight())
           && std::isfinite (area.getBottom())))
        return;

    // JUCE builds each edge table over the clip's bounds and clamps what lies beyond them
    // into the outermost rows and columns, where a shape crossing them is never quite
    // opaque. Those stay in the clip, so its bounds, and every edge table, stay as they were.
    const auto inner = g.getClipBounds().reduced (1).toFloat();

    // A run of partly covered pixels that the taken area cuts starts again just right of
    // it, and JUCE blends a solid colour into the first pixel of a run with other rounding
    // than into the rest. So the area's rightmost device pixels stay in the clip, for the
    // opaque paint to cover whatever that rounding left there: two of them, as the scale
    // JUCE reports is the mean of the two axes'.
    const float devicePixel = 1.0f / juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0e-3f);
    const auto wholePixels = juce::Rectangle<float>::leftTopRightBottom (std::ceil (area.getX()), std::ceil (area.getY()),
                                                                         std::floor (area.getRight() - 2.0f * devicePixel),
                                                                         std::floor (area.getBottom()));
    const auto excluded = inner.getIntersection (wholePixels);

    if (! excluded.isEmpty())
        g.excludeClipRegion (excluded.toNearestInt());
}

bool reachesClip (const juce::Graphics& g, juce::Rectangle<float> reach)
{
    if (! (std::isfinite (reach.getX()) && std::isfinite (reach.getY()) && std::isfinite (reach.getRight())
           && std::isfinite (reach.getBottom())))
        return true;

    // One unit more for the rasteriser's rounding of edges.
    return g.getClipBounds().toFloat().intersects (reach.expanded (1.0f));
}

juce::Rectangle<float> spanOf (juce::Rectangle<float> box)
{
    return juce::Rectangle<float>::leftTopRightBottom (juce::jmin (box.getX(), box.getRight()),
                                                       juce::jmin (box.getY(), box.getBottom()),
                                                       juce::jmax (box.getX(), box.getRight()),
                                                       juce::jmax (box.getY(), box.getBottom()));
}

float strokeReach (float width)
{
    return 4.0f * width;
}

void strokeLineSegment (juce::Graphics& g, float thickness, juce::Point<float> start, juce::Point<float> end)
{
    if (g.getClipBounds().isEmpty())
        return;

    juce::Path segment;
    segment.startNewSubPath (start);
    segment.lineTo (end);
    g.strokePath (segment, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace lyr
