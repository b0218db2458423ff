#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
    // Past pi / 4 the mirrored argument is the smaller; a minimum rather than a choice
    // keeps the compiler from branching to work out one side only.
    const double y = std::min (x, halfPi - x);
    const double y2 = y * y;
    const double num = y * (135135.0 + y2 * (-17325.0 + y2 * (378.0 - y2)));
    const double den = 135135.0 + y2 * (-62370.0 + y2 * (3150.0 - 28.0 * y2));
    // The pair chosen before the one division, so a loop over it has no branch.
    const double top = reflected ? den : num;
    const double bottom = reflected ? num : den;
    return top / bottom;
}

// 2^x for |x| <= 126 (a cutoff's envelope reaches ten octaves), before its rounding to
// float: 2^n built from its bits times 2^f, |f| <= 1/2, from its series to the tenth
// power, good to about 2e-13 relative. No call and no branch, so a loop of it vectorises.
inline double exp2BeforeRounding (float x) noexcept
{
    // Adding 1.5 * 2^52 rounds to the nearest integer and leaves it in the low bits.
    constexpr double shifter = 6755399441055744.0;
    const double wide = (double) x;
    const double shifted = wide + shifter;
    const double n = shifted - shifter;
    const double f = wide - n;

    std::int64_t bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    // 2^n as a double's exponent field.
    const std::int64_t scaleBits = (std::int64_t) (((std::uint64_t) (std::int32_t) bits + 1023u) << 52);
    double scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);

    constexpr double c1 = 0.69314718055994530942, c2 = 0.24022650695910071233, c3 = 0.05550410866482157995;
    constexpr double c4 = 0.00961812910762847716, c5 = 0.00133335581464284434, c6 = 1.54035303933816099545e-4;
    constexpr double c7 = 1.52527338040598402800e-5, c8 = 1.32154867901443094884e-6, c9 = 1.01780860092396997869e-7;
    constexpr double c10 = 7.05491162080112087744e-9;
    const double p = 1.0 + f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * (c5 + f * (c6 + f * (c7 + f * (c8 + f * (c9 + f * c10)))))))));
    return p * scale;
}

// Whether a value from exp2BeforeRounding lies so near the middle between two floats
// (within about 1/60 of a float's step) that the library, good to about 1/600 of a
// step, might round it the other way. Elsewhere both round to the same float.
inline bool exp2NearRoundingEdge (double value) noexcept
{
    return (float) (value * (1.0 + 1.0e-9)) != (float) (value * (1.0 - 1.0e-9));
}

// std::exp2 (x) to the bit for |x| <= 126, most of the time without the call.
inline float fastExp2 (float x) noexcept
{
    const double value = exp2BeforeRounding (x);
    return exp2NearRoundingEdge (value) ? std::exp2 (x) : (float) value;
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

    void setType (Response newType) noexcept
    {
        type = newType;
        fourSampleMapValid = false;
    }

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

    // processSample over a run of one channel, in place, with fixed coefficients, in
    // its state-space form: the two states and the output as sums of products of the
    // input and the states, with the products of the coefficients taken once per run
    // in double precision. The same filter, but each state hangs on the last through
    // two fused products rather than eight dependent operations, so a voice no longer
    // waits on its filter. The double products round less than processSample's
    // floats, and the two part by more than a millionth of full scale only where those
    // floats lose most (cutoffs near Nyquist, high resonance): there, g > 3 or
    // g x Q > 8, processSample's own arithmetic runs instead (plainRun).
    void processRun (int channel, float* data, int count) noexcept
    {
        if (g > 3.0f || g * resonance > 8.0f)
        {
            plainRun (channel, data, count);
            return;
        }

        const StateSpace m = stateSpace ((double) g, (double) h);
        if (! fourSampleMapValid && count >= 8)
        {
            fourSampleMap = makeFourSampleMap (m);
            fourSampleMapValid = true;
        }

        steadyRun (m, fourSampleMap, s1 + channel, s2 + channel, data, count);
    }

    // processSample over a run with fixed coefficients, in its own arithmetic.
    void plainRun (int channel, float* data, int count) noexcept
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
        coefficientsFor (R2, sampleRate, cutoffs, gs, hs, count);
    }

    // The same at 1 / Q = inverseResonance (as getInverseResonance gives it) and the rate.
    static void coefficientsFor (float inverseResonance, double rate, const float* cutoffs, float* gs, float* hs,
                                 int count) noexcept
    {
        constexpr double pi = 3.14159265358979323846;

        for (int i = 0; i < count; ++i)
        {
            const float gi = (float) fastTangent (pi * (double) cutoffs[i] / rate);
            gs[i] = gi;
            hs[i] = (float) (1.0 / (1.0 + (double) (inverseResonance * gi) + (double) (gi * gi)));
        }
    }

    float getInverseResonance() const noexcept { return R2; }
    double getSampleRate() const noexcept { return sampleRate; }

    // processSample over a run of one channel, in place, with the coefficients of
    // each sample from coefficientsForRun.
    void processRun (int channel, float* data, const float* gs, const float* hs, int count) noexcept
    {
        float* const channels[2] = { data, data };
        movingRun (type, 1, R2, s1 + channel, s2 + channel, channels, gs, hs, count);
    }

    // The same for the first count channels (1 or 2) of data together, each with its
    // own state: one pass over the coefficients.
    void processRuns (float* const* data, int channels, const float* gs, const float* hs, int count) noexcept
    {
        movingRun (type, channels, R2, s1, s2, data, gs, hs, count);
    }

private:
    // The loop of the two above (VoiceFilter.cpp): the states of channels states1[c]
    // and states2[c].
    static void movingRun (Response type, int channels, float r2, float* states1, float* states2, float* const* data,
                           const float* gs, const float* hs, int count) noexcept;

public:
    // One sample of the filter as a linear map of (x, a, b): the next a, the next b and
    // the output of the filter's type, from processSample's equations with
    // v = g x yHP: a' = a + 2v, b' = b + 2g (a + v), yLP = b + g (a + v).
    struct StateSpace
    {
        double ax, aa, ab, bx, ba, bb, yx, ya, yb;
    };

    // The map of four samples: y_k = C A^k s + sum over j < k of C A^(k-1-j) B x_j + D x_k,
    // and s4 = A^4 s + sum over j of A^(3-j) B x_j, with A, B, C, D the one-sample map.
    struct FourSampleMap
    {
        double outA[4], outB[4], outX[4][4];
        double nextA[2], nextB[2], nextX[4][2];
    };

    static FourSampleMap makeFourSampleMap (const StateSpace& m) noexcept;

    // processRun's loop (VoiceFilter.cpp): runs of 8 or more four samples a turn, each
    // output and the state four samples on taken straight from the state and the four
    // inputs through f, so the state waits on itself once per four samples instead of
    // every sample. The same map, rounded in a different order (a few units in a
    // double's last place); shorter runs and the last few samples go one at a time.
    static void steadyRun (const StateSpace& m, const FourSampleMap& f, float* state1, float* state2, float* data,
                           int count) noexcept;

private:
    [[gnu::always_inline]] StateSpace stateSpace (double gd, double hd) const noexcept
    {
        const double gr = gd + (double) R2;
        const double gh = gd * hd;
        // yHP = hx - h gr a - h b; yBP = a + g yHP.
        const double hpx = hd, hpa = -hd * gr, hpb = -hd;
        const double bpx = gh, bpa = 1.0 - gh * gr, bpb = -gh;
        StateSpace m;
        m.ax = 2.0 * gh;
        m.aa = 1.0 - 2.0 * gh * gr;
        m.ab = -2.0 * gh;
        m.bx = 2.0 * gd * bpx;
        m.ba = 2.0 * gd * bpa;
        m.bb = 1.0 + 2.0 * gd * bpb;

        if (type == Response::lowPass)
        {
            m.yx = gd * bpx;
            m.ya = gd * bpa;
            m.yb = 1.0 + gd * bpb;
        }
        else if (type == Response::bandPass)
        {
            m.yx = bpx;
            m.ya = bpa;
            m.yb = bpb;
        }
        else
        {
            m.yx = hpx;
            m.ya = hpa;
            m.yb = hpb;
        }

        return m;
    }

    [[gnu::always_inline]] void update() noexcept
    {
        fourSampleMapValid = false;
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
    // Made by the first steady run of eight or more samples after the coefficients or the
    // type change.
    FourSampleMap fourSampleMap {};
    bool fourSampleMapValid = false;
};
} // namespace lyr
