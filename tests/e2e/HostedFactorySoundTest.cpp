// What a player hears of each factory program through the hosted plug-in: headroom on
// the hardest playings, one common loudness, a sound from every key at every velocity,
// a velocity response without steps of level or colour over the range the program was
// designed for, and no offset from zero. One table row per program.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedFactoryProgram.h"
#include "e2e/HostedSession.h"
#include "support/FactoryReferencePlaying.h"
#include "support/FactoryVelocityDesigns.h"
#include "support/TruePeak.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace lyr::e2e;
namespace reference = lyr::reference;

// An offset the content brings rises and falls with the program's gain, so it is held
// below the common loudness rather than below full scale.
constexpr double dcCeilingDbfs = reference::phraseLoudnessLufs - 62.0;

struct FactorySound : lyr::test::HostedFactoryProgram
{
    // From a clean start (prepared afresh, so no tail of an earlier render remains).
    juce::AudioBuffer<float> play (const juce::MidiMessageSequence& midi, double seconds)
    {
        lyr::host::prepareStereo (*instance, sampleRate, blockSize);
        auto result = lyr::host::render (*instance, midi, sampleRate, blockSize, seconds);
        instance->releaseResources();
        return std::move (result.audio);
    }

    void report (const juce::String& what) const { std::cout << "[factory sound] " << name() << ": " << what << "\n"; }
};

} // namespace

TEST_P (FactorySound, hardestPlayingsKeepTheirTruePeakAtOrBelowTheCeiling)
{
    for (const auto& playing : reference::headroomPlayings)
    {
        SCOPED_TRACE (playing.name);
        const auto audio = play (playing.midi(), playing.seconds);
        const double peak = lyr::loudness::truePeakDbtp (audio);
        report (juce::String (playing.name) + " true peak " + juce::String (peak, 2) + " dBTP");
        EXPECT_LE (peak, reference::truePeakCeilingDbtp);
        EXPECT_GT (peak, reference::truePeakCeilingDbtp - 12.0) << "the playing barely sounds";
    }
}

TEST_P (FactorySound, referencePhraseIsAsLoudAsEveryOtherProgram)
{
    const auto audio = play (reference::phrase(), reference::phraseSeconds);
    const double lufs = lyr::loudness::integratedLoudness (audio, sampleRate);
    report ("phrase " + juce::String (lufs, 2) + " LUFS");
    EXPECT_NEAR (lufs, reference::phraseLoudnessLufs, reference::phraseLoudnessTolerance);
}

TEST_P (FactorySound, velocityResponseHasNoStepAndSpansItsDesignedRange)
{
    const auto* design = reference::velocityDesignOf (name());
    ASSERT_NE (design, nullptr);

    for (int key : reference::sweepKeys)
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        std::vector<double> levels, centroids;
        for (int velocity = 1; velocity <= 127; ++velocity)
        {
            const auto audio = playNotes (*instance, { key }, velocity, reference::sweepNoteSeconds, reference::sweepNoteSeconds);
            levels.push_back (reference::sweepNoteLevel (audio, sampleRate));
            centroids.push_back (reference::centroidHz (audio, sampleRate));
        }

        const auto sweep = reference::summariseSweep (levels);
        const auto brightness = reference::summariseBrightness (centroids, design->brightnessFromVelocity);
        report ("key " + juce::String (key) + " velocity range " + juce::String (sweep.rangeDb, 1) + " dB, largest step "
                + juce::String (sweep.largestStepDb, 2) + " dB at " + juce::String (sweep.largestStepAt) + ", brightness step "
                + juce::String (brightness.largestStepSemitones, 2) + " semitones at " + juce::String (brightness.largestStepAt)
                + ", rise " + juce::String (brightness.riseSemitones, 2) + " semitones");
        EXPECT_LE (sweep.largestStepDb, reference::largestVelocityStepDb) << "at velocity " << sweep.largestStepAt;
        EXPECT_LE (brightness.largestStepSemitones, design->largestBrightnessStepSemitones)
            << "at velocity " << brightness.largestStepAt;
        EXPECT_GE (sweep.rangeDb, design->minimumRangeDb);
        EXPECT_LE (sweep.rangeDb, design->maximumRangeDb);
    }
}

// Every key of the keyboard, at every velocity of the reference's table.
TEST_P (FactorySound, everyStruckKeySounds)
{
    juce::StringArray silent;
    for (int velocity : reference::struckVelocities)
        for (int key = reference::lowestStruckKey; key <= reference::highestStruckKey; ++key)
        {
            const auto audio = playNotes (*instance, { key }, velocity, reference::struckHoldSeconds, reference::struckNoteSeconds);
            if (audio.getMagnitude (0, audio.getNumSamples()) == 0.0f)
                silent.add ("key " + juce::String (key) + " at velocity " + juce::String (velocity));
        }
    EXPECT_TRUE (silent.isEmpty()) << silent.size() << " silent: " << silent.joinIntoString (", ");
}

// The offset the factory content brings: samples, voices, converter and speakers. The
// saturation and the reverb are switched off for it: the saturation turns a chord's
// octaves into a standing offset of its own, and the reverb's combs hold whatever lies
// below the lowest note for seconds; neither is the content's to cancel.
TEST_P (FactorySound, hardChordsCarryNoOffsetFromZero)
{
    for (const char* stage : { "saturationEnabled", "reverbEnabled" })
    {
        setPlainValue (*instance, stage, 0.0f);
        ASSERT_TRUE (waitUntil ([this, stage] { return plainValue (*instance, stage) < 0.5f; })) << stage;
    }

    const auto audio = play (reference::chords(), reference::chordsSeconds);
    const int from = (int) (reference::heldChordStartSeconds * sampleRate);
    const double dc = reference::dcDbfs (audio, from, (int) (reference::heldChordEndSeconds * sampleRate) - from);
    report ("chords DC without saturation and reverb " + juce::String (dc, 1) + " dBFS");
    EXPECT_LT (dc, dcCeilingDbfs);
}

INSTANTIATE_TEST_SUITE_P (FactoryPrograms, FactorySound, ::testing::Range (0, factoryProgramCount),
                          [] (const ::testing::TestParamInfo<int>& program) { return programTestName (program.param); });
