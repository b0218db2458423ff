// What a listener hears around the edges of playing, through the built bundle: a
// program change while notes ring, and the silence after the reverb's tail. One test
// case per factory program, so the cases spread over the test runner's processes.

#include "FactoryPrograms.h"
#include "HostedSession.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lyr::e2e;

namespace
{
// Renders block by block on this thread (the host's UI thread) from the current position.
struct Player
{
    juce::AudioPluginInstance& instance;
    juce::AudioBuffer<float> audio { 2, 0 };
    juce::AudioBuffer<float> block { 2, blockSize };

    void play (double seconds, juce::MidiBuffer midi = {})
    {
        const int blocks = (int) std::ceil (seconds * sampleRate / blockSize);
        const int start = audio.getNumSamples();
        audio.setSize (2, start + blocks * blockSize, true, true);

        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            instance.processBlock (block, midi);
            midi.clear();

            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, start + b * blockSize, block, ch, 0, blockSize);
        }
    }

    int position() const { return audio.getNumSamples(); }
};

juce::MidiBuffer chordOn()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);

    for (int key : { 48, 55, 60, 64, 67, 72 })
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 3);

    return midi;
}

juce::MidiBuffer chordOff()
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);

    for (int key : { 48, 55, 60, 64, 67, 72 })
        midi.addEvent (juce::MidiMessage::noteOff (1, key), 0);

    return midi;
}

std::unique_ptr<juce::AudioPluginInstance> offlineInstanceOn (int program)
{
    auto instance = createInstance();

    if (instance == nullptr)
        return nullptr;

    instance->setCurrentProgram (program);

    if (! waitForSettledProgram (*instance, program))
        return nullptr;

    instance->setNonRealtime (true);
    lyr::host::prepareStereo (*instance, sampleRate, blockSize);
    return instance;
}

// The largest second difference (a high-pass that rises 12 dB per octave) over a span.
float largestCurvature (const juce::AudioBuffer<float>& audio, int from, int to)
{
    float largest = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = audio.getReadPointer (ch);

        for (int i = juce::jmax (from, 2); i < to; ++i)
            largest = juce::jmax (largest, std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
    }

    return largest;
}

class HostedSound : public ::testing::TestWithParam<int>
{
};
} // namespace

// Two offline renders of one chord, the first with a change to the next program
// half-way; the switch sample is where the host called.
struct ChangeRenders
{
    juce::AudioBuffer<float> changed, unchanged;
    int switchAt = 0;
    int activeAfter = -1;
};

ChangeRenders renderChange (int from, int to)
{
    ChangeRenders r;
    auto changed = offlineInstanceOn (from);
    auto unchanged = offlineInstanceOn (from);

    if (changed == nullptr || unchanged == nullptr)
        return r;

    Player a { *changed }, b { *unchanged };
    a.play (0.7, chordOn());
    b.play (0.7, chordOn());

    r.switchAt = a.position();
    changed->setCurrentProgram (to);
    a.play ((double) blockSize / sampleRate);
    r.activeAfter = activeProgramOf (*changed);
    a.play (0.3);
    b.play (0.3 + (double) blockSize / sampleRate);

    changed->releaseResources();
    unchanged->releaseResources();
    r.changed = std::move (a.audio);
    r.unchanged = std::move (b.audio);
    return r;
}

TEST_P (HostedSound, offlineAProgramChangeLandsOnTheBlockAfterTheHostsCall)
{
    // An offline render runs as fast as it can: the new program must start at the audio
    // position of the call, not wherever the wall clock lets the selection finish.
    const int from = GetParam();
    const int to = (from + 1) % factoryProgramCount;
    SCOPED_TRACE (juce::String (factoryPrograms[from].name) + " -> " + factoryPrograms[to].name);

    const auto r = renderChange (from, to);
    ASSERT_GT (r.switchAt, 0);
    EXPECT_EQ (r.activeAfter, to);

    for (int i = 0; i < r.switchAt; ++i)
        ASSERT_EQ (r.changed.getSample (0, i), r.unchanged.getSample (0, i)) << "sample " << i;

    bool differs = false;
    for (int i = r.switchAt; i < r.switchAt + blockSize && ! differs; ++i)
        differs = r.changed.getSample (0, i) != r.unchanged.getSample (0, i);

    EXPECT_TRUE (differs) << "the block after the call still played the old program";
}

// The switch goes through silence: the old chain fades out, the new program's stages
// start reset from an input that fades in, so neither end steps the output.
TEST_P (HostedSound, aProgramChangeWhileNotesRingDoesNotClick)
{
    // Around the change, the changed render's high-pass residual (a second difference)
    // must stay within the size of the unchanged render's own.
    const int from = GetParam();
    const int to = (from + 1) % factoryProgramCount;
    SCOPED_TRACE (juce::String (factoryPrograms[from].name) + " -> " + factoryPrograms[to].name);

    const auto r = renderChange (from, to);
    ASSERT_GT (r.switchAt, 0);

    const int window = (int) (0.02 * sampleRate);
    const float clickScore = largestCurvature (r.changed, r.switchAt - 4, r.switchAt + window)
        / juce::jmax (1.0e-9f, largestCurvature (r.unchanged, r.switchAt - window, r.switchAt + window));
    RecordProperty ("clickScore", juce::String (clickScore, 3).toStdString());
    EXPECT_LT (clickScore, 1.5f);
}

// Saturation switched off while a chord rings: the stage glides into the dry sound, so
// around the switch the high-pass residual stays within 3 dB of the same render
// without the switch.
TEST_P (HostedSound, switchingSaturationOffWhileNotesRingDoesNotClick)
{
    const int program = GetParam();
    SCOPED_TRACE (factoryPrograms[program].name);
    if (! factoryPrograms[program].saturationEnabled)
        GTEST_SKIP() << "the program plays without saturation";

    auto switched = offlineInstanceOn (program);
    auto steady = offlineInstanceOn (program);
    ASSERT_NE (switched, nullptr);
    ASSERT_NE (steady, nullptr);

    Player a { *switched }, b { *steady };
    a.play (0.7, chordOn());
    b.play (0.7, chordOn());

    const int switchAt = a.position();
    setPlainValue (*switched, "saturationEnabled", 0.0f);
    a.play (0.3);
    b.play (0.3);
    EXPECT_LT (plainValue (*switched, "saturationEnabled"), 0.5f);

    switched->releaseResources();
    steady->releaseResources();

    const int window = (int) (0.02 * sampleRate);
    const float clickScore = largestCurvature (a.audio, switchAt - 4, switchAt + window)
        / juce::jmax (1.0e-9f, largestCurvature (b.audio, switchAt - window, switchAt + window));
    RecordProperty ("clickScore", juce::String (clickScore, 3).toStdString());
    EXPECT_LT (clickScore, juce::Decibels::decibelsToGain (3.0f));
}

TEST_P (HostedSound, theOutputIsExactZeroOnceTheTailIsOverWithTheReverbOn)
{
    const int program = GetParam();
    SCOPED_TRACE (factoryPrograms[program].name);

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    instance->setCurrentProgram (program);
    ASSERT_TRUE (waitForSettledProgram (*instance, program));

    setPlainValue (*instance, "reverbEnabled", 1.0f);

    if (plainValue (*instance, "reverbDryWet") < 0.2f)
        setPlainValue (*instance, "reverbDryWet", 0.3f);

    instance->setNonRealtime (true);
    lyr::host::prepareStereo (*instance, sampleRate, blockSize);

    Player player { *instance };
    player.play (0.5, chordOn());
    player.play (0.5, chordOff());

    const double tail = instance->getTailLengthSeconds();
    ASSERT_GT (tail, 10.0);
    const int release = player.position() - 24000 + blockSize;
    player.play (tail + 1.0);

    const int tailEnd = release + (int) std::ceil (tail * sampleRate);
    const int end = tailEnd + (int) sampleRate;
    ASSERT_LE (end, player.position());

    EXPECT_GT (player.audio.getMagnitude (0, release), 0.01f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = tailEnd; i < end; ++i)
            ASSERT_EQ (player.audio.getSample (ch, i), 0.0f) << "channel " << ch << ", " << (i - release) / sampleRate
                                                             << " s after the release";

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, HostedSound, ::testing::Range (0, factoryProgramCount));
