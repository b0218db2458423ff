/*
 * Pure level functions for the single-curve graphs: each takes the horizontal fraction f and
 * returns a level that CurvePlotArea::pointAt clamps into the plot.
 */
#include "editor/curves/CurveFunctions.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace
{
// A gain in dB as a factor; -100 dB and below is silence.
float gainFromDb (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f;
}
} // namespace

float velocityCutoffRatio (float f, float minimumPercent, bool exponential, float cutoffHz) noexcept
{
    const float p = minimumPercent * 0.01f;

    if (exponential)
        return std::exp (std::log (std::max (p, 20.0f / cutoffHz)) * (1.0f - f));

    return p + (1.0f - p) * f;
}

float lfoWaveValue (float f, bool triangle) noexcept
{
    const float v = std::sin (2.0f * juce::MathConstants<float>::pi * f);
    // asin of the sine folds it into a triangle with the same peaks and zero crossings, and 2/pi
    // scales the peaks to exactly ±1.
    return triangle ? (2.0f / juce::MathConstants<float>::pi) * std::asin (v) : v;
}

float lfoCurveLevel (float f, bool triangle) noexcept
{
    return 0.5f + 0.38f * lfoWaveValue (f, triangle);
}

float lfoPhaseAfter (float phase, float rateHz, double ageMs) noexcept
{
    return (float) std::fmod ((double) phase + (double) rateHz * ageMs / 1000.0, 1.0);
}

float saturationOutputGain (float outputDb) noexcept
{
    return gainFromDb (outputDb);
}

float saturationTransferLevel (float f, float driveDb, float mix, float outputDb) noexcept
{
    const float x = 2.0f * f - 1.0f;
    const float g = gainFromDb (driveDb);
    const float o = gainFromDb (outputDb);
    // tanh(g) normalises the curve so that full input maps to ±1 whatever the drive.
    const float driveNorm = std::tanh (g);

    // Without drive the curve is the straight line tanh(g x) / tanh(g) tends to.
    const float saturated = driveNorm > 0.0f ? std::tanh (g * x) / driveNorm : x;
    // o / max(o, 1) is o for gains up to 1 and 1 above that, because the plot is scaled to
    // ±max(gain, 1); the factor 0.48 leaves 0.02 at each edge.
    return 0.5f + 0.48f * (mix * saturated + (1.0f - mix) * x) * o / std::max (o, 1.0f);
}

float reverbIllustrationLevel (float f, float roomSize) noexcept
{
    return 0.5f + 0.35f * std::sin (55.0f * f) * std::exp (-(6.0f - 4.0f * roomSize) * f);
}
} // namespace lyr
