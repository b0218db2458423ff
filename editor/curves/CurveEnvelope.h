#pragma once

#include "editor/curves/CurvePlotArea.h"
#include "engine/EnvelopeSnapshot.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace lyr
{
// The shape of one envelope stage.
enum class EnvelopeCurveShape : std::int32_t
{
    linear = 0,
    curved = 1 // the envelope generator's exponential shape
};

// The envelope a live curve draws, as the parameters give it: times in ms, levels 0..1.
struct CurveEnvelope
{
    float attackMs = 0.0f;
    float decayMs = 0.0f;
    float sustain = 0.0f;
    float releaseMs = 0.0f;
    EnvelopeCurveShape attackCurve = EnvelopeCurveShape::linear;
    EnvelopeCurveShape decayCurve = EnvelopeCurveShape::linear;
    EnvelopeCurveShape releaseCurve = EnvelopeCurveShape::linear;
    float releaseMinimumLevel = 0.0f; // 0 for the filter envelope, which has none
};

// These mirror the voices' envelope generator so that the drawn curve is the heard one.

// The fraction 0..1 of a stage's way done at `x` (0..1 of its time, clamped).
float curveShape (float x, bool curved) noexcept;

// The release and the final 1 ms fade after it, in ms.
float envelopeReleaseSpan (const CurveEnvelope& envelope) noexcept;

// The time axis both curves share: the longer of attack plus decay and the release.
float envelopeTimelineLength (const CurveEnvelope& envelope) noexcept;

// `value` on `levels` equal steps (halves away from zero); unchanged below 2 levels.
float quantiseEnvelopeLevel (float value, int levels) noexcept;

// The level `t` ms after note-on (attack, decay, then sustain), quantised to `levels`.
float envelopeAttackDecayValue (const CurveEnvelope& envelope, int levels, float t) noexcept;

// The level `t` ms after note-off from full level, quantised to `levels`.
float envelopeReleaseValue (const CurveEnvelope& envelope, int levels, float t) noexcept;

// Samples both envelope curves at `resolution` + 1 points into the plot: the key-down
// curve from note-on, ending in the sustain level run on to the right edge, and the
// key-up curve from note-off at full level. Both paths are replaced.
void buildEnvelopePaths (const CurveEnvelope& envelope, int levels, const CurvePlotArea& plot, int resolution,
                         juce::Path& keyDown, juce::Path& keyUp);

// Where a voice whose envelope stands at `snapshot` sits on the curves `ageMs` after
// the snapshot was taken: x as a fraction of the time axis, the level, and whether it
// is releasing (drawn in the release colour).
struct EnvelopeMarkerPosition
{
    float xFraction = 0.0f;
    float level = 0.0f;
    bool releasing = false;
};

EnvelopeMarkerPosition envelopeMarkerPosition (const CurveEnvelope& envelope, int levels,
                                               const EnvelopeSnapshot& snapshot, double ageMs) noexcept;
} // namespace lyr
