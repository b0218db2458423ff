#pragma once

#include "editor/curves/CurvePlotArea.h"

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// The single-curve graphs of the live curve display: each maps f, 0..1 across the plot,
// to a level u, 0..1 up the plot (drawn clamped).

// The cutoff ratio at velocity 1 + 126 f. Linear: from the minimum percentage up to 1;
// exponential: the same rise on a log scale, starting no lower than 20 Hz over the cutoff.
float velocityCutoffRatio (float f, float minimumPercent, bool exponential, float cutoffHz) noexcept;

// The LFO output at phase f of one cycle, -1..1: a sine, or a triangle of the same phase.
float lfoWaveValue (float f, bool triangle) noexcept;

// One LFO cycle as drawn: the wave between 0.12 and 0.88.
float lfoCurveLevel (float f, bool triangle) noexcept;

// How far a voice's LFO has run `ageMs` after its phase was taken, 0..1.
float lfoPhaseAfter (float phase, float rateHz, double ageMs) noexcept;

// The peak output level of the saturation stage for an output gain in dB (silence at
// -100 dB and below); the transfer curve is drawn to +/- max(gain, 1).
float saturationOutputGain (float outputDb) noexcept;

// The saturation stage's transfer curve at input 2 f - 1, scaled so that +/- max(gain, 1)
// spans 0.02..0.98.
float saturationTransferLevel (float f, float driveDb, float mix, float outputDb) noexcept;

// A decaying ring that stands for a reverb tail; a larger room decays more slowly.
float reverbIllustrationLevel (float f, float roomSize) noexcept;

// `path` becomes `resolution` + 1 points of `levelAt` (f) at f = k / resolution across
// the plot, as one sub-path.
template <typename LevelFunction>
void buildFunctionPath (const CurvePlotArea& plot, int resolution, LevelFunction&& levelAt, juce::Path& path)
{
    path.clear();
    const int n = resolution > 1 ? resolution : 1;
    path.preallocateSpace (3 * (n + 1));

    for (int k = 0; k <= n; ++k)
    {
        const float f = (float) k / (float) n;
        const auto point = plot.pointAt (f, levelAt (f));

        if (k == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
}
} // namespace lyr
