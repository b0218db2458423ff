/*
 * Draws one element of a vector document, and for a group its whole subtree, by choosing a drawer
 * from the element's "type" text. Groups walk their children with a depth count and a multiplied
 * opacity, text goes to drawTextElement, and every other type goes to drawShape. drawShape reads
 * fill and stroke once, skips the shape if it cannot touch the clip, then fills before it strokes.
 * Path shapes take their outline from the document's path cache, so that cache must be built
 * before anything is drawn.
 */
#include "editor/vector/VectorRenderer.h"

#include "editor/vector/BandedPathFill.h"
#include "editor/vector/VectorKeys.h"
#include "editor/vector/VectorPaint.h"
#include "editor/vector/VectorShapes.h"
#include "editor/vector/VectorUiReaders.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
// Elements nested deeper than this below the starting element are silently not drawn, so recursion
// stays bounded.
constexpr int maxGroupDepth = 64;

// Holds references into the element's var, so an Outline must not outlive the element it was read
// from.
struct Outline
{
    const juce::var& fill;
    const juce::var& stroke;
    bool hasFill = false;
    bool hasStroke = false;
    float strokeWidth = 1.0f;
};

// A missing stroke width counts as 1. So {enabled: true} strokes at width 1, while {enabled: true,
// width: 0} does not stroke at all.
Outline readOutline (const juce::var& element)
{
    const auto& fill = element[vectorKeys().fill];
    const auto& stroke = element[vectorKeys().stroke];
    Outline outline { fill, stroke };
    outline.hasFill = fill.isObject() && readText (fill, vectorKeys().type) != "none";
    outline.strokeWidth = readNumber (stroke, vectorKeys().width, 1.0f);
    outline.hasStroke = stroke.isObject() && readBool (stroke, vectorKeys().enabled, false) && outline.strokeWidth > 0.0f;
    return outline;
}

// Unknown or missing join and cap texts fall back to curved joins and rounded caps.
juce::PathStrokeType strokeTypeOf (const juce::var& stroke, float width)
{
    const auto join = readText (stroke, vectorKeys().join);
    const auto cap = readText (stroke, vectorKeys().cap);
    return { width,
             join == "bevel"       ? juce::PathStrokeType::beveled
                 : join == "miter" ? juce::PathStrokeType::mitered
                                   : juce::PathStrokeType::curved,
             cap == "square"     ? juce::PathStrokeType::square
                 : cap == "butt" ? juce::PathStrokeType::butt
                                 : juce::PathStrokeType::rounded };
}

void drawGroup (const VectorUiDocument& document, juce::Graphics& g, const ElementFrame& frame,
                const LyrLookAndFeel& lookAndFeel, const VectorRenderOptions& options, int depth);

// Returns without drawing when a path's id has no entry in the cache. The cull box starts as the
// element's span; paths, sliders and knobs replace it with their own reach.
void drawShape (const VectorUiDocument& document, juce::Graphics& g, const juce::String& type, const ElementFrame& frame,
                const VectorRenderOptions& options)
{
    const auto outline = readOutline (frame.element);
    const auto& box = frame.geometry;
    const juce::Path* path = nullptr;
    auto reach = spanOf (box);

    if (type == "path")
    {
        path = document.findPath (readText (frame.element, vectorKeys().id));

        if (path == nullptr)
            return;

        reach = path->getBounds();
    }
    else if (type == "slider")
    {
        reach = sliderReach (frame);
    }
    else if (type == "knob")
    {
        reach = knobReach (frame);
    }

    // A repaint of a small area skips the shapes that lie wholly outside it.
    if (! reachesClip (g, reach.expanded (outline.hasStroke ? strokeReach (outline.strokeWidth) : 0.0f)))
        return;

    // The corner radius is read only from the geometry object and defaults to 0, which gives
    // square corners; rect and slider use it.
    const auto& geometryObject = frame.element[vectorKeys().geometry];
    const float cornerRadius =
        geometryObject.isObject() ? readNumber (geometryObject, vectorKeys().cornerRadius, 0.0f) : 0.0f;
    const auto& element = frame.element;
    // Each colour or fill is set immediately before its own draw, because the fill and the stroke
    // share one Graphics state.
    auto applyFill = [&] {
        applyElementFill (outline.fill, g, element, box, frame.inheritedOpacity, options, frame.elementOpacity);
    };
    // Strokes are always a solid colour, whatever kind of fill the element has.
    auto applyStroke = [&] { applySolidColour (g, outline.stroke, frame.elementOpacity, frame.inheritedOpacity); };

    if (type == "rect")
    {
        if (outline.hasFill)
        {
            applyFill();
            g.fillRoundedRectangle (box, cornerRadius);
        }

        if (outline.hasStroke)
        {
            applyStroke();
            g.drawRoundedRectangle (box, cornerRadius, outline.strokeWidth);
        }
    }
    else if (type == "ellipse")
    {
        if (outline.hasFill)
        {
            applyFill();
            juce::Path ellipse;
            ellipse.addEllipse (box);
            fillPathInBands (g, ellipse);
        }

        if (outline.hasStroke)
        {
            applyStroke();
            g.drawEllipse (box, outline.strokeWidth);
        }
    }
    else if (type == "line")
    {
        if (outline.hasStroke)
        {
            applyStroke();
            // A line runs from the box's top-left corner to its bottom-right corner, and any fill
            // on it is ignored.
            strokeLineSegment (g, outline.strokeWidth, box.getTopLeft(), box.getBottomRight());
        }
    }
    else if (type == "path")
    {
        if (outline.hasFill)
        {
            applyFill();
            fillPathInBands (g, *path);
        }

        if (outline.hasStroke)
        {
            applyStroke();
            // Only paths honour the join and cap settings; rectangle and ellipse outlines use the
            // Graphics defaults.
            g.strokePath (*path, strokeTypeOf (outline.stroke, outline.strokeWidth));
        }
    }
    else if (type == "slider")
    {
        if (outline.hasFill)
        {
            applyFill();
            g.fillRoundedRectangle (box, cornerRadius);
        }

        // The slider's fill is its rounded background, and the track and thumb are painted over
        // it. Knobs paint their own fill inside drawKnobElement.
        drawSliderElement (g, frame, options);
    }
    else if (type == "knob")
    {
        drawKnobElement (g, frame, options);
    }
}

// Skips non-objects, elements past the depth limit, hidden elements unless forceVisible is set,
// and elements in the keyboard set when skipKeyboardParts is set.
void drawElementAtDepth (const VectorUiDocument& document, juce::Graphics& g, const juce::var& element,
                         const LyrLookAndFeel& lookAndFeel, const VectorRenderOptions& options, float inheritedOpacity,
                         int depth)
{
    const auto* object = element.getDynamicObject();

    if (object == nullptr || depth > maxGroupDepth)
        return;

    if (! options.forceVisible && ! readBool (element, vectorKeys().visible, true))
        return;

    if (options.skipKeyboardParts && document.keyboardElementSet.count (object) != 0)
        return;

    const auto type = readText (element, vectorKeys().type);
    const ElementFrame frame { element, readGeometry (element), readNumber (element, vectorKeys().opacity, 1.0f), inheritedOpacity };
    // Restored when this call returns, which undoes this element's rotation before its next
    // sibling is drawn.
    juce::Graphics::ScopedSaveState savedState (g);

    if (type != "group")
    {
        const auto& geometry = element[vectorKeys().geometry];
        // Groups never rotate. A leaf's rotation is in degrees about its box centre: 90 becomes
        // pi/2 radians.
        const float rotation = geometry.isObject() ? readNumber (geometry, vectorKeys().rotation, 0.0f) : 0.0f;

        if (rotation != 0.0f)
            g.addTransform (juce::AffineTransform::rotation (rotation * juce::MathConstants<float>::pi / 180.0f,
                                                             frame.geometry.getCentreX(), frame.geometry.getCentreY()));
    }

    if (type == "group")
        drawGroup (document, g, frame, lookAndFeel, options, depth);
    else if (type == "text")
        drawTextElement (g, frame, lookAndFeel, options);
    else
        drawShape (document, g, type, frame, options);
}

void drawGroup (const VectorUiDocument& document, juce::Graphics& g, const ElementFrame& frame,
                const LyrLookAndFeel& lookAndFeel, const VectorRenderOptions& options, int depth)
{
    const auto* children = frame.element[vectorKeys().children].getArray();

    if (children == nullptr)
        return;

    const auto childOptions = options.forChildren();

    for (const auto& child : *children)
        drawElementAtDepth (document, g, child, lookAndFeel, childOptions, frame.inheritedOpacity * frame.elementOpacity,
                            depth + 1);
}
} // namespace

// The public entry point; it starts the depth count at 0.
void drawVectorElement (const VectorUiDocument& document, juce::Graphics& g, const juce::var& element,
                        const LyrLookAndFeel& lookAndFeel, const VectorRenderOptions& options, float inheritedOpacity)
{
    drawElementAtDepth (document, g, element, lookAndFeel, options, inheritedOpacity, 0);
}
} // namespace lyr
