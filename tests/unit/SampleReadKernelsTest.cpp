#include "engine/PolyphaseWeightTables.h"
#include "engine/SampleReadKernels.h"
#include "shared/SampleBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// The readers written out plainly in double precision, one tap at a time, as the
// fast table-driven kernels must reproduce them.
namespace reference
{
double linear (const std::vector<float>& v, double p)
{
    const auto n = (long long) v.size();
    const auto i = (long long) p;
    const double v0 = v[(size_t) i];
    const double v1 = v[(size_t) std::min (i + 1, n - 1)];
    return v0 + (v1 - v0) * (p - (double) i);
}

double sinc (double x)
{
    return std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
}

double windowedSinc16 (const std::vector<float>& v, double p, double step)
{
    const auto n = (long long) v.size();
    const double scale = std::min (1.0 / std::max (step, 1.0), 1.0) * 0.94;
    double num = 0.0, den = 0.0;

    for (int j = 0; j < 16; ++j)
    {
        const long long k = (long long) std::floor (p) - 7 + j;
        const double d = (p - (double) k) * scale;
        const long long idx = std::clamp (k, 0LL, n - 1);
        const double w = 0.42 - 0.5 * std::cos (2 * pi * j / 15.0) + 0.08 * std::cos (4 * pi * j / 15.0);
        const double weight = w * sinc (d) * scale;
        num += weight * v[(size_t) idx];
        den += weight;
    }

    return std::abs (den) <= 1e-12 ? linear (v, p) : num / den;
}

double lanczos (const std::vector<float>& v, double p, int order, double step)
{
    const auto n = (long long) v.size();
    const int taps = std::clamp (order + 1, 2, 33);
    const double scale = step > 1.0 ? 0.94 / step : 1.0;
    const double half = taps / 2.0;
    const int before = (taps - 1) / 2;
    double num = 0.0, den = 0.0;

    for (int j = -before; j <= taps - 1 - before; ++j)
    {
        const long long k = (long long) std::floor (p) + j;
        const double d = p - (double) k;
        const long long idx = std::clamp (k, 0LL, n - 1);
        const double u = std::abs (d / half);
        const double window = u < 1e-12 ? 1.0 : (u < 1.0 ? std::sin (pi * d / half) / (pi * d / half) : 0.0);
        const double ds = d * scale;
        const double s = std::abs (ds) < 1e-12 ? 1.0 : std::sin (pi * ds) / (pi * ds);
        const double weight = s * scale * window;
        num += weight * v[(size_t) idx];
        den += weight;
    }

    return std::abs (den) <= 1e-12 ? linear (v, p) : num / den;
}

float read (const std::vector<float>& v, double position, int mode, int order, double step)
{
    if (v.empty())
        return 0.0f;

    const auto n = (long long) v.size();
    const double p = position < 0.0 ? 0.0 : std::min (position, (double) (n - 1));

    switch (mode)
    {
        case 0:
        case 3: return v[(size_t) (long long) p];
        case 2: return (float) windowedSinc16 (v, p, step);
        default: return (float) (order < 1 ? linear (v, p) : lanczos (v, p, order, step));
    }
}
} // namespace reference

lyr::BankSample makeSample (std::vector<float> left, std::vector<float> right = {})
{
    lyr::BankSample s;
    s.id = "test";
    s.numChannels = right.empty() ? 1 : 2;
    s.channelData[0] = std::move (left);
    s.channelData[1] = std::move (right);
    return s;
}

std::vector<float> noise (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Positions that exercise every branch: both buffer ends, whole frames, fractions just
// beside a frame (where the fast kernels change evaluation), and random ones.
std::vector<double> probePositions (size_t n)
{
    std::vector<double> p = { -3.0, -1e-9, 0.0, 1e-15, 1e-9, 1e-6, 0.5, 0.999, 0.999999999, 1.0 - 1e-15,
                              1.0, 3.0, 7.0, 7.25, 15.5, (double) n - 8.5, (double) n - 1.5, (double) n - 1.0,
                              (double) n - 1e-12, (double) n + 4.0 };

    for (double k : { 20.0, 40.0, 60.0 })
        for (double e : { 0.0, 1e-13, 1e-10, 1e-7, 9.99e-4, 1.001e-3, 0.3, 0.5 })
        {
            p.push_back (k + e);
            p.push_back (k - e);
        }

    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (0.0, (double) n - 1.0);
    for (int i = 0; i < 200; ++i)
        p.push_back (dist (rng));

    return p;
}

const double probeSteps[] = { 0.25, 0.9999, 1.0, 1.0000001, 1.5, 2.0, 3.7, 11.0 };

// The windowed readers computed from their formulas (as before the polyphase tables
// exist, and always above the source rate), normalised as readSample does.
float directRead (const std::vector<float>& v, double position, int mode, int order, double step)
{
    namespace k = lyr::readkernels;
    const auto n = (std::int64_t) v.size();
    const double p = k::clampPosition (position, n);
    k::TapWeights w;

    if (mode == 2)
        k::directWindowedSincWeights (p, step, w);
    else
        k::directLanczosWeights (p, order, step, w);

    if (std::abs (w.sum) <= 1e-12)
        return (float) k::readLinear (v.data(), n, p);

    return (float) (k::applyWeights (v.data(), n, w) / w.sum);
}

struct ModeCase
{
    int mode;
    int order;
};

std::vector<ModeCase> everyModeCase()
{
    std::vector<ModeCase> cases = { { 0, 0 }, { 3, 0 }, { 2, 0 }, { 2, 17 }, { 1, 0 }, { 1, -4 }, { 7, 0 }, { -1, 5 },
                                    { 1, 40 }, { 4, 3 } };
    for (int order = 1; order <= 32; ++order)
        cases.push_back ({ 1, order });
    return cases;
}
} // namespace

TEST (SampleReadKernels, everyModeAndOrderMatchesThePlainReference)
{
    lyr::readkernels::preparePolyphaseWeightTables();
    ASSERT_TRUE (lyr::readkernels::polyphaseWeightTablesReady());

    const auto signal = noise (96, 1);
    const auto sample = makeSample (signal);

    for (const auto& c : everyModeCase())
        for (double step : probeSteps)
            for (double p : probePositions (signal.size()))
            {
                const float expected = reference::read (signal, p, c.mode, c.order, step);
                const float actual = lyr::readSample (sample, 0, p, c.mode, c.order, step);
                ASSERT_NEAR (actual, expected, 1e-6) << "mode " << c.mode << " order " << c.order << " step " << step
                                                     << " position " << p;
            }
}

TEST (SampleReadKernels, directlyComputedWeightsMatchThePlainReference)
{
    const auto signal = noise (96, 2);

    for (const auto& c : everyModeCase())
    {
        if (! lyr::readkernels::usesTapWeights (c.mode, c.order))
            continue;

        for (double step : probeSteps)
            for (double p : probePositions (signal.size()))
                ASSERT_NEAR (directRead (signal, p, c.mode, c.order, step), reference::read (signal, p, c.mode, c.order, step), 1e-6)
                    << "mode " << c.mode << " order " << c.order << " step " << step << " position " << p;
    }
}

TEST (SampleReadKernels, shortBuffersReadTheirEndsForTapsOutsideThem)
{
    // Two frames: every windowed tap but the nearest ones reads an end of the buffer.
    const std::vector<float> twoFrames { 0.25f, -0.75f };
    const auto sample = makeSample (twoFrames);

    for (int mode : { 1, 2 })
        for (int order : { 0, 1, 2, 7, 32 })
            for (double p : { 0.0, 0.2, 0.5, 0.8, 1.0, 3.0 })
                EXPECT_NEAR (lyr::readSample (sample, 0, p, mode, order, 1.0),
                             reference::read (twoFrames, p, mode, order, 1.0), 1e-6)
                    << mode << " " << order << " " << p;
}

TEST (SampleReadKernels, windowedReadsNearTheStartRepeatTheFirstFrame)
{
    // Reading near the start must equal reading the same place of a buffer that
    // really holds seven more copies of the first frame before it.
    const auto v = noise (64, 3);
    std::vector<float> padded (7, v[0]);
    padded.insert (padded.end(), v.begin(), v.end());
    const auto sample = makeSample (v);
    const auto paddedSample = makeSample (padded);

    for (double p : { 0.0, 0.3, 2.0, 4.75 })
        for (int mode : { 1, 2 })
            EXPECT_NEAR (lyr::readSample (sample, 0, p, mode, 32, 1.0),
                         lyr::readSample (paddedSample, 0, p + 7.0, mode, 32, 1.0), 1e-6)
                << mode << " " << p;
}

TEST (SampleReadKernels, interpolatingReadersReproduceSmoothSignals)
{
    // A ramp is reproduced exactly by the linear reader; a slow sine by the windowed
    // readers to well within a 16-bit step between frames.
    std::vector<float> ramp (100), sine (400);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float) i / 100.0f;
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2.0 * pi * (double) i / 40.0);

    const auto rampSample = makeSample (ramp);
    const auto sineSample = makeSample (sine);

    for (double p = 10.0; p < 90.0; p += 0.37)
        EXPECT_NEAR (lyr::readSample (rampSample, 0, p, 1, 0, 1.0), p / 100.0, 1e-6);

    for (int mode : { 1, 2 })
        for (int order : { 8, 16, 32 })
            for (double p = 100.0; p < 300.0; p += 0.61)
                EXPECT_NEAR (lyr::readSample (sineSample, 0, p, mode, order, 1.0), std::sin (2.0 * pi * p / 40.0),
                             mode == 2 ? 2e-2 : 5e-3)
                    << mode << " " << order << " " << p;
}

TEST (SampleReadKernels, readingFastBandLimitsTheWindowedReaders)
{
    // A tone near the source Nyquist frequency read at four times speed would alias;
    // the windowed readers attenuate it, the linear one does not.
    std::vector<float> highTone (512);
    for (size_t i = 0; i < highTone.size(); ++i)
        highTone[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    const auto sample = makeSample (highTone);

    auto rms = [&] (int mode, int order)
    {
        double sum = 0.0;
        int count = 0;
        for (double p = 100.0; p < 400.0; p += 4.0 + 0.3)
        {
            const double v = lyr::readSample (sample, 0, p, mode, order, 4.3);
            sum += v * v;
            ++count;
        }
        return std::sqrt (sum / count);
    };

    EXPECT_GT (rms (1, 0), 0.3);
    EXPECT_LT (rms (2, 0), 0.05);
    EXPECT_LT (rms (1, 32), 0.05);
}

TEST (SampleReadKernels, channelsMapOntoTheSampleBuffers)
{
    const auto stereo = makeSample ({ 0.1f, 0.2f, 0.3f }, { -0.1f, -0.2f, -0.3f });
    const auto mono = makeSample ({ 0.5f, 0.6f, 0.7f });

    EXPECT_FLOAT_EQ (lyr::readSample (stereo, 0, 1.0, 0, 0, 1.0), 0.2f);
    EXPECT_FLOAT_EQ (lyr::readSample (stereo, 1, 1.0, 0, 0, 1.0), -0.2f);
    EXPECT_FLOAT_EQ (lyr::readSample (stereo, 5, 1.0, 0, 0, 1.0), -0.2f);
    EXPECT_FLOAT_EQ (lyr::readSample (mono, 1, 2.0, 0, 0, 1.0), 0.7f);

    float frame[2] {};
    for (int mode : { 0, 1, 2, 3 })
    {
        lyr::readSampleFrame (stereo, 2, 1.4, mode, 6, 1.2, frame);
        EXPECT_EQ (frame[0], lyr::readSample (stereo, 0, 1.4, mode, 6, 1.2));
        EXPECT_EQ (frame[1], lyr::readSample (stereo, 1, 1.4, mode, 6, 1.2));

        lyr::readSampleFrame (mono, 2, 1.4, mode, 6, 1.2, frame);
        EXPECT_EQ (frame[0], frame[1]);
        EXPECT_EQ (frame[0], lyr::readSample (mono, 0, 1.4, mode, 6, 1.2));
    }
}

TEST (SampleReadKernels, degenerateInputsReadSafely)
{
    const auto empty = makeSample ({});
    EXPECT_EQ (lyr::readSample (empty, 0, 3.0, 2, 0, 1.0), 0.0f);

    const auto one = makeSample ({ 0.5f, 0.25f });
    EXPECT_EQ (lyr::readSample (one, 0, std::nan (""), 1, 4, 1.0), 0.5f);
    EXPECT_EQ (lyr::readSample (one, 0, 1e300, 0, 0, 1.0), 0.25f);
    EXPECT_TRUE (std::isfinite (lyr::readSample (one, 0, 0.5, 2, 0, std::nan (""))));
}
