/*
 * Maps a note's velocity to its gain and to the share of filter cutoff it opens, each kept within
 * 0..1.
 */
#include "engine/VelocityResponse.h"

#include "shared/ToneChoices.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
float velocityCurveGain (float velocity, std::int32_t curve, float sensitivity) noexcept
{
    const float c = std::clamp (velocity, 0.0f, 1.0f);
    float shaped = c;

    switch (choiceOf<VelocityCurve> (curve))
    {
        case VelocityCurve::soft: shaped = std::sqrt (c); break;
        case VelocityCurve::hard: shaped = c * c; break;
        case VelocityCurve::fixed: shaped = 1.0f; break;
        case VelocityCurve::linear:
        default: break;
    }

    // Sensitivity blends toward full gain. With the hard curve, velocity 0.5 and sensitivity 0.5,
    // shaped is 0.25 and the result is 1 - 0.75 * 0.5 = 0.625.
    return std::clamp (1.0f + (shaped - 1.0f) * sensitivity, 0.0f, 1.0f);
}

float filterVelocityFactor (float velocity, float minimumPercent, std::int32_t mode, float cutoffHz) noexcept
{
    // Velocity 1/127 (the softest note) maps to 0, 127/127 to 1.
    const float e = std::clamp ((velocity - 0.007874016f) / 0.992126f, 0.0f, 1.0f);
    const float m = std::clamp (minimumPercent, 0.0f, 100.0f) * 0.01f;

    if (choiceOf<FilterVelocityMode> (mode) == FilterVelocityMode::logarithmic)
    {
        const float floorFactor = std::max (m, 20.0f / std::max (cutoffHz, 20.0f));
        // The floor raised to (1 - e): the floor itself at e 0, exactly 1 at e 1. With a 1000 Hz
        // cutoff and minimum 0 the floor is 0.02.
        return std::exp (std::log (floorFactor) * (1.0f - e));
    }

    return m + (1.0f - m) * e;
}
} // namespace lyr
