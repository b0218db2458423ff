/*
 * Checks ReducerPostFilter against the ideal bilinear Butterworth low-pass for each order from one
 * to four. Each test feeds a sine or a constant through process in place and reads the tone's
 * amplitude. The tests also check that clear wipes the filter's memory and that channels keep
 * separate state.
 */
#include "engine/ReducerPostFilter.h"
#include "support/StageSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using lyr::ReducerPostFilter;
namespace sig = lyr::signals;

// Magnitude of an order-n Butterworth low-pass carried over by the bilinear transform
// with its corner pre-warped to cutoff.
double butterworthGain (int order, double frequency, double cutoff, double rate)
{
    // Ratio of pre-warped frequencies. At the corner x is 1, giving a gain of 1/√2, about -3.01
    // dB, for any order.
    const double x = std::tan (sig::pi * frequency / rate) / std::tan (sig::pi * cutoff / rate);
    return 1.0 / std::sqrt (1.0 + std::pow (x, 2.0 * order));
}

std::vector<float> filterMono (ReducerPostFilter& filter, std::vector<float> x, double cutoff, double rate, int order)
{
    float* channel = x.data();
    // Filters the copy in place as one channel and returns it, so the caller's vector is
    // unchanged.
    filter.process (&channel, 1, (int) x.size(), cutoff, rate, order);
    return x;
}
} // namespace

TEST (ReducerPostFilter, slopeChoicesMapToOrdersOneToFour)
{
    // Slopes below 1 give order 1, and slopes 3 and above give order 4; in between the order is
    // slope + 1.
    const int expected[][2] = { { -5, 1 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 4, 4 }, { 99, 4 } };

    for (const auto& e : expected)
        EXPECT_EQ (ReducerPostFilter::orderForSlope (e[0]), e[1]) << e[0];
}

TEST (ReducerPostFilter, eachOrderHasTheButterworthResponse)
{
    const double rate = 48000.0;
    const double cutoff = 3000.0;

    for (int order = 1; order <= 4; ++order)
        for (double frequency : { 500.0, 1500.0, 3000.0, 6000.0, 12000.0 })
        {
            SCOPED_TRACE (testing::Message() << "order " << order << ", " << frequency << " Hz");
            ReducerPostFilter filter;
            const auto out = filterMono (filter, sig::sine (frequency, rate, 9600), cutoff, rate, order);
            // Tone amplitude measured on the window given by 4800, 4800 of a 9600-sample tone,
            // then turned into decibels relative to 1.
            const double measured = sig::gainDb (sig::toneAmplitude (out, 4800, 4800, frequency, rate), 1.0);
            EXPECT_NEAR (measured, sig::gainDb (butterworthGain (order, frequency, cutoff, rate), 1.0), 0.02);
        }
}

TEST (ReducerPostFilter, everyOrderIsThreeDecibelsDownAtTheCornerAndSteeperAbove)
{
    // One octave above the corner each extra order takes about 6 dB more.
    double previous = 0.0;

    for (int order = 1; order <= 4; ++order)
    {
        ReducerPostFilter filter;
        const auto atCorner = filterMono (filter, sig::sine (2000.0, 48000.0, 9600), 2000.0, 48000.0, order);
        EXPECT_NEAR (sig::gainDb (sig::toneAmplitude (atCorner, 4800, 4800, 2000.0, 48000.0), 1.0), -3.01, 0.02);

        filter.clear();
        const auto octave = filterMono (filter, sig::sine (4000.0, 48000.0, 9600), 2000.0, 48000.0, order);
        const double drop = sig::gainDb (sig::toneAmplitude (octave, 4800, 4800, 4000.0, 48000.0), 1.0);
        // At order n the drop is about -6n dB within 1.5 dB, and at least 4.5 dB below the order
        // before. previous starts at 0, so order 1 must be under -4.5 dB.
        EXPECT_NEAR (drop, -6.0 * order, 1.5) << order;
        EXPECT_LT (drop, previous - 4.5) << order;
        previous = drop;
    }
}

TEST (ReducerPostFilter, passesDcAtUnity)
{
    for (int order = 1; order <= 4; ++order)
    {
        ReducerPostFilter filter;
        const auto out = filterMono (filter, sig::constant (0.25f, 4000), 800.0, 48000.0, order);
        // After 4000 samples the output must sit within 1e-6 of the constant input.
        EXPECT_NEAR (out.back(), 0.25f, 1.0e-6) << order;
    }
}

TEST (ReducerPostFilter, clearForgetsThePastAndChannelsRunApart)
{
    const auto a = sig::sine (700.0, 48000.0, 600, 0.9);
    const auto b = sig::sine (5100.0, 48000.0, 600, 0.4);

    ReducerPostFilter fresh;
    const auto expectedA = filterMono (fresh, a, 4000.0, 48000.0, 3);
    fresh.clear();
    // Both references come from a cleared filter, so any state left by clear would also show here.
    const auto expectedB = filterMono (fresh, b, 4000.0, 48000.0, 3);

    ReducerPostFilter filter;
    // Runs another signal through first, so that after clear any leftover state would change the
    // result.
    filterMono (filter, b, 4000.0, 48000.0, 3);
    filter.clear();

    auto left = a, right = b, third = a;
    float* channels[] { left.data(), right.data(), third.data() };
    filter.process (channels, 3, 600, 4000.0, 48000.0, 3);

    EXPECT_EQ (left, expectedA);
    EXPECT_EQ (right, expectedB);
    // The third channel comes back exactly as it went in, so only the first two channels are
    // filtered, each with its own state.
    EXPECT_EQ (third, a);
}
