#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// The property names of a vector document, made once. An Identifier made from a text
// looks it up in JUCE's global string pool under a lock, and painting reads thousands
// of properties a frame, so every reader of a document takes its names from here.
struct VectorKeys
{
    // The document.
    const juce::Identifier format { "format" };
    const juce::Identifier schemaVersion { "schemaVersion" };
    const juce::Identifier designSize { "designSize" };
    const juce::Identifier metadata { "metadata" };
    const juce::Identifier artBounds { "artBounds" };
    const juce::Identifier elements { "elements" };

    // Every element.
    const juce::Identifier type { "type" };
    const juce::Identifier id { "id" };
    const juce::Identifier name { "name" };
    const juce::Identifier visible { "visible" };
    const juce::Identifier opacity { "opacity" };
    const juce::Identifier children { "children" };
    const juce::Identifier geometry { "geometry" };
    const juce::Identifier fill { "fill" };
    const juce::Identifier stroke { "stroke" };

    // Geometry.
    const juce::Identifier x { "x" };
    const juce::Identifier y { "y" };
    const juce::Identifier width { "width" };
    const juce::Identifier height { "height" };
    const juce::Identifier rotation { "rotation" };
    const juce::Identifier cornerRadius { "cornerRadius" };

    // Fills and strokes.
    const juce::Identifier color { "color" };
    const juce::Identifier angle { "angle" };
    const juce::Identifier stops { "stops" };
    const juce::Identifier position { "position" };
    const juce::Identifier enabled { "enabled" };
    const juce::Identifier join { "join" };
    const juce::Identifier cap { "cap" };

    // Paths.
    const juce::Identifier contours { "contours" };
    const juce::Identifier nodes { "nodes" };
    const juce::Identifier closed { "closed" };
    const juce::Identifier fillRule { "fillRule" };
    const juce::Identifier inX { "inX" };
    const juce::Identifier inY { "inY" };
    const juce::Identifier outX { "outX" };
    const juce::Identifier outY { "outY" };

    // Sliders and knobs.
    const juce::Identifier control { "control" };
    const juce::Identifier minimum { "minimum" };
    const juce::Identifier maximum { "maximum" };
    const juce::Identifier defaultValue { "defaultValue" };
    const juce::Identifier orientation { "orientation" };
    const juce::Identifier thumbSize { "thumbSize" };
    const juce::Identifier trackThickness { "trackThickness" };
    const juce::Identifier trackColor { "trackColor" };
    const juce::Identifier accentColor { "accentColor" };
    const juce::Identifier indicatorColor { "indicatorColor" };
    const juce::Identifier indicatorWidth { "indicatorWidth" };
    const juce::Identifier startAngle { "startAngle" };
    const juce::Identifier endAngle { "endAngle" };

    // Text.
    const juce::Identifier text { "text" };
    const juce::Identifier content { "content" };
    const juce::Identifier fontSize { "fontSize" };
    const juce::Identifier fontFamily { "fontFamily" };
    const juce::Identifier bold { "bold" };
    const juce::Identifier italic { "italic" };
    const juce::Identifier letterSpacing { "letterSpacing" };
    const juce::Identifier alignment { "alignment" };
};

// Made on first use, so no static initialiser elsewhere can reach them unmade; they
// never change afterwards and any thread may read them.
inline const VectorKeys& vectorKeys()
{
    static const VectorKeys keys;
    return keys;
}
} // namespace lyr
