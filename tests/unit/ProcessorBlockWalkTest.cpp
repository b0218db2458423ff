// processBlock walks a block the way the instrument engine does for the tools and the
// benchmarks: the same per-block work (the stretched tables' fitting allowance
// included) and, for the same notes, tone and bank, the same output to the bit.

#include "engine/InstrumentEngine.h"
#include "engine/ToneParameterReader.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

using TimedEvents = std::vector<std::pair<int, juce::MidiMessage>>;

// Chords on the pedal, most keys above the sample's root (69), some below, at positions
// that fall inside blocks and on their edges, and a release after the pedal lifts.
TimedEvents densePlaying()
{
    TimedEvents events { { 0, juce::MidiMessage::controllerEvent (1, 64, 127) } };
    const int chords[][4] = { { 57, 69, 76, 81 }, { 60, 72, 79, 88 }, { 64, 74, 83, 93 }, { 62, 71, 86, 98 } };

    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            events.push_back ({ 64 * 37 * c + 13 * k + (c == 2 ? 64 * 3 - 13 * k : 0),
                                juce::MidiMessage::noteOn (1, chords[c][k], (juce::uint8) (70 + 12 * k)) });

    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            events.push_back ({ 64 * 37 * c + 2000 + 7 * k, juce::MidiMessage::noteOff (1, chords[c][k]) });

    events.push_back ({ 9000, juce::MidiMessage::controllerEvent (1, 64, 0) });
    return events;
}

juce::MidiBuffer eventsOfBlock (const TimedEvents& events, int start, int length)
{
    juce::MidiBuffer midi;

    for (const auto& [at, message] : events)
        if (at >= start && at < start + length)
            midi.addEvent (message, at - start);

    return midi;
}

// A table of block sizes: a span loop must give the same wherever the blocks end.
struct ProcessorBlockWalk : ::testing::TestWithParam<int>
{
    void SetUp() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        // The band-limited reader, which above the root reads through the stretched
        // tables; no LFO, so every note reads at a fixed step. Reducer, reverb and
        // saturation stay in the chain; the speaker stage's responses are the program's,
        // so it is left out on both sides.
        set ("sampleInterpolationMode", 2.0f);
        set ("lfoEnabled", 0.0f);
        set ("irEnabled", 0.0f);
        set ("reverbEnabled", 1.0f);
        set ("reverbDryWet", 0.3f);
        set ("polyphony", 32.0f);

        auto sample = lyr::test::withLoop (
            lyr::test::makeSample (lyr::test::sineWave (48000, 440.0 / rate, 0.5f), rate, 69), 4800, 4800 + 1309, 0);
        auto bank = lyr::test::makeBank ({ sample }, { lyr::test::makeRegion (0, 127) });
        ASSERT_NE (bank, nullptr);
        juce::String error;
        ASSERT_TRUE (processor.getBankStore().publishBank (error, std::move (bank))) << error;

        processor.prepareToPlay (rate, blockSize());
    }

    int blockSize() const { return GetParam(); }

    void set (const char* id, float value)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Renders `total` samples in blocks, each through `renderOne (block, midi)`.
    template <typename RenderOne>
    juce::AudioBuffer<float> render (int total, const TimedEvents& events, RenderOne&& renderOne) const
    {
        juce::AudioBuffer<float> out (2, total);
        juce::AudioBuffer<float> block (2, blockSize());

        for (int start = 0; start < total; start += blockSize())
        {
            const int n = std::min (blockSize(), total - start);
            block.setSize (2, n, false, false, true);
            block.clear();
            auto midi = eventsOfBlock (events, start, n);
            renderOne (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, n);
        }

        return out;
    }

    VeloranOpalKeysAudioProcessor processor;
};

TEST_P (ProcessorBlockWalk, notesAboveTheirRootFitStretchedIntervalsThroughProcessBlock)
{
    EXPECT_EQ (processor.getVoiceEngine().getFittedStretchedIntervals(), 0);

    render (6000, densePlaying(), [this] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) {
        processor.processBlock (block, midi);
    });

    // Four keys a chord read above the root, held on the pedal: their tables fill.
    EXPECT_GT (processor.getVoiceEngine().getFittedStretchedIntervals(), 4 * lyr::readkernels::StretchedWeightTable::intervals / 2);
}

TEST_P (ProcessorBlockWalk, processBlockGivesWhatTheEnginesBlockWalkGivesToTheBit)
{
    constexpr int total = 12000;
    const auto events = densePlaying();

    auto* bank = processor.getBankStore().acquireCurrentBank();
    ASSERT_NE (bank, nullptr);

    const auto fromProcessor = render (total, events, [this] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) {
        processor.processBlock (block, midi);
    });
    ASSERT_EQ (processor.getVoiceEngine().getHeldBank(), bank) << "the bank changed while the processor played";

    const auto tone = lyr::readToneParameters (processor.getParameterTree());
    lyr::InstrumentEngine engine;
    engine.prepare (rate, blockSize(), tone);
    engine.getVoices().adoptBank (bank);
    lyr::FixedSpanTone playing (tone, nullptr);

    const auto fromEngine = render (total, events, [&] (juce::AudioBuffer<float>& block, juce::MidiBuffer& midi) {
        engine.renderBlock (block, midi, playing);
    });

    EXPECT_GT (fromEngine.getMagnitude (0, total), 0.01f);
    EXPECT_GT (engine.getVoices().getFittedStretchedIntervals(), 0);
    EXPECT_EQ (engine.getVoices().getFittedStretchedIntervals(), processor.getVoiceEngine().getFittedStretchedIntervals());

    int differing = 0, first = -1;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            if (fromProcessor.getSample (ch, i) != fromEngine.getSample (ch, i))
            {
                ++differing;
                first = first < 0 ? i : std::min (first, i);
            }

    EXPECT_EQ (differing, 0) << "first at sample " << first;
    engine.getVoices().setBank (nullptr);
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, ProcessorBlockWalk, ::testing::Values (64, 100, 512));
} // namespace
