#pragma once

#include "editor/vector/VectorRenderOptions.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace lyr
{
// The paint of vector elements that knows no document: fills, colours, the opaque
// boxes under later art, and the reach of strokes, for the renderer, the shapes and
// the document's index of opaque areas alike.
//
// Threads: message thread only (the editor's paint callbacks); the opaque-area
// judgements read only the element they are given.

// Makes the element's fill the graphics' colour or gradient. Only a solid fill is
// tinted; gradients are drawn as stored.
void applyElementFill (const juce::var& fill, juce::Graphics& g, const juce::var& element,
                       juce::Rectangle<float> geometry, float inheritedOpacity, const VectorRenderOptions& options,
                       float elementOpacity);

// Makes the element's stroke colour the graphics' colour.
void applySolidColour (juce::Graphics& g, const juce::var& stroke, float elementOpacity, float inheritedOpacity);

// Whether a fill, at the element's own opacity and untinted, puts down opaque paint
// everywhere it covers: a solid colour or every stop of a gradient at full alpha.
bool fillIsOpaque (const juce::var& fill, float elementOpacity);

// A box that a top-level element drawn untinted is certain to cover with opaque paint:
// inside a visible, unrotated "rect" with an opaque fill, clear of its rounded corners;
// none for anything else.
std::optional<juce::Rectangle<float>> opaqueInteriorOf (const juce::var& element);

// Takes whole pixels inside `area` (user space) out of the clip, so what is drawn next
// leaves them alone: for art that something drawn later covers with opaque paint. It
// changes no pixel of the finished picture: the clip's outermost rows and columns and
// the area's rightmost pixels stay, and g's transform must neither rotate nor mirror
// (a component's never does).
void excludeCoveredArea (juce::Graphics& g, juce::Rectangle<float> area);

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
