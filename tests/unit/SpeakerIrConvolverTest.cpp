#include "engine/SpeakerIrConvolver.h"
#include "support/DecayingNoiseResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A response whose channels each hold one tap: gain at the given delay.
lyr::SpeakerImpulseResponse tapResponse (const juce::String& id, const juce::String& name, std::vector<float> gains,
                                         int delay, double rate)
{
    lyr::SpeakerImpulseResponse r;
    r.id = id;
    r.name = name;
    r.samples.setSize ((int) gains.size(), delay + 1);
    r.samples.clear();

    for (size_t channel = 0; channel < gains.size(); ++channel)
        r.samples.setSample ((int) channel, delay, gains[channel]);

    r.sampleRate = rate;
    return r;
}

lyr::SpeakerImpulseResponse decayingNoise (const juce::String& id, int frames, double rate, int seed)
{
    return lyr::test::decayingNoiseResponse (id, frames, rate, seed, 4.0f);
}

std::unique_ptr<lyr::SpeakerIrConvolver> stageWith (lyr::SpeakerImpulseResponseList list)
{
    auto stage = lyr::SpeakerIrConvolver::create();
    EXPECT_EQ (lyr::adoptImpulseResponses (*stage, std::move (list)), juce::String());
    return stage;
}

void fillNoise (juce::AudioBuffer<float>& buffer, int seed)
{
    juce::Random random (seed);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);
}

// Runs a whole signal through the stage in blocks of the given size; returns channel 0.
std::vector<float> run (lyr::SpeakerIrConvolver& stage, const std::vector<float>& input, int block, int nearIndex, int farIndex,
                        float distance, float wet)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, block);

    for (size_t start = 0; start < input.size(); start += (size_t) block)
    {
        const int n = (int) std::min ((size_t) block, input.size() - start);
        buffer.setSize (2, n, false, false, true);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                buffer.setSample (channel, i, input[start + (size_t) i]);

        stage.process (buffer, nearIndex, farIndex, distance, wet);

        for (int i = 0; i < n; ++i)
            output[start + (size_t) i] = buffer.getSample (0, i);
    }

    return output;
}

std::vector<float> constant (size_t length, float value) { return std::vector<float> (length, value); }
} // namespace

TEST (SpeakerIrConvolver, identityLeavesTheSignalUntouchedAtEveryRate)
{
    // A stage prepared again at another rate must rebuild "identity" at that rate: the
    // library would otherwise resample it and scale it by the ratio of the rates.
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("cab", "1", { 0.5f }, 10, 48000.0));
    auto stage = stageWith (std::move (list));

    for (double rate : { 44100.0, 48000.0, 96000.0, 44100.0 })
    {
        stage->prepare (rate, 256, 2);
        ASSERT_EQ (stage->getImpulseResponses().front().id, "identity");
        EXPECT_EQ (stage->getImpulseResponses().front().sampleRate, rate);
        EXPECT_EQ (stage->getNumEngines(), 2);

        juce::AudioBuffer<float> input (2, 4096);
        fillNoise (input, 11);
        auto buffer = input;

        for (int start = 0; start < 4096; start += 256)
        {
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 256);
            stage->process (block, 0, 0, 0.5f, 1.0f);
        }

        float worst = 0.0f;

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4096; ++i)
                worst = std::fmax (worst, std::abs (buffer.getSample (channel, i) - input.getSample (channel, i)));

        EXPECT_LT (worst, 2e-6f) << "rate " << rate;
    }
}

TEST (SpeakerIrConvolver, preparePutsIdentityInFrontOfFifteenResponses)
{
    lyr::SpeakerImpulseResponseList list;

    for (int i = 0; i < 15; ++i)
        list.push_back (tapResponse ("ir" + juce::String (i), "Speaker " + juce::String (i), { 1.0f }, i, 48000.0));

    auto stage = stageWith (std::move (list));
    EXPECT_TRUE (stage->prepare (48000.0, 64, 2));
    EXPECT_EQ (stage->getNumEngines(), 16);
    EXPECT_EQ (stage->getImpulseResponses().size(), 16u);
    EXPECT_EQ (stage->getImpulseResponses()[0].id, "identity");
    EXPECT_EQ (stage->getImpulseResponses()[1].id, "ir0");
    EXPECT_EQ (stage->getLatencySamples(), 0);

    // Prepared again: still one identity, rebuilt in place.
    stage->prepare (96000.0, 64, 2);
    EXPECT_EQ (stage->getNumEngines(), 16);
}

TEST (SpeakerIrConvolver, convolvesLikeADirectSumAtZeroLatency)
{
    // A decaying-noise response longer than the partition head, against a plain
    // time-domain convolution, at small, large and uneven block sizes.
    constexpr double rate = 48000.0;
    constexpr int irFrames = 6000;
    constexpr int length = 12000;
    const auto response = decayingNoise ("room", irFrames, rate, 5);
    juce::Random random (9);
    std::vector<float> input (length);

    for (auto& x : input)
        x = random.nextFloat() * 2.0f - 1.0f;

    std::vector<double> reference (length, 0.0);
    const float* h = response.samples.getReadPointer (0);

    for (int n = 0; n < length; ++n)
        for (int k = 0; k < irFrames && k <= n; ++k)
            reference[(size_t) n] += (double) h[k] * input[(size_t) (n - k)];

    struct Case
    {
        int prepared;
        int block;
    };

    for (const auto c : { Case { 64, 64 }, Case { 512, 512 }, Case { 256, 100 }, Case { 64, 200 }, Case { 16384, 9000 } })
    {
        lyr::SpeakerImpulseResponseList list;
        list.push_back (response);
        auto stage = stageWith (std::move (list));
        stage->prepare (rate, c.prepared, 2);

        // Far and near both on the response: wet 1 gives the convolution alone.
        const auto output = run (*stage, input, c.block, 1, 1, 0.0f, 1.0f);
        double worst = 0.0, peak = 0.0;

        // Past the 20 ms ramp-in of the wet mix of a fresh stage.
        for (size_t n = 960; n < (size_t) length; ++n)
        {
            worst = std::fmax (worst, std::abs (output[n] - reference[n]));
            peak = std::fmax (peak, std::abs (reference[n]));
        }

        EXPECT_LT (worst, 1e-4 * peak) << "prepared " << c.prepared << " block " << c.block;
    }
}

TEST (SpeakerIrConvolver, freshStageRampsTheWetMixInOverTwentyMilliseconds)
{
    // Index 1 on a fresh stage: the wet mix ramps in from 0 while the engines crossfade
    // from "identity", both over the same 960 samples.
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("half", "1", { 0.5f }, 0, 48000.0));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);

    const auto output = run (*stage, constant (2000, 1.0f), 64, 1, 1, 0.0f, 1.0f);

    for (size_t j = 0; j < 960; ++j)
    {
        const float w = (float) (j + 1) / 960.0f;
        const float t = (float) j / 960.0f;
        ASSERT_NEAR (output[j], 1.0f - 0.5f * w * t, 1e-5f) << j;
    }

    for (size_t j = 960; j < output.size(); ++j)
        ASSERT_NEAR (output[j], 0.5f, 1e-5f) << j;
}

TEST (SpeakerIrConvolver, stagePreparedAgainKeepsItsWetMixAndStartsFromIdentity)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("half", "1", { 0.5f }, 0, 48000.0));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);
    run (*stage, constant (2048, 1.0f), 64, 1, 1, 0.0f, 1.0f);

    stage->prepare (48000.0, 64, 2);
    EXPECT_EQ (stage->getNearIndex(), 0);
    const auto output = run (*stage, constant (1024, 1.0f), 64, 1, 1, 0.0f, 1.0f);

    // Only the crossfade from "identity" moves; the wet mix stays at 1.
    for (size_t j = 0; j < 960; ++j)
        ASSERT_NEAR (output[j], 1.0f - 0.5f * (float) j / 960.0f, 1e-5f) << j;

    EXPECT_NEAR (output.back(), 0.5f, 1e-5f);
}

TEST (SpeakerIrConvolver, distanceAndWetMixNearFarAndDry)
{
    // Near: 0.5 at 3 samples; far: 0.25 at 7 samples. An impulse shows each path apart.
    struct Case
    {
        float wet;
        float distance;
    };

    for (const auto c : { Case { 0.35f, 0.0f }, Case { 0.35f, 1.0f }, Case { 1.0f, 0.5f }, Case { 0.0f, 0.7f }, Case { 0.6f, 0.25f } })
    {
        lyr::SpeakerImpulseResponseList list;
        list.push_back (tapResponse ("near", "1", { 0.5f }, 3, 48000.0));
        list.push_back (tapResponse ("far", "1f", { 0.25f }, 7, 48000.0));
        auto stage = stageWith (std::move (list));
        stage->prepare (48000.0, 128, 2);

        auto input = constant (4096, 0.0f);
        input[2000] = 1.0f;
        const auto output = run (*stage, input, 128, 1, 2, c.distance, c.wet);

        for (size_t n = 1900; n < 2100; ++n)
        {
            float expected = 0.0f;

            if (n == 2000)
                expected = 1.0f - c.wet;
            else if (n == 2003)
                expected = c.wet * (1.0f - c.distance) * 0.5f;
            else if (n == 2007)
                expected = c.wet * c.distance * 0.25f;

            ASSERT_NEAR (output[n], expected, 1e-5f) << "wet " << c.wet << " distance " << c.distance << " at " << n;
        }
    }
}

TEST (SpeakerIrConvolver, indexSwitchCrossfadesOverExactlyTwentyMilliseconds)
{
    for (double rate : { 48000.0, 44100.0 })
    {
        const int fade = rate == 48000.0 ? 960 : 882;
        constexpr int delay = 5;
        lyr::SpeakerImpulseResponseList list;
        list.push_back (tapResponse ("x", "2", { 0.5f }, delay, rate));
        auto stage = stageWith (std::move (list));
        stage->prepare (rate, 64, 2);
        ASSERT_EQ (stage->getSwitchFadeLength(), fade);

        run (*stage, constant (2048, 1.0f), 64, 0, 0, 0.0f, 1.0f);
        const auto output = run (*stage, constant (4096, 1.0f), 64, 1, 0, 0.0f, 1.0f);

        for (int j = 0; j < fade; ++j)
        {
            // The new engine starts from silence, so its tap arrives after its delay.
            const float incoming = j < delay ? 0.0f : 0.5f;
            const float expected = 1.0f + (incoming - 1.0f) * (float) j / (float) fade;
            ASSERT_NEAR (output[(size_t) j], expected, 1e-5f) << "rate " << rate << " sample " << j;
        }

        EXPECT_GT (output[(size_t) fade - 1], 0.5f + 1e-5f);

        for (size_t j = (size_t) fade; j < output.size(); ++j)
            ASSERT_NEAR (output[j], 0.5f, 1e-5f) << "rate " << rate << " sample " << j;

        EXPECT_FALSE (stage->isNearFading());
        EXPECT_EQ (stage->getNearIndex(), 1);
    }
}

TEST (SpeakerIrConvolver, switchDuringAFadeWaitsForItToEnd)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("x", "2", { 0.5f }, 0, 48000.0));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);
    run (*stage, constant (2048, 1.0f), 64, 0, 0, 0.0f, 1.0f);

    // 0 -> 1 for three blocks, then back to 0 while that fade still runs.
    auto output = run (*stage, constant (192, 1.0f), 64, 1, 0, 0.0f, 1.0f);
    const auto rest = run (*stage, constant (2880, 1.0f), 64, 0, 0, 0.0f, 1.0f);
    output.insert (output.end(), rest.begin(), rest.end());

    for (size_t j = 0; j <= 960; ++j)
        ASSERT_NEAR (output[j], 1.0f - 0.5f * (float) j / 960.0f, 1e-5f) << j;

    // The way back starts with the block after the first fade ended.
    for (size_t j = 960; j <= 1920; ++j)
        ASSERT_NEAR (output[j], 0.5f + 0.5f * (float) (j - 960) / 960.0f, 1e-5f) << j;

    for (size_t j = 1920; j < output.size(); ++j)
        ASSERT_NEAR (output[j], 1.0f, 1e-5f) << j;
}

TEST (SpeakerIrConvolver, outOfRangeIndicesAreClamped)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("a", "a", { 0.25f }, 0, 48000.0));
    list.push_back (tapResponse ("b", "b", { 0.5f }, 0, 48000.0));
    list.push_back (tapResponse ("c", "c", { 0.75f }, 0, 48000.0));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);

    EXPECT_NEAR (run (*stage, constant (4096, 1.0f), 64, 40, 40, 0.0f, 1.0f).back(), 0.75f, 1e-5f);
    EXPECT_NEAR (run (*stage, constant (4096, 1.0f), 64, -3, -3, 0.0f, 1.0f).back(), 1.0f, 1e-5f);
}

TEST (SpeakerIrConvolver, channelsFollowTheResponseAndThePreparedWidth)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("stereo", "s", { 0.5f, 0.25f }, 0, 48000.0));
    list.push_back (tapResponse ("mono", "m", { 0.75f }, 0, 48000.0));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);

    auto settled = [&] (int channels, int index) {
        juce::AudioBuffer<float> buffer (channels, 64);

        for (int block = 0; block < 40; ++block)
        {
            for (int channel = 0; channel < channels; ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 1.0f, 64);

            stage->process (buffer, index, index, 0.0f, 1.0f);
        }

        return buffer;
    };

    const auto stereo = settled (3, 1);
    EXPECT_NEAR (stereo.getSample (0, 63), 0.5f, 1e-5f);
    EXPECT_NEAR (stereo.getSample (1, 63), 0.25f, 1e-5f);
    EXPECT_EQ (stereo.getSample (2, 63), 1.0f);

    const auto mono = settled (2, 2);
    EXPECT_NEAR (mono.getSample (0, 63), 0.75f, 1e-5f);
    EXPECT_NEAR (mono.getSample (1, 63), 0.75f, 1e-5f);

    const auto single = settled (1, 1);
    EXPECT_NEAR (single.getSample (0, 63), 0.5f, 1e-5f);
}

TEST (SpeakerIrConvolver, resetClearsHistoryAndEndsFades)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("late", "1", { 1.0f }, 100, 48000.0));
    list.push_back (tapResponse ("other", "2", { 1.0f }, 0, 48000.0));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);
    run (*stage, constant (2048, 0.0f), 64, 1, 1, 0.0f, 1.0f);

    // An impulse whose echo is still due when the stage is reset never comes out.
    auto input = constant (64, 0.0f);
    input[63] = 1.0f;
    run (*stage, input, 64, 1, 1, 0.0f, 1.0f);
    stage->reset();
    const auto after = run (*stage, constant (256, 0.0f), 64, 1, 1, 0.0f, 1.0f);

    for (float x : after)
        ASSERT_EQ (x, 0.0f);

    run (*stage, constant (64, 0.0f), 64, 2, 2, 0.0f, 1.0f);
    ASSERT_TRUE (stage->isNearFading());
    stage->reset();
    EXPECT_FALSE (stage->isNearFading());
    EXPECT_FALSE (stage->isFarFading());
    EXPECT_EQ (stage->getNearIndex(), 1);
    EXPECT_EQ (stage->getFarIndex(), 1);
}

TEST (SpeakerIrConvolver, looksResponsesUpByTrimmedNameIgnoringCase)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (tapResponse ("a", "1", { 1.0f }, 0, 48000.0));
    list.push_back (tapResponse ("b", "  2f\t", { 1.0f }, 0, 48000.0));
    list.push_back (tapResponse ("c", "2F", { 1.0f }, 0, 48000.0));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);

    EXPECT_EQ (stage->indexOfImpulseResponse ("1"), 1);
    EXPECT_EQ (stage->indexOfImpulseResponse ("2f"), 2);
    EXPECT_EQ (stage->indexOfImpulseResponse ("2F"), 2);
    EXPECT_EQ (stage->indexOfImpulseResponse ("1f"), -1);
    EXPECT_EQ (stage->indexOfImpulseResponse ("identity (NO speaker colour)"), 0);
}

TEST (SpeakerIrConvolver, adoptionKeepsTheOldListWhenTheOfferIsInvalid)
{
    lyr::SpeakerImpulseResponseList good;
    good.push_back (tapResponse ("a", "1", { 1.0f }, 0, 48000.0));
    auto stage = stageWith (std::move (good));

    lyr::SpeakerImpulseResponseList bad;
    bad.push_back (tapResponse ("b", "2", { 1.0f }, 0, 48000.0));
    bad.push_back (lyr::SpeakerImpulseResponse::makeIdentity (48000.0));
    EXPECT_EQ (lyr::adoptImpulseResponses (*stage, std::move (bad)), "The reserved identity response may only appear first");
    EXPECT_TRUE (bad.empty());
    ASSERT_EQ (stage->getImpulseResponses().size(), 1u);
    EXPECT_EQ (stage->getImpulseResponses()[0].id, "a");

    lyr::SpeakerImpulseResponseList replacement;
    replacement.push_back (tapResponse ("c", "3", { 1.0f }, 0, 48000.0));
    replacement.push_back (tapResponse ("d", "4", { 1.0f }, 0, 48000.0));
    EXPECT_EQ (lyr::adoptImpulseResponses (*stage, std::move (replacement)), juce::String());
    ASSERT_EQ (stage->getImpulseResponses().size(), 2u);
    EXPECT_EQ (stage->getImpulseResponses()[1].id, "d");
}

TEST (SpeakerIrConvolver, unpreparedOrBrokenInputsLeaveTheSignalAlone)
{
    auto stage = lyr::SpeakerIrConvolver::create();
    EXPECT_EQ (stage->getNumEngines(), 0);
    EXPECT_EQ (stage->getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer (2, 32);
    fillNoise (buffer, 2);
    const auto before = buffer;
    stage->process (buffer, 0, 0, 0.5f, 1.0f);

    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (buffer.getSample (0, i), before.getSample (0, i));

    // A broken host rate runs the stage at the nearest usable rate; identity stays exact.
    for (double rate : { 0.0, -1.0, std::nan (""), 1.0e9 })
    {
        stage->prepare (rate, 0, 7);
        fillNoise (buffer, 4);
        const auto input = buffer;
        stage->process (buffer, 0, 0, std::nanf (""), std::nanf (""));

        for (int i = 0; i < 32; ++i)
            ASSERT_NEAR (buffer.getSample (1, i), input.getSample (1, i), 1e-5f) << rate;
    }
}

namespace
{
// A stretch of stage input: noise (a note) or exact silence, with the settings it plays at.
struct Stretch
{
    int length;
    bool sounding;
    int nearIndex = 1, farIndex = 2;
    float distance = 0.4f, wet = 0.8f;
};

struct SleepComparison
{
    float largestDifference = 0.0f;
    bool sleptAtAll = false;
    bool sleptDuringAFade = false;
};

// Runs the same stretches through a stage that sleeps in silence and one that never
// does, in host blocks taken in turn from blockSizes, and compares both channels.
SleepComparison compareWithNeverSleeping (const std::vector<Stretch>& stretches, const std::vector<int>& blockSizes,
                                          int preparedBlock)
{
    const auto makeStage = [preparedBlock] {
        lyr::SpeakerImpulseResponseList list;
        list.push_back (decayingNoise ("long", 9000, 48000.0, 1));
        list.push_back (decayingNoise ("short", 700, 48000.0, 2));
        auto stage = stageWith (std::move (list));
        stage->prepare (48000.0, preparedBlock, 2);
        return stage;
    };

    auto sleeping = makeStage();
    auto reference = makeStage();
    reference->setSleepsInSilence (false);

    const juce::ScopedNoDenormals noDenormals;
    SleepComparison result;
    juce::Random random (7);
    size_t turn = 0;

    for (const auto& stretch : stretches)
    {
        for (int done = 0; done < stretch.length;)
        {
            const int n = std::min (blockSizes[turn++ % blockSizes.size()], stretch.length - done);
            juce::AudioBuffer<float> a (2, n), b (2, n);

            if (stretch.sounding)
                fillNoise (a, random.nextInt());
            else
                a.clear();

            b.makeCopyOf (a, true);
            sleeping->process (a, stretch.nearIndex, stretch.farIndex, stretch.distance, stretch.wet);
            reference->process (b, stretch.nearIndex, stretch.farIndex, stretch.distance, stretch.wet);
            result.sleptAtAll = result.sleptAtAll || sleeping->isAsleep();
            result.sleptDuringAFade = result.sleptDuringAFade
                || (sleeping->isAsleep() && (sleeping->isNearFading() || sleeping->isFarFading()));

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    result.largestDifference = std::max (result.largestDifference,
                                                         std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

            done += n;
        }
    }

    EXPECT_FALSE (reference->isAsleep());
    return result;
}
} // namespace

TEST (SpeakerIrConvolver, sleepingThroughSilenceSoundsExactlyLikeRunningThroughIt)
{
    const std::vector<Stretch> noteSilenceNote { { 6000, true }, { 90000, false }, { 8000, true }, { 80011, false }, { 3000, true } };
    // Switches while asleep start fades on silence, which must run to their end.
    const std::vector<Stretch> switchesInSilence { { 5000, true },
                                                   { 60000, false },
                                                   { 3000, false, 2, 1, 0.4f, 0.8f },
                                                   { 40000, false, 2, 1, 0.9f, 0.3f },
                                                   { 5000, true, 0, 1, 0.9f, 0.3f } };
    // A wet and distance ramp and a fade that begin with the note's last block.
    const std::vector<Stretch> changesAtTheEnd { { 4000, true }, { 64, true, 2, 2, 0.0f, 0.5f }, { 70000, false, 2, 2, 0.0f, 0.5f }, { 4000, true, 2, 2, 0.0f, 0.5f } };

    const struct
    {
        const char* name;
        const std::vector<Stretch>& stretches;
        std::vector<int> blockSizes;
        int preparedBlock;
    } cases[] {
        { "note, silence, note at the prepared size", noteSilenceNote, { 512 }, 512 },
        { "note, silence, note in uneven host blocks", noteSilenceNote, { 480, 17, 512, 333, 1 }, 512 },
        { "small blocks", noteSilenceNote, { 64, 48, 64, 7 }, 64 },
        { "long host blocks cut into chunks", noteSilenceNote, { 5000, 4096, 123 }, 4096 },
        { "switches while asleep", switchesInSilence, { 256, 100 }, 256 },
        { "ramps and fades starting as the note ends", changesAtTheEnd, { 64 }, 64 },
    };

    for (const auto& c : cases)
    {
        const auto result = compareWithNeverSleeping (c.stretches, c.blockSizes, c.preparedBlock);
        EXPECT_TRUE (result.sleptAtAll) << c.name;
        EXPECT_FALSE (result.sleptDuringAFade) << c.name;
        // Skipped engines are brought to the block position they would have reached, so
        // the outputs are the same to the bit, not just within rounding.
        EXPECT_EQ (result.largestDifference, 0.0f) << c.name;
    }
}

TEST (SpeakerIrConvolver, anyNonZeroSampleWakesTheStageAndRestartsTheSilenceCount)
{
    const struct
    {
        int channel;
        int position;
        float value;
    } cases[] { { 0, 0, 1.0f },
                { 1, 63, -1.0e-20f },
                { 0, 31, std::numeric_limits<float>::denorm_min() },
                // A NaN sounds through the engines as NaN for as long as the response
                // holds it; the stage must give what they give rather than fall silent,
                // and sleep only once they give exact zeros again. (On JUCE's radix FFT
                // the engines once held a NaN for good: its inverse transform read the
                // imaginary part of the Nyquist bin, which the previous inverse had left
                // there and which a NaN had made NaN.)
                { 1, 5, std::numeric_limits<float>::quiet_NaN() } };

    for (const auto& c : cases)
    {
        lyr::SpeakerImpulseResponseList list;
        list.push_back (decayingNoise ("a", 2000, 48000.0, 3));
        auto stage = stageWith (std::move (list));
        stage->prepare (48000.0, 64, 2);
        stage->resetTo (1, 1, 0.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, 64);

        // A stage just reset holds nothing, so it sleeps from its first silent block.
        buffer.clear();
        stage->process (buffer, 1, 1, 0.0f, 1.0f);
        ASSERT_TRUE (stage->isAsleep());

        buffer.clear();
        buffer.setSample (c.channel, c.position, c.value);
        stage->process (buffer, 1, 1, 0.0f, 1.0f);
        EXPECT_FALSE (stage->isAsleep()) << "channel " << c.channel << " position " << c.position;

        // Silence shorter than the response plus its partitions keeps the engines running.
        int silentBlocks = 0, lastBlockWithNaN = -1;

        for (; silentBlocks < 10000 && ! stage->isAsleep(); ++silentBlocks)
        {
            buffer.clear();
            stage->process (buffer, 1, 1, 0.0f, 1.0f);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 64; ++i)
                    if (std::isnan (buffer.getSample (channel, i)))
                        lastBlockWithNaN = silentBlocks;
        }

        EXPECT_GT (silentBlocks * 64, 2000) << "channel " << c.channel << " position " << c.position;
        EXPECT_TRUE (stage->isAsleep()) << "channel " << c.channel << " position " << c.position;

        if (std::isnan (c.value))
        {
            // NaN came out for the response's length, and the stage slept only after
            // the engines had given exact zeros for the whole silence count.
            EXPECT_GT (lastBlockWithNaN * 64, 2000 - 64);
            EXPECT_LT (lastBlockWithNaN, silentBlocks - 1);
        }
        else
        {
            EXPECT_EQ (lastBlockWithNaN, -1);
        }
    }
}

TEST (SpeakerIrConvolver, fadeStartedInSilenceRunsToItsEndBeforeSleeping)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (decayingNoise ("a", 1000, 48000.0, 4));
    list.push_back (decayingNoise ("b", 1000, 48000.0, 5));
    auto stage = stageWith (std::move (list));
    stage->prepare (48000.0, 64, 2);
    stage->resetTo (1, 1, 0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (2, 64);

    buffer.clear();
    stage->process (buffer, 1, 1, 0.0f, 1.0f);
    ASSERT_TRUE (stage->isAsleep());

    int fadingBlocks = 0;

    for (int block = 0; block < 100; ++block)
    {
        buffer.clear();
        stage->process (buffer, 2, 1, 0.0f, 1.0f);

        if (stage->isNearFading())
        {
            ++fadingBlocks;
            EXPECT_FALSE (stage->isAsleep()) << "block " << block;
        }
    }

    // 960 samples of fade in blocks of 64.
    EXPECT_EQ (fadingBlocks, 14);
    EXPECT_EQ (stage->getNearIndex(), 2);
    EXPECT_TRUE (stage->isAsleep());
}

TEST (SpeakerIrConvolver, longTailAtASmallBlockSleepsAndWakesExactly)
{
    // Two seconds at 64-sample blocks: the tail's blocks span hundreds of chunks, and
    // waking must still need no catch-up to sound as a stage that never slept.
    const auto makeStage = [] {
        lyr::SpeakerImpulseResponseList list;
        list.push_back (decayingNoise ("long", 96000, 48000.0, 6));
        auto stage = stageWith (std::move (list));
        stage->prepare (48000.0, 64, 2);
        stage->resetTo (1, 1, 0.0f, 1.0f);
        return stage;
    };

    auto sleeping = makeStage();
    auto reference = makeStage();
    reference->setSleepsInSilence (false);
    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> a (2, 64), b (2, 64);
    bool slept = false;
    float largestDifference = 0.0f;
    float largestOutput = 0.0f;

    // A note, silence past the response, and a note whose first block lands inside a tail block.
    for (int block = 0; block < 200 + 2000 + 37 + 200; ++block)
    {
        const bool sounding = block < 200 || block >= 2237;

        if (sounding)
            fillNoise (a, block);
        else
            a.clear();

        b.makeCopyOf (a, true);
        sleeping->process (a, 1, 1, 0.0f, 1.0f);
        reference->process (b, 1, 1, 0.0f, 1.0f);
        slept = slept || sleeping->isAsleep();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 64; ++i)
            {
                largestDifference = std::max (largestDifference, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
                largestOutput = std::max (largestOutput, std::abs (b.getSample (channel, i)));
            }
    }

    EXPECT_TRUE (slept);
    EXPECT_GT (largestOutput, 0.1f);
    EXPECT_EQ (largestDifference, 0.0f);
}

// Whatever FFT the engines run on, a response of unit energy convolved with a half-scale
// input stays within half a millionth of the exact sum, so two FFT back ends that both
// pass stay within a millionth of each other.
TEST (SpeakerIrConvolver, staysWithinHalfAMillionthOfTheExactSum)
{
    const struct
    {
        int frames;
        int prepared;
        int hostBlock;
    } cases[] { { 24000, 64, 64 }, { 24000, 512, 512 }, { 6000, 128, 100 } };

    constexpr double rate = 48000.0;
    constexpr int length = 24576;
    const juce::ScopedNoDenormals noDenormals;

    for (const auto& c : cases)
    {
        auto response = decayingNoise ("room", c.frames, rate, c.frames);
        double energy = 0.0;

        for (int i = 0; i < c.frames; ++i)
            energy += (double) response.samples.getSample (0, i) * response.samples.getSample (0, i);

        response.samples.applyGain ((float) (1.0 / std::sqrt (energy)));
        juce::Random random (13);
        std::vector<float> input (length);

        for (auto& x : input)
            x = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;

        std::vector<double> exact (length, 0.0);
        const float* h = response.samples.getReadPointer (0);

        for (int n = 0; n < length; ++n)
            for (int k = 0; k <= n && k < c.frames; ++k)
                exact[(size_t) n] += (double) h[k] * input[(size_t) (n - k)];

        lyr::SpeakerImpulseResponseList list;
        list.push_back (response);
        auto stage = stageWith (std::move (list));
        stage->prepare (rate, c.prepared, 2);
        stage->resetTo (1, 1, 0.0f, 1.0f);
        const auto output = run (*stage, input, c.hostBlock, 1, 1, 0.0f, 1.0f);
        double worst = 0.0, peak = 0.0;

        for (size_t n = 0; n < (size_t) length; ++n)
        {
            worst = std::max (worst, std::abs ((double) output[n] - exact[n]));
            peak = std::max (peak, std::abs (exact[n]));
        }

        EXPECT_GT (peak, 0.5) << c.frames << " frames at " << c.prepared;
        EXPECT_LT (worst, 5.0e-7) << c.frames << " frames at " << c.prepared;
    }
}

// Two 2-second responses, near and far, at small blocks: the partitions after the head
// spread their work over the block after the one they complete, so no block does a
// stage's products at once, and their transforms fall at points of the block that differ
// from partition to partition and from stage to stage. Counted, not timed: before, the
// block that completed a tail block did the transforms and products of all four tail
// partitions (16 transforms where an ordinary block did 8, and some 180 products at
// block 32); now the busiest block does one transform more than the heads' eight (two
// at 512, where a block spans points of two stages) and stays close to the average.
TEST (SpeakerIrConvolver, noBlockFormsATailTransformsProductsAtOnce)
{
    const struct
    {
        int block;
        size_t mostTransforms;
    } cases[] { { 32, 9 }, { 64, 9 }, { 128, 9 }, { 512, 10 } };

    for (const auto& c : cases)
    {
        lyr::SpeakerImpulseResponseList list;
        list.push_back (decayingNoise ("a", 96000, 48000.0, 21));
        list.push_back (decayingNoise ("b", 96000, 48000.0, 22));
        auto stage = stageWith (std::move (list));
        stage->prepare (48000.0, c.block, 2);
        stage->resetTo (1, 2, 0.5f, 1.0f);
        const juce::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> buffer (2, c.block);

        const int blocks = 2 * 96000 / c.block;
        size_t most = 0, total = 0, mostTransforms = 0, fewestTransforms = 1u << 30;

        for (int b = 0; b < blocks; ++b)
        {
            fillNoise (buffer, b);
            const auto before = stage->getWork();
            stage->process (buffer, 1, 2, 0.5f, 1.0f);
            const auto after = stage->getWork();
            const size_t products = after.segmentProducts - before.segmentProducts;
            const size_t transforms = after.transforms - before.transforms;
            most = std::max (most, products);
            total += products;
            mostTransforms = std::max (mostTransforms, transforms);
            fewestTransforms = std::min (fewestTransforms, transforms);
        }

        const double average = (double) total / blocks;
        EXPECT_GT (average, 8.0) << "block " << c.block;
        EXPECT_LE ((double) most, 1.5 * average) << "block " << c.block;
        // Four heads (two engines, two channels) transform forth and back every block.
        EXPECT_GE (fewestTransforms, 8u) << "block " << c.block;
        EXPECT_EQ (mostTransforms, c.mostTransforms) << "block " << c.block;
    }
}
