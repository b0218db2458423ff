#pragma once

namespace lyr
{
// What the coefficients of a cutoff that follows the filter envelope depend on besides
// the envelope's levels: cutoff = clamp (cutoffHz x 2^(envelopeOctaves x level x
// velocityFactor)), then the filter's g and h at 1 / Q = inverseResonance.
struct MovingCutoffPlan
{
    float cutoffHz = 0.0f;
    float envelopeOctaves = 0.0f;
    float velocityFactor = 1.0f;
    float minimumHz = 0.0f;
    float maximumHz = 0.0f;
    float inverseResonance = 0.0f;
    double sampleRate = 44100.0;
};

// The longest run movingCutoffCoefficients takes.
inline constexpr int movingCutoffMaximumRun = 64;

// The filter coefficients (g, h) of a run of up to movingCutoffMaximumRun filter-envelope levels,
// each within a ten-millionth of the exact ones (see MovingCutoff.cpp); returns the
// last sample's cutoff, whose coefficients are exact.
float movingCutoffCoefficients (const MovingCutoffPlan& plan, const float* level, int count, float* gs,
                                float* hs) noexcept;
} // namespace lyr
