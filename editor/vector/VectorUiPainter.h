#pragma once

#include "editor/vector/VectorRenderOptions.h"
#include "editor/vector/VectorUiDocument.h"

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
class LyrLookAndFeel;

// Paints a loaded vector document: the whole art fitted into an area, or one named
// element in the current transform. Holds only references, so it is made where it
// paints; the document and the look and feel outlive it.
//
// Threads: message thread only (the editor's paint callbacks).
class VectorUiPainter
{
public:
    VectorUiPainter (const VectorUiDocument& documentIn, const LyrLookAndFeel& lookAndFeelIn)
        : document (documentIn), lookAndFeel (lookAndFeelIn)
    {
    }

    // Fits the art into `targetArea` and draws it: everything but the keys, then the
    // keys tinted by `keyValues` (128 highlight values by MIDI note, or null), then the
    // status lamp and the glow elements tinted on top. What a later element paints
    // opaque is not filled under it first, which needs g's transform to neither rotate
    // nor mirror (a component's never does).
    void paint (juce::Graphics& g, juce::Rectangle<float> targetArea, const float* keyValues, float lampAmount,
                float glowAmount) const;

    // Takes out of g's clip the largest box that paint() with the same target area is
    // certain to cover with opaque paint, for art drawn under it beforehand (see
    // excludeCoveredArea). One box takes most of what the art hides; each more would cost
    // every fill of that art more than it saves.
    void excludeOpaqueArt (juce::Graphics& g, juce::Rectangle<float> targetArea) const;

    // Takes out of g's clip what the part `partName` of the top-level element
    // `elementName` is certain to cover with opaque paint when drawElementByName draws
    // that element untinted, for paint laid down under it first. Like excludeOpaqueArt,
    // it needs g's transform to neither rotate nor mirror.
    void excludeOpaquePart (juce::Graphics& g, const juce::String& elementName, const juce::String& partName) const;

    // Draws the first top-level element with exactly that name in the current transform.
    void drawElementByName (juce::Graphics& g, const juce::String& name, const VectorRenderOptions& options) const;

private:
    const VectorUiDocument& document;
    const LyrLookAndFeel& lookAndFeel;
};
} // namespace lyr
