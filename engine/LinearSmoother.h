#pragma once

#include <cmath>
#include <limits>

namespace lyr
{
// Ramp length, in samples, of the stages' 20 ms parameter smoothing at a sample rate
// (rounded down; 0 for a rate that is not a positive finite number).
inline int stageRampSamples (double sampleRate) noexcept
{
    const double samples = std::floor (sampleRate * 0.02);

    if (! (samples > 0.0))
        return 0;

    return samples < (double) std::numeric_limits<int>::max() ? (int) samples
                                                              : std::numeric_limits<int>::max();
}

// A linear ramp toward a target over a fixed number of samples. JUCE 7's
// SmoothedValue compares targets exactly and cannot hold these states, so the
// stages use this one. Audio thread only after prepare.
class LinearSmoother
{
public:
    // Relative tolerance of single-precision epsilon, so a target that only differs
    // by rounding does not restart a ramp. Infinities and NaN only equal themselves
    // exactly: the relative test would call any finite value equal to an infinity.
    static bool approximatelyEqual (float a, float b) noexcept
    {
        if (a == b)
            return true;

        if (! std::isfinite (a) || ! std::isfinite (b))
            return false;

        const float diff = std::abs (a - b);
        const float scale = std::fmax (std::abs (a), std::abs (b));
        return diff <= std::numeric_limits<float>::epsilon() * scale;
    }

    void setRampLength (int samples) noexcept { stepsToTarget = samples; }
    int getRampLength() const noexcept { return stepsToTarget; }

    // Current and target become the value at once; no ramp runs.
    void setCurrentAndTarget (float value) noexcept
    {
        current = target = value;
        countdown = 0;
        step = 0.0f;
    }

    void setTarget (float newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        target = newTarget;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTarget (newTarget);
            return;
        }

        countdown = stepsToTarget;
        step = (target - current) / (float) stepsToTarget;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown == 0 ? target : current + step;
        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return countdown > 0 ? current : target; }
    float getTargetValue() const noexcept { return target; }

private:
    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int stepsToTarget = 0;
};
} // namespace lyr
