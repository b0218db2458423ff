// A program switch while notes ring, in process, offline so that the switch lands on
// a known block: the old chain fades to exact silence, the new program's stages start
// there, and the new program plays on.

#include "engine/SwitchFade.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

struct SwitchCase
{
    int from;
    int to;
    int blockSize;
};

struct Renderer
{
    VeloranOpalKeysAudioProcessor& processor;
    int blockSize;
    juce::AudioBuffer<float> audio { 2, 0 };

    void play (int blocks, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> block (2, blockSize);
        const int start = audio.getNumSamples();
        audio.setSize (2, start + blocks * blockSize, true, true);

        for (int b = 0; b < blocks; ++b)
        {
            processor.processBlock (block, midi);
            midi.clear();

            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, start + b * blockSize, block, ch, 0, blockSize);
        }
    }

    int position() const { return audio.getNumSamples(); }
};

juce::MidiBuffer notesOn (std::initializer_list<int> keys)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    for (int key : keys)
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

    return midi;
}

float largestStep (const juce::AudioBuffer<float>& audio, int from, int to)
{
    float largest = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = juce::jmax (from, 1); i < to; ++i)
            largest = juce::jmax (largest, std::abs (audio.getSample (ch, i) - audio.getSample (ch, i - 1)));

    return largest;
}

class ProcessorProgramSwitch : public ::testing::TestWithParam<SwitchCase>
{
};
} // namespace

TEST_P (ProcessorProgramSwitch, goesThroughExactSilenceWithoutAStepAndThePlayerHearsTheNewProgram)
{
    const auto c = GetParam();
    VeloranOpalKeysAudioProcessor processor;
    processor.setNonRealtime (true);
    processor.setCurrentProgram (c.from);
    processor.prepareToPlay (rate, c.blockSize);

    const int ramp = (int) std::floor (rate * lyr::SwitchFade::rampSeconds);
    const int blocksOf100ms = (int) std::ceil (0.1 * rate / c.blockSize);
    Renderer r { processor, c.blockSize };
    r.play (5 * blocksOf100ms, notesOn ({ 48, 60, 64, 67 }));

    // A note played with the request belongs to the new program and must not be cut.
    const int request = r.position();
    processor.setCurrentProgram (c.to);
    r.play (1, notesOn ({ 72 }));
    r.play (4 * blocksOf100ms);
    ASSERT_EQ (processor.getCurrentProgram(), c.to);

    // The fade reaches exact zero at the end of its ramp, and the output stays there up
    // to the block where the new program's stages start.
    const int silentFrom = request + ramp - 1;
    const int adoptedAt = (silentFrom / c.blockSize + 1) * c.blockSize;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = silentFrom; i < adoptedAt; ++i)
            ASSERT_EQ (r.audio.getSample (ch, i), 0.0f) << "channel " << ch << ", " << i - request << " after the request";

    // No step across the fades is larger than the old program's own steps before the
    // request or the new program's once it plays.
    const int settled = adoptedAt + ramp;
    const float ownSteps = juce::jmax (largestStep (r.audio, request - 4800, request),
                                       largestStep (r.audio, settled, settled + 4800));
    // (Within 1 %: the new program's cutoff glides in over a few milliseconds while its
    // fade opens, which moves the largest step by a few tenths of a percent either way.)
    EXPECT_LE (largestStep (r.audio, request, settled), ownSteps * 1.01f);
    EXPECT_GT (largestStep (r.audio, request - 4800, request), 0.0f);

    // The new program sounds after the fade, at a level of its own.
    EXPECT_GT (r.audio.getRMSLevel (0, settled, 4800), 1.0e-3f);
    EXPECT_GT (r.audio.getRMSLevel (1, settled, 4800), 1.0e-3f);

    processor.releaseResources();
}

// Program pairs that keep the bank (the chord rings on into the new tone) and that
// change it, with blocks shorter than the ramp, about its length and much longer.
INSTANTIATE_TEST_SUITE_P (Pairs, ProcessorProgramSwitch,
                          ::testing::Values (SwitchCase { 1, 2, 256 }, SwitchCase { 0, 1, 64 },
                                             SwitchCase { 2, 3, 1024 }, SwitchCase { 4, 5, 256 },
                                             SwitchCase { 7, 8, 64 }, SwitchCase { 9, 10, 512 }));
