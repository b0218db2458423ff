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

    // The fade reaches exact zero at the end of its ramp, and the new program's stages
    // start right there, inside the block.
    const int silentFrom = request + ramp - 1;
    const int adoptedAt = request + ramp;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = silentFrom; i < adoptedAt; ++i)
            ASSERT_EQ (r.audio.getSample (ch, i), 0.0f) << "channel " << ch << ", " << i - request << " after the request";

    // No step across the fade out and the quiet half of the fade in is larger than the
    // old program's own steps before the request or the new program's once it plays.
    // The new program starts within the fade's length now, so the note struck with the
    // request makes its onset in the fade in's loud half: that half is the new program.
    const int settled = adoptedAt + ramp;
    const int loudHalf = adoptedAt + ramp / 2;
    const float ownSteps = juce::jmax (largestStep (r.audio, request - 4800, request),
                                       largestStep (r.audio, loudHalf, settled + 4800));
    EXPECT_LE (largestStep (r.audio, request, loudHalf), ownSteps);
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

namespace
{
struct ReturnCase
{
    int from;
    int to;
    int blockSize;
    bool offline;
};

class ProcessorProgramReturn : public ::testing::TestWithParam<ReturnCase>
{
};
} // namespace

// Programs of one bank keep the held notes sounding through the switch: they come back
// as soon as the fade has reached silence, whatever the host's block size, instead of
// waiting out the rest of the block in silence.
TEST_P (ProcessorProgramReturn, heldNotesComeBackWithinTenMillisecondsAtAnyBlockSize)
{
    const auto c = GetParam();
    VeloranOpalKeysAudioProcessor processor;
    processor.setNonRealtime (c.offline);
    processor.setCurrentProgram (c.from);
    processor.prepareToPlay (rate, c.blockSize);

    Renderer r { processor, c.blockSize };
    r.play ((int) std::ceil (0.3 * rate / c.blockSize), notesOn ({ 48, 60, 64, 67 }));

    const int request = r.position();
    processor.setCurrentProgram (c.to);
    r.play ((int) std::ceil (0.1 * rate / c.blockSize) + 1);
    ASSERT_EQ (processor.getCurrentProgram(), c.to);

    const auto silentAt = [&r] (int i) { return r.audio.getSample (0, i) == 0.0f && r.audio.getSample (1, i) == 0.0f; };
    int silence = request;

    while (silence < r.position() && ! silentAt (silence))
        ++silence;

    ASSERT_LT (silence, r.position()) << "the switch never reached exact silence";

    int back = silence;

    while (back < r.position() && silentAt (back))
        ++back;

    const double gapMs = 1000.0 * (back - request) / rate;
    EXPECT_LE (gapMs, 10.0) << "silent from " << 1000.0 * (silence - request) / rate << " ms";

    const int tenMs = (int) (0.01 * rate);
    EXPECT_GT (r.audio.getRMSLevel (0, request + tenMs, tenMs / 2), 1.0e-3f);
    EXPECT_GT (r.audio.getRMSLevel (1, request + tenMs, tenMs / 2), 1.0e-3f);

    processor.releaseResources();
}

// Programs 3 and 5 play one bank; blocks far shorter than the fade, about a common
// host's and longer than any host's usual, rendered live and offline.
INSTANTIATE_TEST_SUITE_P (BlockSizes, ProcessorProgramReturn,
                          ::testing::Values (ReturnCase { 3, 5, 32, false }, ReturnCase { 3, 5, 512, false },
                                             ReturnCase { 3, 5, 4096, false }, ReturnCase { 5, 3, 4096, true },
                                             ReturnCase { 5, 3, 512, true }, ReturnCase { 3, 5, 1000, true }),
                          [] (const ::testing::TestParamInfo<ReturnCase>& testCase) {
                              const auto& c = testCase.param;
                              return "program" + std::to_string (c.from) + "To" + std::to_string (c.to) + "Block"
                                  + std::to_string (c.blockSize) + (c.offline ? "Offline" : "Live");
                          });
