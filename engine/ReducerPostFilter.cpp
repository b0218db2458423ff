/*
 * Runs a Butterworth-shaped low-pass in place over at most two channels, one block at a time.
 * process first checks each channel's stored section state and its input for exact silence;
 * channels that hold and receive only zeros are skipped, and when every channel is skipped the
 * coefficients are never designed. It then designs a first-order section and up to two biquads for
 * the order and passes each sample through them in double precision. Section state carries across
 * blocks until clear. orderForSlope maps a slope choice to the order that process takes.
 */
#include "engine/ReducerPostFilter.h"

#include "engine/ExactSilence.h"

#include <algorithm>

namespace lyr
{
namespace
{
// Butterworth pole-pair quality factors: one pair for 12 dB, a real pole plus a pair
// of Q 1 for 18 dB, two pairs for 24 dB per octave.
constexpr double q2 = 0.7071067811865476;
constexpr double q3 = 1.0;
constexpr double q4a = 0.541196100146197;
constexpr double q4b = 1.306562964876377;

// Direct form I, first order: the output uses the previous input and output, then both are
// replaced by the current ones.
inline double run (const FirstOrderCoefficients& c, double x, double& x1, double& y1) noexcept
{
    const double y = c.b0 * x + c.b1 * x1 - c.a1 * y1;
    x1 = x;
    y1 = y;
    return y;
}

inline double run (const BiquadCoefficients& c, double x, double& x1, double& x2, double& y1, double& y2) noexcept
{
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}
} // namespace

int ReducerPostFilter::orderForSlope (int slope) noexcept
{
    // Worked values: slope 2 gives order 3, slope -5 gives 1, slope 7 gives 4.
    return slope < 0 ? 1 : (slope > 3 ? 4 : slope + 1);
}

void ReducerPostFilter::clear() noexcept
{
    states = {};
}

void ReducerPostFilter::process (float* const* channels, int numChannels, int numSamples,
                                 double cutoffHz, double sampleRate, int order) noexcept
{
    // After the clamp the switch's default case is reached only by order 4; order 0 runs as order
    // 1.
    order = std::clamp (order, 1, 4);
    const int channelsToRun = std::min (numChannels, maxChannels);

    // Sections holding only zeros turn silence into silence: a channel like that is left
    // alone, and when every channel is, nothing needs designing either.
    std::array<bool, maxChannels> runs {};
    bool anyRuns = false;

    for (int ch = 0; ch < channelsToRun; ++ch)
    {
        const auto& s = states[(size_t) ch];
        // Every delay of all three sections is checked, including those the current order leaves
        // idle, so state left over from an earlier order still counts as sound.
        const double held[] { s.first.x1, s.first.y1, s.second[0].x1, s.second[0].x2, s.second[0].y1, s.second[0].y2,
                              s.second[1].x1, s.second[1].x2, s.second[1].y1, s.second[1].y2 };
        runs[(size_t) ch] = ! skipsSilence || ! (isExactlySilent (held, (int) std::size (held)) && isExactlySilent (channels[ch], numSamples));
        anyRuns = anyRuns || runs[(size_t) ch];
    }

    if (! anyRuns)
        return;

    // Designed for every order, though only orders 1 and 3 use it.
    const FirstOrderCoefficients firstOrder = lowPassFirstOrderCoefficients (cutoffHz, sampleRate);
    BiquadCoefficients sectionA, sectionB;

    if (order == 2)
        sectionA = lowPassBiquadCoefficients (cutoffHz, sampleRate, q2);
    else if (order == 3)
        sectionA = lowPassBiquadCoefficients (cutoffHz, sampleRate, q3);
    else if (order == 4)
    {
        sectionA = lowPassBiquadCoefficients (cutoffHz, sampleRate, q4a);
        sectionB = lowPassBiquadCoefficients (cutoffHz, sampleRate, q4b);
    }

    for (int ch = 0; ch < channelsToRun; ++ch)
    {
        if (! runs[(size_t) ch])
            continue;

        float* samples = channels[ch];
        auto& s = states[(size_t) ch];
        auto& a = s.second[0];
        auto& b = s.second[1];

        for (int i = 0; i < numSamples; ++i)
        {
            double x = samples[i];

            switch (order)
            {
                case 1:
                    x = run (firstOrder, x, s.first.x1, s.first.y1);
                    break;
                case 2:
                    x = run (sectionA, x, a.x1, a.x2, a.y1, a.y2);
                    break;
                case 3:
                    x = run (firstOrder, x, s.first.x1, s.first.y1);
                    x = run (sectionA, x, a.x1, a.x2, a.y1, a.y2);
                    break;
                default:
                    x = run (sectionA, x, a.x1, a.x2, a.y1, a.y2);
                    x = run (sectionB, x, b.x1, b.x2, b.y1, b.y2);
                    break;
            }

            // The cascade runs in double; the result is narrowed to float only on the way back
            // into the buffer.
            samples[i] = (float) x;
        }
    }
}
} // namespace lyr
