#include "engine/PartitionedConvolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
juce::AudioBuffer<float> decayingNoise (int channels, int frames, int seed)
{
    juce::AudioBuffer<float> r (channels, frames);
    juce::Random random (seed);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            r.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-4.0f * (float) i / (float) frames));

    return r;
}

// A stretch of input: noise, or exact silence that the engine under test either runs
// through or skips (the library's engine always runs through it).
struct Stretch
{
    int length;
    bool sounding;
    bool skipped = false;
    bool resetAfter = false;
};

struct Case
{
    const char* name;
    int responseChannels;
    int responseFrames;
    double responseRate;
    double rate;
    int blockSize;
    int headSize;
    int channels;
    std::vector<int> hostBlocks;
    std::vector<Stretch> stretches;
};
} // namespace

// The engine must give what juce::dsp::Convolution gives for the same response and
// partitioning: the same arithmetic in the same order, on another FFT (FFTW's SIMD
// codelets against the scalar ones JUCE's unaligned plans run), so within a few
// roundings of the largest output. Skipping silence must leave it, to the bit, where
// running through the silence would have.
TEST (PartitionedConvolution, matchesTheLibraryConvolutionAndSkipsSilenceExactly)
{
    const std::vector<Stretch> noteOnly { { 20000, true } };
    const std::vector<Stretch> longNote { { 60000, true } };
    // Past both partitions' lengths, then a skip that ends inside a tail block.
    const std::vector<Stretch> noteSkipNote { { 6000, true }, { 40000, false }, { 12345, false, true }, { 9000, true } };
    // Resets after part of a tail block, after many blocks, and after a skip: whatever
    // reset leaves uncleared would sound in the notes after it.
    const std::vector<Stretch> resets { { 300, true, false, true }, { 5000, true, false, true }, { 40000, true, false, true }, { 700, true }, { 40000, false }, { 999, false, true, true }, { 3000, true, false, true }, { 8000, true } };

    const Case cases[] {
        { "one-sample response, uniform", 1, 1, 48000.0, 48000.0, 512, 0, 2, { 512 }, noteOnly },
        { "short stereo response, small blocks", 2, 700, 48000.0, 48000.0, 64, 256, 2, { 64, 1, 17, 64 }, noteOnly },
        { "response resampled up and scaled", 2, 9000, 44100.0, 48000.0, 100, 256, 2, { 100, 37, 99 }, noteOnly },
        { "mono response resampled down, four-block transforms", 1, 20000, 96000.0, 48000.0, 128, 1024, 2, { 128, 5 }, noteOnly },
        { "uniform partitioning only", 2, 5000, 48000.0, 48000.0, 512, 0, 2, { 512, 300 }, noteOnly },
        { "mono processing of a stereo response", 2, 3000, 48000.0, 48000.0, 256, 512, 1, { 256, 255 }, noteOnly },
        { "silence skipped, block 512", 2, 9000, 48000.0, 48000.0, 512, 2048, 2, { 512, 480, 1 }, noteSkipNote },
        { "silence skipped, long tail at block 64", 2, 30000, 48000.0, 48000.0, 64, 2048, 2, { 64, 7 }, noteSkipNote },
        { "silence skipped, uniform", 1, 4000, 48000.0, 48000.0, 128, 0, 2, { 128, 100 }, noteSkipNote },
        { "resets, block 256", 2, 9000, 48000.0, 48000.0, 256, 1024, 2, { 256, 33 }, resets },
        { "resets, four-block transforms", 1, 6000, 48000.0, 48000.0, 64, 512, 2, { 64, 3 }, resets },
        // Where the head ends and the stages after it begin and end.
        { "response shorter than the head, block 32", 2, 1500, 48000.0, 48000.0, 32, 2048, 2, { 32 }, noteOnly },
        { "response ends with the head", 2, 1024, 48000.0, 48000.0, 32, 1024, 2, { 32, 1, 31 }, noteOnly },
        { "response ends with the first stage", 2, 2048, 48000.0, 48000.0, 32, 1024, 2, { 32, 5 }, noteOnly },
        { "response one frame into the second stage", 2, 2049, 48000.0, 48000.0, 32, 1024, 2, { 32, 17 }, noteOnly },
        { "every stage up to the longest, block 32", 2, 30000, 48000.0, 48000.0, 32, 512, 2, { 32, 7, 32, 25 }, noteSkipNote },
        { "block 1", 1, 3000, 48000.0, 48000.0, 1, 64, 2, { 1 }, noteOnly },
        { "block 33, changing sizes", 2, 9000, 48000.0, 48000.0, 33, 256, 2, { 33, 32, 1, 20 }, resets },
        { "block 4096", 2, 40000, 48000.0, 48000.0, 4096, 8192, 2, { 4096, 1000, 4096 }, longNote },
    };

    for (const auto& c : cases)
    {
        const auto response = decayingNoise (c.responseChannels, c.responseFrames, c.responseFrames);
        const juce::dsp::ProcessSpec spec { c.rate, (juce::uint32) c.blockSize, (juce::uint32) c.channels };

        lyr::PartitionedConvolution ours, running;
        ours.load (response, c.responseRate, spec, c.headSize);
        running.load (response, c.responseRate, spec, c.headSize);

        juce::dsp::Convolution library (juce::dsp::Convolution::NonUniform { c.headSize });
        library.loadImpulseResponse (juce::AudioBuffer<float> (response), c.responseRate, juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        library.prepare (spec); // loads the queued response synchronously
        library.reset();

        const juce::ScopedNoDenormals noDenormals;
        juce::Random random (11);
        size_t turn = 0;
        float largestDifference = 0.0f, largestSkipDifference = 0.0f;
        float largestOutput = 0.0f;

        for (const auto& stretch : c.stretches)
        {
            for (int done = 0; done < stretch.length;)
            {
                const int n = std::min ({ c.hostBlocks[turn++ % c.hostBlocks.size()], stretch.length - done, c.blockSize });
                juce::AudioBuffer<float> a (c.channels, n);
                a.clear();

                if (stretch.sounding)
                    for (int channel = 0; channel < c.channels; ++channel)
                        for (int i = 0; i < n; ++i)
                            a.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

                juce::AudioBuffer<float> b (a), r (a);
                juce::dsp::AudioBlock<float> blockB (b);
                library.process (juce::dsp::ProcessContextReplacing<float> (blockB));
                running.process (juce::dsp::AudioBlock<float> (r));

                if (stretch.skipped)
                {
                    ours.skipSilence (n);
                    a.clear();
                }
                else
                {
                    ours.process (juce::dsp::AudioBlock<float> (a));
                }

                for (int channel = 0; channel < c.channels; ++channel)
                    for (int i = 0; i < n; ++i)
                    {
                        largestDifference = std::max (largestDifference, std::abs (r.getSample (channel, i) - b.getSample (channel, i)));
                        largestSkipDifference = std::max (largestSkipDifference, std::abs (a.getSample (channel, i) - r.getSample (channel, i)));
                        largestOutput = std::max (largestOutput, std::abs (b.getSample (channel, i)));
                    }

                done += n;
            }

            if (stretch.resetAfter)
            {
                ours.reset();
                running.reset();
                library.reset();
            }
        }

        EXPECT_GT (largestOutput, 0.1f) << c.name;
        EXPECT_EQ (largestSkipDifference, 0.0f) << c.name;
        // Measured: 1.8 to 4.5 float epsilons of the largest output.
        EXPECT_LE (largestDifference, 8.0f * std::numeric_limits<float>::epsilon() * largestOutput) << c.name;
        EXPECT_EQ (ours.getLatency(), library.getLatency()) << c.name;
    }
}
