#pragma once

#include "editor/VectorUiDocument.h"

namespace lyr
{
// The renderer of vector documents: immediate, keeping nothing between calls but the
// paths the document built when it loaded. Each element draws inside its own saved
// graphics state, so a rotation or a fill never leaks to its siblings.
//
// Threads: message thread only (the editor's paint callbacks).

// Draws one element and, for a group, its subtree.
void drawVectorElement (const VectorUiDocument& document, juce::Graphics& g, const juce::var& element,
                        const LyrLookAndFeel& lookAndFeel, const VectorRenderOptions& options, float inheritedOpacity);

// Makes the element's fill the graphics' colour or gradient. Only a solid fill is
// tinted; gradients are drawn as stored.
void applyElementFill (const juce::var& fill, juce::Graphics& g, const juce::var& element,
                       juce::Rectangle<float> geometry, float inheritedOpacity, const VectorRenderOptions& options,
                       float elementOpacity);

// Makes the element's stroke colour the graphics' colour.
void applySolidColour (juce::Graphics& g, const juce::var& stroke, float elementOpacity, float inheritedOpacity);

// Whether anything drawn inside `reach` (user space) can land in the graphics' clip.
// The clip's user-space bounds are the smallest integer box around it, so this errs
// towards drawing; a reach that is not a finite box is drawn rather than judged.
bool reachesClip (const juce::Graphics& g, juce::Rectangle<float> reach);

// The same box with a negative width or height turned round, as the shapes draw it.
juce::Rectangle<float> spanOf (juce::Rectangle<float> box);

// How far a stroke of this width may reach past its outline: half the width, and a
// mitred joint up to three widths beyond that before JUCE blunts it.
float strokeReach (float width);

// One straight segment in the current colour, with rounded caps.
void strokeLineSegment (juce::Graphics& g, float thickness, juce::Point<float> start, juce::Point<float> end);
} // namespace lyr
