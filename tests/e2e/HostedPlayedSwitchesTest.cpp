// The switches a player hears inside a note, through the built bundle: a jump of the
// filter cutoff while notes hold, a key struck again while it still sounds, and how
// fast the highest keys start. One table row per factory program.
//
// A click is judged by its high-pass residual (the largest second difference, which
// rises 12 dB per octave) around the switch, against the same span of the renders
// that hold either side of the switch throughout: a switch that the player only hears
// as the new sound scores at most what the louder of those two scores.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedFactoryProgram.h"
#include "e2e/HostedSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

namespace
{
using namespace lyr::e2e;

constexpr double clickScoreCeilingDb = 3.0;
constexpr int clickWindow = (int) (0.02 * sampleRate);

float largestCurvature (const juce::AudioBuffer<float>& audio, int from, int to)
{
    float largest = 0.0f;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* x = audio.getReadPointer (ch);

        for (int i = juce::jmax (from, 2); i < juce::jmin (to, audio.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (x[i] - 2.0f * x[i - 1] + x[i - 2]));
    }

    return largest;
}

// How far the switch's residual rises above the louder of the two steady renders', in dB.
double clickScoreDb (const juce::AudioBuffer<float>& switched, const juce::AudioBuffer<float>& before,
                     const juce::AudioBuffer<float>& after, int at)
{
    const float steady = juce::jmax (largestCurvature (before, at - clickWindow, at + clickWindow),
                                     largestCurvature (after, at - clickWindow, at + clickWindow));
    return 20.0 * std::log10 (largestCurvature (switched, at - 4, at + clickWindow) / juce::jmax (1.0e-9f, steady));
}

struct PlayedSwitches : lyr::test::HostedFactoryProgram
{
    void SetUp() override
    {
        HostedFactoryProgram::SetUp();

        if (! HasFatalFailure())
            instance->setNonRealtime (true);
    }

    void report (const juce::String& what) const { std::cout << "[played switches] " << name() << ": " << what << "\n"; }

    // Sets the cutoff and waits until the plug-in holds it.
    void setCutoff (float hz)
    {
        setPlainValue (*instance, "filterCutoffHz", hz);
        ASSERT_TRUE (waitUntil ([this, hz] { return std::abs (plainValue (*instance, "filterCutoffHz") - hz) < 0.5f; }));
    }

    // A held chord from a clean start at the first cutoff; the second takes over at the
    // block boundary `at` (the host's edit lands on the block after it).
    juce::AudioBuffer<float> holdChordThroughCutoffs (float firstHz, float secondHz, int at)
    {
        setCutoff (firstHz);
        lyr::host::prepareStereo (*instance, sampleRate, blockSize);

        juce::AudioBuffer<float> audio (2, at + 8 * blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (int key : { 48, 60, 64, 67 })
            midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            if (start == at && secondHz != firstHz)
                setCutoff (secondHz);

            block.clear();
            instance->processBlock (block, midi);
            midi.clear();

            for (int ch = 0; ch < 2; ++ch)
                audio.copyFrom (ch, start, block, ch, 0, blockSize);
        }

        instance->releaseResources();
        return audio;
    }
};

} // namespace

TEST_P (PlayedSwitches, aCutoffJumpMidNoteDoesNotClick)
{
    const float programHz = factoryPrograms[program()].filterCutoffHz;
    const int at = 24 * blockSize; // 256 ms into the chord

    // Down and up between the program's cutoff and a dark one, and an octave down.
    const std::pair<float, float> jumps[] = { { programHz, 400.0f }, { 400.0f, programHz }, { programHz, programHz * 0.5f } };

    for (const auto& [fromHz, toHz] : jumps)
    {
        SCOPED_TRACE (juce::String (fromHz) + " Hz to " + juce::String (toHz) + " Hz");
        const auto switched = holdChordThroughCutoffs (fromHz, toHz, at);
        const auto before = holdChordThroughCutoffs (fromHz, fromHz, at);
        const auto after = holdChordThroughCutoffs (toHz, toHz, at);

        const double score = clickScoreDb (switched, before, after, at);
        report ("cutoff " + juce::String (fromHz, 0) + " -> " + juce::String (toHz, 0) + " Hz click score "
                + juce::String (score, 2) + " dB");
        EXPECT_LE (score, clickScoreCeilingDb);
    }
}

TEST_P (PlayedSwitches, aKeyStruckAgainWhileItSoundsDoesNotClick)
{
    // Struck, let go (ringing out, or held by the pedal) and struck again 50 ms later;
    // or struck again while still held, as two sources of MIDI can.
    enum class Between
    {
        letGo,
        pedal,
        held
    };

    for (const auto between : { Between::letGo, Between::pedal, Between::held })
        for (const int key : { 48, 60, 72 })
        {
            const bool pedal = between == Between::pedal;
            const juce::String how = between == Between::letGo ? "let go" : (pedal ? "pedal" : "held");
            SCOPED_TRACE (how + ", key " + juce::String (key));
            const double again = 0.3;

            const auto strike = [&] (bool first, bool second) {
                juce::MidiMessageSequence midi;
                if (pedal)
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0.0);
                if (first)
                {
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0.0);
                    if (between != Between::held)
                        midi.addEvent (juce::MidiMessage::noteOff (1, key), again - 0.05);
                }
                if (second)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), again);

                midi.updateMatchedPairs();
                lyr::host::prepareStereo (*instance, sampleRate, blockSize);
                auto result = lyr::host::render (*instance, midi, sampleRate, blockSize, again + 0.1);
                instance->releaseResources();
                return std::move (result.audio);
            };

            const int at = (int) std::lround (again * sampleRate);
            const double score = clickScoreDb (strike (true, true), strike (true, false), strike (false, true), at);
            report (how + ", key " + juce::String (key) + " struck again: click score "
                    + juce::String (score, 2) + " dB");
            EXPECT_LE (score, clickScoreCeilingDb);
        }
}

TEST_P (PlayedSwitches, theHighestKeysTakeAMillisecondToReachTheirEarlyPeak)
{
    // From the note-on to -6 dB of the peak of its first 20 ms, at both ends of the
    // velocity range.
    for (const int key : { 96, 108 })
        for (const int velocity : { 40, 127 })
        {
            SCOPED_TRACE ("key " + std::to_string (key) + ", velocity " + std::to_string (velocity));
            const auto audio = playNotes (*instance, { key }, velocity, 0.05, 0.05);
            const int early = (int) (0.02 * sampleRate);
            const float peak = audio.getMagnitude (0, early);
            ASSERT_GT (peak, 1.0e-4f) << "the key is silent";

            int reached = 0;
            while (reached < early && juce::jmax (std::abs (audio.getSample (0, reached)), std::abs (audio.getSample (1, reached))) < 0.5f * peak)
                ++reached;

            const double ms = 1000.0 * reached / sampleRate;
            report ("key " + juce::String (key) + " velocity " + juce::String (velocity) + " reaches -6 dB of its early peak in "
                    + juce::String (ms, 2) + " ms");
            EXPECT_GE (ms, 1.0);
        }
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, PlayedSwitches, ::testing::Range (0, factoryProgramCount),
                          [] (const ::testing::TestParamInfo<int>& program) { return programTestName (program.param); });
