// The processor's block path end to end, in process: a bank held in the store plays
// through the voices and the stages after them.

#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct ProcessorPlaysBank : ::testing::Test
{
    void SetUp() override
    {
        // The tone defaults, not the first factory program's tone.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        // A plain chain: no reducer, no saturation, no filter or LFO, full-scale sustain,
        // unity master gain; the speaker stage plays its exact "identity" response.
        set ("reducerEnabled", 0.0f);
        set ("saturationEnabled", 0.0f);
        set ("filterEnabled", 0.0f);
        set ("lfoEnabled", 0.0f);
        set ("attackMs", 0.1f);
        set ("sustain", 1.0f);
        set ("velocitySensitivity", 0.0f);
        set ("masterGainDb", 0.0f);

        // 440 Hz at 48 kHz: 109.0909 samples a cycle; loop over whole cycles of 12 periods.
        auto sample = lyr::test::withLoop (
            lyr::test::makeSample (lyr::test::sineWave (48000, 440.0 / rate, 0.5f), rate, 69), 4800, 4800 + 1309, 0);
        auto bank = lyr::test::makeBank ({ sample }, { lyr::test::makeRegion (0, 127) });
        ASSERT_NE (bank, nullptr);
        juce::String error;
        ASSERT_TRUE (processor.getBankStore().publishBank (error, std::move (bank))) << error;

        processor.prepareToPlay (rate, blockSize);
    }

    void set (const char* id, float value)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Renders n blocks, with the events placed at absolute sample positions.
    juce::AudioBuffer<float> render (int blocks, std::vector<std::pair<int, juce::MidiMessage>> events)
    {
        juce::AudioBuffer<float> out (2, blocks * blockSize);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;

            for (auto& [pos, message] : events)
                if (pos >= b * blockSize && pos < (b + 1) * blockSize)
                    midi.addEvent (message, pos - b * blockSize);

            processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }

        return out;
    }

    // Rising crossings: where the signal, last seen below -noiseFloor, reaches
    // +noiseFloor. Where the exact signal is zero (the default chain's reducer holds
    // quantised steps, zero among them, for samples at a time) the speaker stage's
    // convolution leaves rounding noise of about 1e-9 whose signs depend on the FFT's
    // rounding; read sign by sign, one such pair on a falling edge counted as a
    // crossing of its own.
    static double frequencyOf (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        constexpr float noiseFloor = 1.0e-6f; // -120 dBFS
        int crossings = 0, first = -1, last = -1;
        bool wasBelow = false;
        const float* x = audio.getReadPointer (0);

        for (int i = start; i < start + length; ++i)
        {
            if (x[i] < -noiseFloor)
                wasBelow = true;
            else if (x[i] >= noiseFloor && wasBelow)
            {
                wasBelow = false;

                if (first < 0)
                    first = i;
                last = i;
                ++crossings;
            }
        }

        return crossings > 1 ? rate * (crossings - 1) / (double) (last - first) : 0.0;
    }

    VeloranOpalKeysAudioProcessor processor;
};
} // namespace

TEST_F (ProcessorPlaysBank, aNoteSoundsFromItsSamplePositionAtItsPitch)
{
    const auto audio = render (40, { { 300, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) }, { 6000, juce::MidiMessage::noteOn (1, 81, (juce::uint8) 100) } });

    // Before the note only the convolution's rounding noise (far below -120 dB) may show.
    EXPECT_LT (audio.getMagnitude (0, 0, 300), 1.0e-6f);
    EXPECT_GT (audio.getMagnitude (0, 300, 8), 0.0f);
    EXPECT_NEAR (frequencyOf (audio, 1000, 4800), 440.0, 0.5);
    EXPECT_GT (audio.getRMSLevel (0, 1000, 4800), 0.2f);
    EXPECT_LT (audio.getMagnitude (1, 0, 300), 1.0e-6f);
    EXPECT_GT (audio.getRMSLevel (1, 1000, 4800), 0.2f);

    // The note display saw both note-ons.
    EXPECT_TRUE (processor.getNoteActivity().isNoteDown (69));
    EXPECT_TRUE (processor.getNoteActivity().isNoteDown (81));
}

TEST_F (ProcessorPlaysBank, masterGainAtTheBottomSilencesAfterItsRamp)
{
    set ("masterGainDb", -36.0f);
    const auto quiet = render (20, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) } });
    const float level = quiet.getRMSLevel (0, 2000, 2000);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (level), juce::Decibels::gainToDecibels (0.5f / std::sqrt (2.0f)) - 36.0f,
                 0.5f);
}

TEST_F (ProcessorPlaysBank, defaultChainPlaysAndReleasedNotesDieAway)
{
    // Back to the parameters' defaults: reducer, speaker stage and saturation all on.
    for (auto* p : processor.getParameters())
        p->setValueNotifyingHost (p->getDefaultValue());

    processor.prepareToPlay (rate, blockSize);
    const auto audio = render (260, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) }, { 9600, juce::MidiMessage::noteOff (1, 69) } });

    EXPECT_NEAR (frequencyOf (audio, 2000, 4800), 440.0, 1.0);
    EXPECT_GT (audio.getRMSLevel (0, 2000, 4800), 0.02f);
    // Release 250 ms: one second later nothing is left.
    EXPECT_LT (audio.getMagnitude (0, 9600 + 48000, 4000), 1.0e-4f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
}

TEST_F (ProcessorPlaysBank, releaseDropsTheBankAndSilencesTheVoices)
{
    render (4, { { 0, juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100) } });
    processor.releaseResources();
    processor.prepareToPlay (rate, blockSize);

    const auto audio = render (4, {});
    EXPECT_EQ (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
    EXPECT_FALSE (processor.getNoteActivity().isNoteDown (69));
}
