#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace lyr
{
// The part of a live curve's component in which the curve is plotted: level 0 at the
// bottom edge, level 1 at the top, x as a fraction of the width. Lengths in pixels.
struct CurvePlotArea
{
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    float getBottom() const noexcept { return top + height; }
    bool isEmpty() const noexcept { return width <= 0.0f || height <= 0.0f; }

    // Level is clamped to 0..1; x fraction is not, so a caller can draw past an edge.
    juce::Point<float> pointAt (float xFraction, float level) const noexcept
    {
        return { left + xFraction * width, getBottom() - height * std::clamp (level, 0.0f, 1.0f) };
    }

    // The plot inside a component of `componentWidth` x `componentHeight` at scale `s`:
    // a margin of 14 s all round, with 8 s more above for the voice counter.
    static CurvePlotArea forComponent (float componentWidth, float componentHeight, float s) noexcept
    {
        const float margin = 14.0f * s;
        CurvePlotArea area;
        area.left = margin;
        area.top = margin + 8.0f * s;
        area.width = std::max (componentWidth - 2.0f * margin, 0.0f);
        area.height = std::max (std::max (std::max (componentHeight - 2.0f * margin, 0.0f) - 8.0f * s, 0.0f) - margin, 0.0f);
        return area;
    }
};
} // namespace lyr
