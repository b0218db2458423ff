// Reads above the source rate with the weights in float lanes, against the exact reads
// (the weights' formulas evaluated in double), read by read: at fixed and moving steps,
// across the fraction, near the buffer's ends, for one and two channels.

#include "engine/readkernels/SampleReadKernels.h"
#include "support/StretchedReaders.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace lyr::test
{
namespace
{
namespace k = lyr::readkernels;

// A run of the lane reader against the exact reads at the positions it sums; returns
// the largest difference, failing the test above 1e-6.
double compareRun (const float* const* channels, int count, std::int64_t n, double start, const std::vector<double>& steps,
                   const StretchedReader& reader, bool wide)
{
    const int reads = (int) steps.size();
    std::vector<float> out0 ((size_t) reads), out1 ((size_t) reads);
    double position = start;
    const int done = k::readStretchedRunInLanes (channels, count, n, position, steps[0], steps.data(), (double) n,
                                                 reader.mode, reader.order, wide, reads, out0.data(), out1.data());

    double exactPosition = start;
    std::vector<float> exact0 ((size_t) reads), exact1 ((size_t) reads);
    const int exactDone = k::readStretchedRun (channels, count, n, exactPosition, steps[0], steps.data(), (double) n,
                                               reader.mode, reader.order, reads, exact0.data(), exact1.data());
    EXPECT_EQ (done, exactDone);
    EXPECT_EQ (position, exactPosition); // the positions advance exactly as the exact run's

    double largest = 0.0, p = start;
    for (int i = 0; i < done; ++i)
    {
        float expected[2] {};
        exactRead (channels, count, n, p, reader, steps[(size_t) i], expected);
        for (int c = 0; c < count; ++c)
        {
            const float actual = (c == 0 ? out0 : out1)[(size_t) i];
            const double difference = std::abs ((double) actual - (double) expected[c]);
            largest = std::max (largest, difference);
            EXPECT_LE (difference, 1.0e-6) << "order " << reader.order << " read " << i << " at " << p << " step "
                                           << steps[(size_t) i] << " channels " << count << " wide " << wide;
            if (! wide)
            {
                EXPECT_EQ (actual, (c == 0 ? exact0 : exact1)[(size_t) i]); // the portable path is the exact run
            }
        }
        p += steps[(size_t) i];
    }
    return largest;
}
} // namespace

TEST (StretchedLaneReads, singleReadsMatchTheExactReadsAcrossStepsAndFractions)
{
    constexpr std::int64_t n = 1024;
    const auto left = noiseWave ((int) n, 11), right = noiseWave ((int) n, 12);
    const float* const channels[2] = { left.data(), right.data() };

    // Fractions on and beside a frame, either side of the middle (where the nearest
    // frame changes) and between.
    std::vector<double> fractions { 0.0, 1.0e-9, 1.0e-3, 1.1e-3, 0.013, 0.25, 0.3333, 0.5 - 1.0e-9, 0.5,
                                    0.5 + 1.0e-9, 0.77, 0.987, 1.0 - 1.1e-3, 1.0 - 1.0e-3, 1.0 - 1.0e-9 };
    double largest = 0.0;

    for (const auto& reader : stretchedReaders)
        for (double step : { 1.0 + 1.0e-6, 1.06, 1.5, 2.0, 2.52, 3.9, 16.0, 127.5, 300.0 })
            for (int count : { 1, 2 })
                for (bool wide : { false, true })
                    for (double whole : { 300.0, 517.0 })
                        for (double f : fractions)
                            largest = std::max (largest, compareRun (channels, count, n, whole + f, { step }, reader, wide));

    std::cout << "largest difference from the exact reads: " << largest << "\n";
}

TEST (StretchedLaneReads, movingStepsMatchTheExactReadsAcrossTheBufferAndTheSourceRate)
{
    // A short buffer, so runs start before and end past the frames every tap needs.
    constexpr std::int64_t n = 700;
    const auto left = noiseWave ((int) n, 13), right = noiseWave ((int) n, 14);
    const float* const channels[2] = { left.data(), right.data() };

    struct Motion
    {
        const char* name;
        double base, depth; // step = base x 2^(depth x sin), depth in octaves
        double glide;       // added to the step at each read
    };

    const Motion motions[] = {
        { "vibrato a semitone up", 1.06, 20.0 / 1200.0, 0.0 },
        { "deep vibrato across tap counts", 1.5, 1.0 / 12.0, 0.0 },
        { "vibrato around the source rate", 1.0, 30.0 / 1200.0, 0.0 },
        { "glide up two octaves", 1.02, 0.0, 0.004 },
        { "glide down to the source rate", 2.2, 0.0, -0.006 },
        { "far above the source rate", 40.0, 50.0 / 1200.0, 0.0 },
    };

    double largest = 0.0;
    for (const auto& motion : motions)
    {
        SCOPED_TRACE (motion.name);
        std::vector<double> steps (400);
        for (size_t i = 0; i < steps.size(); ++i)
            steps[i] = motion.base * std::exp2 (motion.depth * std::sin (0.05 * (double) i)) + motion.glide * (double) i;

        for (const auto& reader : stretchedReaders)
            for (int count : { 1, 2 })
                for (bool wide : { false, true })
                    for (double start : { 0.37, 250.61 })
                        largest = std::max (largest, compareRun (channels, count, n, start, steps, reader, wide));
    }

    std::cout << "largest difference from the exact reads: " << largest << "\n";
}

TEST (StretchedLaneReads, loudToneAtEveryTapCountStaysWithinAMillionth)
{
    // A full-scale tone and its largest sums: the rounding of float weights shows most
    // where the frames are all near full scale.
    constexpr std::int64_t n = 2048;
    std::vector<float> tone ((size_t) n);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) std::sin (0.021 * (double) i) * 0.999f;
    const float* const channels[1] = { tone.data() };

    double largest = 0.0;
    for (const auto& reader : stretchedReaders)
        for (double step = 1.01; step < 130.0; step *= 1.07)
        {
            const std::vector<double> steps (40, step);
            largest = std::max (largest, compareRun (channels, 1, n, 700.123, steps, reader, true));
        }

    std::cout << "largest difference from the exact reads: " << largest << "\n";
}
} // namespace lyr::test
