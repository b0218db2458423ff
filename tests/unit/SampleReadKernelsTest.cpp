#include "engine/readkernels/SampleReadKernels.h"
#include "engine/LinearRunReads.h"
#include "engine/readkernels/PolyphaseWeightTables.h"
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

// Above the source rate the kernels keep their length in output samples: the sinc
// spans 48 (taps rounded up to a multiple of four), Lanczos its order's taps times the
// step (rounded up); both at most 128 taps.
int windowedSincTaps (double step)
{
    return step > 1.0 ? (int) std::min (128.0, 4.0 * std::ceil (12.0 * step)) : 16;
}

int lanczosTaps (int order, double step)
{
    const int taps = std::clamp (order + 1, 2, 33);
    return step > 1.0 ? (int) std::min (128.0, std::ceil (taps * step)) : taps;
}

// Blackman window: over the tap index at or below the source rate; over the distance
// from the read position across the whole kernel above it.
double blackman (int j, int taps, double distance, double step)
{
    if (step > 1.0)
    {
        const double u = distance / (taps / 2.0);
        return 0.42 + 0.5 * std::cos (pi * u) + 0.08 * std::cos (2 * pi * u);
    }

    return 0.42 - 0.5 * std::cos (2 * pi * j / (taps - 1.0)) + 0.08 * std::cos (4 * pi * j / (taps - 1.0));
}

double windowedSinc (const std::vector<float>& v, double p, double step)
{
    const auto n = (long long) v.size();
    const double scale = std::min (1.0 / std::max (step, 1.0), 1.0) * 0.94;
    const int taps = windowedSincTaps (step);
    double num = 0.0, den = 0.0;

    for (int j = 0; j < taps; ++j)
    {
        const long long k = (long long) std::floor (p) - (taps / 2 - 1) + j;
        const double d = (p - (double) k) * scale;
        const long long idx = std::clamp (k, 0LL, n - 1);
        const double w = blackman (j, taps, p - (double) k, step);
        const double weight = w * sinc (d) * scale;
        num += weight * v[(size_t) idx];
        den += weight;
    }

    return std::abs (den) <= 1e-12 ? linear (v, p) : num / den;
}

double lanczos (const std::vector<float>& v, double p, int order, double step)
{
    const auto n = (long long) v.size();
    const int taps = lanczosTaps (order, step);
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
        case 2: return (float) windowedSinc (v, p, step);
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
    std::vector<ModeCase> cases = { { 0, 0 }, { 3, 0 }, { 2, 0 }, { 2, 17 }, { 1, 0 }, { 1, -4 }, { 7, 0 }, { -1, 5 }, { 1, 40 }, { 4, 3 } };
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

    auto rms = [&] (int mode, int order) {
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

namespace
{
// A bright tone as a 44.1 kHz recording holds it: every harmonic of the root below
// 21 kHz at 1 / k of the fundamental's amplitude, in scattered phases.
std::vector<float> brightTone (double rootHz, double sourceRate, size_t frames)
{
    std::vector<double> sum (frames, 0.0);
    for (int k = 1; k * rootHz < 21000.0; ++k)
    {
        const double phase = std::fmod (k * 2.399963, 2.0 * pi);
        for (size_t i = 0; i < frames; ++i)
            sum[i] += std::sin (2.0 * pi * k * rootHz * (double) i / sourceRate + phase) / k;
    }

    double peak = 0.0;
    for (double v : sum)
        peak = std::max (peak, std::abs (v));

    std::vector<float> out (frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = (float) (sum[i] / peak * 0.9);
    return out;
}

// Energy of y left after a least-squares fit of a constant and every harmonic of f0
// below the Nyquist frequency, relative to all of y's energy, in dB: what the read
// added that is not part of the note (aliases and the kernel's own modulation).
double nonHarmonicDb (const std::vector<double>& y, double f0, double rate)
{
    int harmonics = 0;
    while ((harmonics + 1) * f0 < rate / 2.0)
        ++harmonics;

    const int m = 2 * harmonics + 1;
    auto basis = [&] (size_t i, int r) {
        if (r == 0)
            return 1.0;
        const int harmonic = (r + 1) / 2;
        const double angle = 2.0 * pi * (double) harmonic * f0 * (double) i / rate;
        return (r % 2 == 1) ? std::cos (angle) : std::sin (angle);
    };

    // Normal equations, solved by Gauss-Jordan elimination with partial pivoting.
    std::vector<double> a ((size_t) m * (size_t) (m + 1), 0.0);
    auto at = [&] (int r, int c) -> double& { return a[(size_t) r * (size_t) (m + 1) + (size_t) c]; };

    for (size_t i = 0; i < y.size(); ++i)
        for (int r = 0; r < m; ++r)
        {
            const double br = basis (i, r);
            for (int c = 0; c < m; ++c)
                at (r, c) += br * basis (i, c);
            at (r, m) += br * y[i];
        }
    for (int c = 0; c < m; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < m; ++r)
            if (std::abs (at (r, c)) > std::abs (at (pivot, c)))
                pivot = r;
        for (int k = 0; k <= m; ++k)
            std::swap (at (c, k), at (pivot, k));
        for (int r = 0; r < m; ++r)
            if (r != c)
            {
                const double factor = at (r, c) / at (c, c);
                for (int k = 0; k <= m; ++k)
                    at (r, k) -= factor * at (c, k);
            }
    }

    double total = 0.0, residual = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        double fit = 0.0;
        for (int r = 0; r < m; ++r)
            fit += at (r, m) / at (r, r) * basis (i, r);
        total += y[i] * y[i];
        residual += (y[i] - fit) * (y[i] - fit);
    }

    return 10.0 * std::log10 (residual / total);
}
} // namespace

TEST (SampleReadKernels, topKeyReadAboveTheSourceRateStaysFreeOfAliases)
{
    // C8 at 48 kHz from a 44.1 kHz sample rooted below it, so every read runs above the
    // source rate: the harmonics of the root that land above the output Nyquist
    // frequency must not fold back into it.
    constexpr double sourceRate = 44100.0, outputRate = 48000.0;
    constexpr int topKey = 108;
    const double c8 = 440.0 * std::pow (2.0, (topKey - 69) / 12.0);

    struct Case
    {
        int mode, order, root;
        double limitDb;
    };

    // The windowed sinc is the band-limited reader; Lanczos keeps its own window,
    // whose side lobes set a shallower floor, so its rows guard the longer kernel.
    const Case cases[] = {
        { 2, 0, 96, -70.0 },
        { 2, 0, 100, -70.0 },
        { 2, 0, 103, -70.0 },
        { 2, 0, 106, -70.0 },
        { 1, 32, 96, -50.0 },
        { 1, 32, 100, -50.0 },
        { 1, 32, 103, -50.0 },
        { 1, 32, 106, -50.0 },
    };

    for (const auto& c : cases)
    {
        const double rootHz = 440.0 * std::pow (2.0, (c.root - 69) / 12.0);
        const double step = sourceRate / outputRate * c8 / rootHz;
        ASSERT_GT (step, 1.0);

        const auto sample = makeSample (brightTone (rootHz, sourceRate, 36000));
        std::vector<double> out (16384);
        for (size_t i = 0; i < out.size(); ++i)
        {
            float frame[2] {};
            lyr::readSampleFrame (sample, 1, 2000.5 + (double) i * step, c.mode, c.order, step, frame);
            out[i] = frame[0];
        }

        EXPECT_LT (nonHarmonicDb (out, c8, outputRate), c.limitDb)
            << "mode " << c.mode << " order " << c.order << " root " << c.root << " step " << step;
    }
}

TEST (SampleReadKernels, linearRunReadsEqualReadLinearToTheBit)
{
    // Pairs of reads in one register against readLinear at the positions a
    // sample-by-sample loop reaches: both channels, odd and even counts, fixed and
    // modulated steps, below and above the source rate.
    std::mt19937 random (11);
    std::uniform_real_distribution<float> sampleValue (-1.0f, 1.0f);
    std::uniform_real_distribution<double> ratio (0.7, 1.4);
    std::vector<float> left (4096), right (4096);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = sampleValue (random);
        right[i] = sampleValue (random);
    }

    const float* const data[2] = { left.data(), right.data() };
    const std::int64_t n = (std::int64_t) left.size();
    double ratios[64];
    for (auto& r : ratios)
        r = ratio (random);

    for (const double baseStep : { 0.37, 1.0, 2.9 })
        for (const int count : { 1, 2, 7, 63, 64 })
            for (const bool modulated : { false, true })
            {
                float x0[64], x1[64];
                const double start = 17.25;
                const double end = modulated ? lyr::readkernels::linearReadRun<2, true> (data, start, baseStep, ratios, x0, x1, count)
                                             : lyr::readkernels::linearReadRun<2, false> (data, start, baseStep, ratios, x0, x1, count);

                double p = start;
                for (int k = 0; k < count; ++k)
                {
                    EXPECT_EQ (x0[k], (float) lyr::readkernels::readLinear (left.data(), n, p)) << baseStep << " " << count << " " << k;
                    EXPECT_EQ (x1[k], (float) lyr::readkernels::readLinear (right.data(), n, p)) << baseStep << " " << count << " " << k;
                    p += modulated ? baseStep * ratios[k] : baseStep;
                }

                EXPECT_EQ (end, p);

                // One channel reads what the first of two does.
                float mono[64], unused[64];
                if (modulated)
                    lyr::readkernels::linearReadRun<1, true> (data, start, baseStep, ratios, mono, unused, count);
                else
                    lyr::readkernels::linearReadRun<1, false> (data, start, baseStep, ratios, mono, unused, count);
                for (int k = 0; k < count; ++k)
                    EXPECT_EQ (mono[k], x0[k]);
            }
}
