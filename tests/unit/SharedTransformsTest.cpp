// Transformed response partitions are shared between engines (and instances) only
// when they come from the same samples to the bit, and only while an engine holds them.

#include "engine/SharedTransforms.h"
#include "engine/PartitionedConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> decayingNoise (size_t length, uint32_t seed)
{
    juce::Random random ((juce::int64) seed);
    std::vector<float> values (length);

    for (size_t i = 0; i < length; ++i)
        values[i] = (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 300.0f);

    return values;
}

// Made the way a partition makes them: the samples themselves, so a test can tell
// which call made the segments it got.
std::function<void (std::vector<float>&)> madeFrom (const std::vector<float>& samples, int& calls)
{
    return [&samples, &calls] (std::vector<float>& segments) {
        ++calls;
        segments = samples;
    };
}
} // namespace

TEST (SharedTransforms, partitionsAreSharedForTheSameBitsOnlyAndOnlyWhileHeld)
{
    const auto response = decayingNoise (1000, 7);
    const auto copy = response; // the same bits at another address
    auto nudged = response;
    nudged[999] = std::nextafter (nudged[999], 1.0f);

    int calls = 0;
    auto first = lyr::sharedImpulseSegments (response.data(), response.size(), 256, 512, madeFrom (response, calls));
    auto again = lyr::sharedImpulseSegments (copy.data(), copy.size(), 256, 512, madeFrom (copy, calls));
    EXPECT_EQ (first, again);
    EXPECT_EQ (calls, 1);

    // Other bits, or the same bits at other sizes, are other partitions.
    auto other = lyr::sharedImpulseSegments (nudged.data(), nudged.size(), 256, 512, madeFrom (nudged, calls));
    auto otherBlock = lyr::sharedImpulseSegments (response.data(), response.size(), 128, 512, madeFrom (response, calls));
    auto otherFft = lyr::sharedImpulseSegments (response.data(), response.size(), 256, 1024, madeFrom (response, calls));
    auto shorter = lyr::sharedImpulseSegments (response.data(), response.size() - 1, 256, 512, madeFrom (response, calls));
    EXPECT_EQ (calls, 5);

    for (const auto* segments : { &other, &otherBlock, &otherFft, &shorter })
        EXPECT_NE (*segments, first);

    EXPECT_EQ (*other, nudged);

    // Nothing holds them any more: the next request makes them again.
    first.reset();
    again.reset();
    auto remade = lyr::sharedImpulseSegments (response.data(), response.size(), 256, 512, madeFrom (response, calls));
    EXPECT_EQ (calls, 6);
    EXPECT_EQ (*remade, response);

    EXPECT_EQ (lyr::sharedFft (9), lyr::sharedFft (9));
    EXPECT_NE (lyr::sharedFft (9), lyr::sharedFft (10));
    EXPECT_EQ (lyr::sharedFft (9)->getSize(), 512);
}

TEST (SharedTransforms, anEngineThatSharesItsPartitionsPlaysLikeOneThatMadeThemItself)
{
    const auto values = decayingNoise (3000, 11);
    juce::AudioBuffer<float> response (1, (int) values.size());
    response.copyFrom (0, 0, values.data(), (int) values.size());
    const juce::dsp::ProcessSpec spec { 48000.0, 256, 2 };

    const auto play = [&] (lyr::PartitionedConvolution& engine) {
        juce::AudioBuffer<float> signal (2, 256 * 20);
        const auto input = decayingNoise ((size_t) signal.getNumSamples(), 3);

        for (int channel = 0; channel < 2; ++channel)
            signal.copyFrom (channel, 0, input.data(), signal.getNumSamples());

        for (int start = 0; start < signal.getNumSamples(); start += 256)
        {
            juce::dsp::AudioBlock<float> block (signal);
            engine.process (block.getSubBlock ((size_t) start, 256));
        }

        return signal;
    };

    // Made alone, with nothing to share...
    juce::AudioBuffer<float> alone;

    {
        lyr::PartitionedConvolution engine;
        engine.load (response, 48000.0, spec, 512);
        alone = play (engine);
    }

    // ...and beside an engine of the same response, whose partitions it takes.
    lyr::PartitionedConvolution first, second;
    first.load (response, 48000.0, spec, 512);
    second.load (response, 48000.0, spec, 512);
    play (first);
    const auto shared = play (second);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < alone.getNumSamples(); ++i)
            ASSERT_EQ (shared.getSample (channel, i), alone.getSample (channel, i)) << channel << "/" << i;
}
