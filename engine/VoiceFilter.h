#pragma once

#include <cstdint>

namespace lyr
{
// tan(x) for 0 <= x < pi / 2, to about 1e-15 relative: a [7/6] continued-fraction
// ratio on 0..pi/4 and its reciprocal around the pole. One division instead of the
// library's tangent, so a cutoff that moves every sample stays cheap.
inline double fastTangent (double x) noexcept
{
    constexpr double quarterPi = 0.78539816339744830962;
    constexpr double halfPi = 1.57079632679489661923;
    const bool reflected = x > quarterPi;
    const double y = reflected ? halfPi - x : x;
    const double y2 = y * y;
    const double num = y * (135135.0 + y2 * (-17325.0 + y2 * (378.0 - y2)));
    const double den = 135135.0 + y2 * (-62370.0 + y2 * (3150.0 - 28.0 * y2));
    return reflected ? den / num : num / den;
}

// The voice's two-channel topology-preserving state-variable filter: the same
// coefficients and state updates as juce::dsp::StateVariableTPTFilter<float>, kept
// inline with its state in the voice so a per-sample cutoff costs a rational tangent
// and one division rather than a library tangent and two divisions. Needs no prepare
// allocation. Audio thread only.
class VoiceFilter
{
public:
    enum class Response : std::int32_t
    {
        lowPass,
        bandPass,
        highPass
    };

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }

    void reset() noexcept
    {
        s1[0] = s1[1] = 0.0f;
        s2[0] = s2[1] = 0.0f;
    }

    void setCutoffFrequency (float hz) noexcept
    {
        cutoff = hz;
        update();
    }

    void setResonance (float q) noexcept
    {
        resonance = q;
        update();
    }

    void setType (Response newType) noexcept { type = newType; }

    float getCutoffFrequency() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }
    Response getType() const noexcept { return type; }

    float processSample (int channel, float x) noexcept
    {
        float& a = s1[channel];
        float& b = s2[channel];
        const float yHP = h * (x - a * (g + R2) - b);
        const float yBP = yHP * g + a;
        a = yHP * g + yBP;
        const float yLP = yBP * g + b;
        b = yBP * g + yLP;
        return type == Response::lowPass ? yLP : (type == Response::bandPass ? yBP : yHP);
    }

    // processSample over a run of one channel, in place, with fixed coefficients.
    void processRun (int channel, float* data, int count) noexcept
    {
        float a = s1[channel];
        float b = s2[channel];
        const float gr = g + R2;

        for (int i = 0; i < count; ++i)
        {
            // processSample's arithmetic, each product taken once.
            const float yHP = h * (data[i] - a * gr - b);
            const float highG = yHP * g;
            const float yBP = highG + a;
            a = highG + yBP;
            const float bandG = yBP * g;
            const float yLP = bandG + b;
            b = bandG + yLP;
            data[i] = type == Response::lowPass ? yLP : (type == Response::bandPass ? yBP : yHP);
        }

        s1[channel] = a;
        s2[channel] = b;
    }

    // The g and h that setCutoffFrequency would set for each of a run of cutoffs,
    // at the current resonance. Independent per sample, so the loop vectorises.
    void coefficientsForRun (const float* cutoffs, float* gs, float* hs, int count) const noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        const float r2 = R2;
        const double rate = sampleRate;

        for (int i = 0; i < count; ++i)
        {
            const float gi = (float) fastTangent (pi * (double) cutoffs[i] / rate);
            gs[i] = gi;
            hs[i] = (float) (1.0 / (1.0 + (double) (r2 * gi) + (double) (gi * gi)));
        }
    }

    // processSample over a run of one channel, in place, with the coefficients of
    // each sample from coefficientsForRun.
    void processRun (int channel, float* data, const float* gs, const float* hs, int count) noexcept
    {
        float a = s1[channel];
        float b = s2[channel];
        const float r2 = R2;

        for (int i = 0; i < count; ++i)
        {
            const float gi = gs[i];
            const float yHP = hs[i] * (data[i] - a * (gi + r2) - b);
            const float highG = yHP * gi;
            const float yBP = highG + a;
            a = highG + yBP;
            const float bandG = yBP * gi;
            const float yLP = bandG + b;
            b = bandG + yLP;
            data[i] = type == Response::lowPass ? yLP : (type == Response::bandPass ? yBP : yHP);
        }

        s1[channel] = a;
        s2[channel] = b;
    }

private:
    [[gnu::always_inline]] void update() noexcept
    {
        constexpr double pi = 3.14159265358979323846;
        g = (float) fastTangent (pi * (double) cutoff / sampleRate);
        R2 = (float) (1.0 / (double) resonance);
        h = (float) (1.0 / (1.0 + (double) (R2 * g) + (double) (g * g)));
    }

    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1[2] = { 0.0f, 0.0f };
    float s2[2] = { 0.0f, 0.0f };
    double sampleRate = 44100.0;
    Response type = Response::lowPass;
    float cutoff = 1000.0f;
    float resonance = 0.70710678118654752f;
};
} // namespace lyr
