/*
 * Checks the table-driven read kernels against reads computed straight from the windowed-sinc and
 * Lanczos weight formulas. Helpers build seeded noise buffers, a one-channel reference read, the
 * list of every windowed reader, a spread of positions over a buffer, and the kernel paths this
 * machine offers: portable always, wide only when available. The tests cover single frames against
 * the formula, that reads touch only their own taps, readFrame below and above the source rate,
 * the reads the table path declines, and run reads against single reads at the same positions.
 * Each test calls preparePolyphaseWeightTables before reading.
 */
#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/SampleReadKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace k = lyr::readkernels;
using Mode = lyr::SampleInterpolationMode;

std::vector<float> noise (size_t n, unsigned seed)
{
    // A fixed seed makes every buffer, and so every failure, the same from run to run; different
    // seeds give the left and right channels different content.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// The windowed read computed from its formula, one channel, normalised by the sum of
// the weights (linear when they cancel).
double directRead (const std::vector<float>& v, double position, Mode mode, int order, double step)
{
    const auto n = (std::int64_t) v.size();
    // The position goes through k::clampPosition before the weights are made, so places past
    // either end, such as -2.0 or last + 3.0 from positionsOver, are read at the clamped place.
    const double p = k::clampPosition (position, n);
    k::TapWeights w;

    if (mode == Mode::windowedSinc)
        k::directWindowedSincWeights (p, step, w);
    else
        k::directLanczosWeights (p, order, step, w);

    // A weight sum within 1e-12 of zero would make the division below meaningless.
    if (std::abs (w.sum) <= 1e-12)
        return k::readLinear (v.data(), n, p);

    // Dividing by the sum keeps a constant buffer at its own value: weights summing to 0.98 over
    // taps of all ones would otherwise read 0.98.
    return k::applyWeights (v.data(), n, w) / w.sum;
}

struct Reader
{
    Mode mode;
    int order;
};

// The 16-tap windowed sinc and Lanczos of every FIR order.
std::vector<Reader> everyWindowedReader()
{
    // One windowed sinc plus Lanczos orders 1 to 32 gives 33 readers.
    std::vector<Reader> readers = { { Mode::windowedSinc, 0 } };
    for (int order = 1; order <= 32; ++order)
        readers.push_back ({ Mode::linearOrLanczos, order });
    return readers;
}

// Both buffer ends, whole frames, fractions beside a frame and on the tables' interval
// borders (multiples of 1/64), and random places.
std::vector<double> positionsOver (size_t n)
{
    const double last = (double) n - 1.0;
    // For a one-frame buffer last is 0, so last - 0.5 is negative and last + 3.0 lies past the
    // only frame.
    std::vector<double> p = { -2.0, 0.0, 1e-12, 0.25, 1.0 - 1e-12, last - 0.5, last, last + 3.0 };

    for (double whole : { 1.0, 5.0, 0.5 * last })
        for (double e : { 0.0, 1e-9, 1.0 / 64.0, 0.5, 63.0 / 64.0, 1.0 - 1e-9, 0.3333 })
            p.push_back (std::min (whole + e, last));

    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (0.0, last);
    // Seed 11 is fixed, so the 120 random positions repeat exactly on every run.
    for (int i = 0; i < 120; ++i)
        p.push_back (dist (rng));

    return p;
}

std::vector<bool> kernelPaths()
{
    std::vector<bool> paths = { false };
    // Without wide reads the tests run the portable path alone, rather than failing.
    if (k::wideTableReadsAvailable())
        paths.push_back (true);
    return paths;
}
} // namespace

TEST (TableReadKernels, bothKernelPathsMatchTheFormulaReadsForEveryOrderAndChannelCount)
{
    k::preparePolyphaseWeightTables();
    ASSERT_TRUE (k::polyphaseWeightTablesReady());

    double worst = 0.0;

    // One frame puts every tap of every read outside the buffer; 257 frames leave interior
    // positions whose taps all fall inside it.
    for (size_t frames : { (size_t) 1, (size_t) 3, (size_t) 40, (size_t) 257 })
    {
        const auto left = noise (frames, 1), right = noise (frames, 2);
        const float* channels[2] = { left.data(), right.data() };

        for (bool wide : kernelPaths())
            for (const auto& reader : everyWindowedReader())
                for (double step : { 0.25, 0.7071, 1.0 })
                    for (double p : positionsOver (frames))
                        for (int count : { 1, 2 })
                        {
                            // Presetting 9.0 makes an output the kernel never wrote fail the
                            // comparison.
                            float out[2] = { 9.0f, 9.0f };
                            // Every step here is at or below 1.0, which the table path covers, so
                            // a declined read fails at once.
                            ASSERT_TRUE (k::readFrameThroughTables (channels, count, (std::int64_t) frames, p, reader.mode,
                                                                    reader.order, step, wide, out));

                            for (int c = 0; c < count; ++c)
                            {
                                const double expected = directRead (c == 0 ? left : right, p, reader.mode, reader.order, step);
                                worst = std::max (worst, std::abs ((double) out[c] - expected));
                                ASSERT_NEAR (out[c], expected, 1e-6)
                                    << (wide ? "wide" : "portable") << " mode " << (int) reader.mode << " order "
                                    << reader.order << " frames " << frames << " step " << step << " position " << p
                                    << " channel " << c << " of " << count;
                            }
                        }
    }

    std::ostringstream text;
    text << std::scientific << worst;
    // The worst difference goes into the test report in scientific notation, for tracking the
    // error margin.
    RecordProperty ("worstDifference", text.str());
}

TEST (TableReadKernels, readsTouchOnlyTheirTapsInsideTheBuffer)
{
    // Frames outside a read's taps are not-a-number: any use of them, even times a
    // zero weight, would show in the result.
    k::preparePolyphaseWeightTables();
    // Position 30.4 sits on frame 30 with fraction 0.4; the 16-tap sinc reads frames 23 to 38, and
    // a Lanczos reader starts (taps - 1) / 2 frames before frame 30.
    const double p = 30.4;
    const auto values = noise (64, 3);

    for (bool wide : kernelPaths())
        for (const auto& reader : everyWindowedReader())
        {
            const int taps = reader.mode == Mode::windowedSinc ? k::windowedSincTaps : k::lanczosTapCount (reader.order);
            const int first = 30 - (reader.mode == Mode::windowedSinc ? 7 : (taps - 1) / 2);
            // NaN times zero is still NaN, so any frame outside the taps that enters the sum turns
            // the result into NaN.
            std::vector<float> v (64, std::numeric_limits<float>::quiet_NaN());
            for (int t = first; t < first + taps; ++t)
                v[(size_t) t] = values[(size_t) t];

            const float* channels[2] = { v.data(), v.data() };
            float out[2] {};
            ASSERT_TRUE (k::readFrameThroughTables (channels, 2, 64, p, reader.mode, reader.order, 1.0, wide, out));
            EXPECT_NEAR (out[0], directRead (v, p, reader.mode, reader.order, 1.0), 1e-6)
                << (wide ? "wide" : "portable") << " order " << reader.order;
            // Both channels point at the same buffer, so the two outputs must agree to the bit.
            EXPECT_EQ (out[0], out[1]);
        }
}

TEST (TableReadKernels, readFrameMatchesTheFormulaReadsBelowAndAboveTheSourceRate)
{
    k::preparePolyphaseWeightTables();
    const size_t frames = 300;
    const auto left = noise (frames, 4), right = noise (frames, 5);
    const float* channels[2] = { left.data(), right.data() };

    // Steps above 1.0 are included because readFrame takes them, while readFrameThroughTables
    // declines them.
    for (const auto& reader : everyWindowedReader())
        for (double step : { 0.5, 1.0, 1.0000001, 1.3, 2.5, 6.0 })
            for (double p : positionsOver (frames))
                for (int count : { 1, 2 })
                {
                    float out[2] {};
                    k::readFrame (channels, count, (std::int64_t) frames, p, reader.mode, reader.order, step, out);
                    for (int c = 0; c < count; ++c)
                        ASSERT_NEAR (out[c], directRead (c == 0 ? left : right, p, reader.mode, reader.order, step), 1e-6)
                            << "mode " << (int) reader.mode << " order " << reader.order << " step " << step
                            << " position " << p << " channel " << c;
                }
}

TEST (TableReadKernels, tablePathDeclinesReadsItDoesNotCover)
{
    k::preparePolyphaseWeightTables();
    const auto v = noise (50, 6);
    const float* channels[3] = { v.data(), v.data(), v.data() };

    struct Case
    {
        int count;
        std::int64_t frames;
        Mode mode;
        int order;
        double step;
    };

    // Each case lies outside the table path's cover in just one way.
    const Case declined[] = {
        { 1, 50, Mode::windowedSinc, 0, 1.0000001 }, // above the source rate
        { 2, 50, Mode::linearOrLanczos, 32, 2.0 },
        { 1, 50, Mode::linearOrLanczos, 0, 0.5 }, // linear
        { 1, 50, Mode::nearest, 8, 0.5 },
        { 1, 50, Mode::heldSmoothed, 8, 0.5 },
        { 3, 50, Mode::windowedSinc, 0, 0.5 }, // more than two channels
        { 1, 0, Mode::windowedSinc, 0, 0.5 },  // empty buffer
    };

    for (const auto& c : declined)
    {
        float out[3] = { 7.0f, 7.0f, 7.0f };
        EXPECT_FALSE (k::readFrameThroughTables (channels, c.count, c.frames, 10.5, c.mode, c.order, c.step, true, out))
            << (int) c.mode << " " << c.order << " " << c.step << " " << c.count;
        // A declined read leaves the first output untouched, still holding 7.0.
        EXPECT_EQ (out[0], 7.0f);
    }
}

TEST (TableReadKernels, runReadsEqualSingleReadsAtTheSamePositions)
{
    k::preparePolyphaseWeightTables();

    struct Case
    {
        const char* name;
        double start;
        double step;
        bool stepped; // the steps vary per read around `step`
        double below; // past n - 1: the buffer's last frame bounds the run
        int reads;
    };

    const size_t frames = 300;
    const double last = (double) frames - 1.0;
    const Case cases[] = {
        { "from the buffer's start, taps before it", 0.0, 0.37, false, 1.0e9, 64 },
        { "a whole step at whole frames", 3.0, 1.0, false, 1.0e9, 64 },
        { "up to the buffer's last frame", last - 20.3, 0.9, false, 1.0e9, 64 },
        { "stopped by a bound mid-run", 100.25, 0.73, false, 130.0, 64 },
        { "a bound it starts at", 130.0, 0.5, false, 130.0, 64 },
        { "varying steps over the buffer's end", last - 30.0, 0.8, true, 1.0e9, 64 },
        { "varying steps from the start", 0.1, 0.6, true, 1.0e9, 50 },
        { "a negative start", -0.5, 0.5, false, 1.0e9, 10 },
        { "a standing position", 42.42, 0.0, false, 1.0e9, 17 },
    };

    const auto left = noise (frames, 5), right = noise (frames, 6);
    const float* channels[2] = { left.data(), right.data() };
    std::vector<Reader> readers = { { Mode::windowedSinc, 0 } };
    for (int order : { 1, 2, 8, 15, 32 })
        readers.push_back ({ Mode::linearOrLanczos, order });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // With stepped set, each step swings by up to 20 percent around c.step: a base of 0.6
        // ranges from 0.48 to 0.72.
        std::vector<double> steps ((size_t) c.reads);
        for (int i = 0; i < c.reads; ++i)
            steps[(size_t) i] = c.stepped ? c.step * (1.0 + 0.2 * std::sin (0.3 * i)) : c.step;

        for (bool wide : kernelPaths())
            for (const auto& reader : readers)
                for (int count : { 1, 2 })
                {
                    // The single reads a voice would make, moving by each step.
                    std::vector<float> expected[2];
                    double p = c.start;
                    // The loop stops where the run must stop: at a negative position, at the
                    // bound, or past the last frame; the negative start therefore expects no
                    // reads.
                    const double bound = std::min (c.below, last);
                    for (int i = 0; i < c.reads && p >= 0.0 && p < bound; ++i)
                    {
                        float out[2];
                        // The single reads pass 1.0 as their step while the run gets c.step, all
                        // at or below 1.0; the exact equality below requires the two to read
                        // alike.
                        ASSERT_TRUE (k::readFrameThroughTables (channels, count, (std::int64_t) frames, p, reader.mode,
                                                                reader.order, 1.0, wide, out));
                        expected[0].push_back (out[0]);
                        expected[1].push_back (out[1]);
                        p += steps[(size_t) i];
                    }

                    float run[2][64];
                    // Filling both rows with 9.0 shows any write past the reads done or into an
                    // unread channel.
                    std::fill (&run[0][0], &run[0][0] + 128, 9.0f);
                    double position = c.start;
                    // The run advances position in place; comparing it to p afterwards shows it
                    // summed the same steps in the same order, to the last bit.
                    const int done = k::readRunThroughTables (channels, count, (std::int64_t) frames, position, c.step,
                                                              c.stepped ? steps.data() : nullptr, c.below, reader.mode,
                                                              reader.order, wide, c.reads, run[0], run[1]);

                    ASSERT_EQ (done, (int) expected[0].size())
                        << (wide ? "wide" : "portable") << " order " << reader.order << " channels " << count;
                    EXPECT_EQ (position, p);
                    for (int i = 0; i < done; ++i)
                        for (int ch = 0; ch < count; ++ch)
                            ASSERT_EQ (run[ch][i], expected[ch][(size_t) i])
                                << (wide ? "wide" : "portable") << " order " << reader.order << " read " << i;

                    // Nothing past the reads, nor to a channel it does not read.
                    if (done < 64)
                    {
                        EXPECT_EQ (run[0][done], 9.0f);
                    }
                    if (count == 1)
                    {
                        // A one-channel run must leave the second output row as it was.
                        EXPECT_EQ (run[1][0], 9.0f);
                    }
                }
    }
}
