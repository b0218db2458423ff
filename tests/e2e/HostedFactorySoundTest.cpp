// What a player hears of each factory program through the hosted plug-in: headroom on
// hard playing, one common loudness, a velocity response without steps over the range
// the program was designed for, and no offset from zero. One table row per program.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedFactoryProgram.h"
#include "e2e/HostedSession.h"
#include "support/FactoryReferencePlaying.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using namespace lyr::e2e;
namespace reference = lyr::reference;

// How much louder velocity 127 is than velocity 1, as each program was voiced: the
// instrument programs span a played piano's range; the toy, the phone-speaker and the
// organ-like programs are held narrower on purpose.
struct VelocityDesign
{
    const char* name;
    double minimumRangeDb;
    double maximumRangeDb;
};

constexpr VelocityDesign velocityDesigns[] = {
    { "Classic Durid U", 30.0, 40.0 },
    { "Durid U Line Out", 30.0, 40.0 },
    { "Durid U 440Hz", 30.0, 40.0 },
    { "Durid U Pro", 30.0, 40.0 },
    { "Childhood Core", 14.0, 24.0 },
    { "Gorgeous X", 30.0, 40.0 },
    { "Zodad U2", 3.0, 12.0 },
    { "Rarod I Player", 30.0, 40.0 },
    { "Rarod I Line Out", 30.0, 40.0 },
    { "Rarod I Short Videos", 14.0, 24.0 },
    { "Dizazir Oraz Idada J", 30.0, 40.0 },
};
static_assert (std::size (velocityDesigns) == (size_t) factoryProgramCount);

constexpr double largestVelocityStepDb = 1.0;
constexpr double dcCeilingDbfs = -90.0;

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

TEST_P (FactorySound, referenceChordsPeakAtOrBelowTheCeiling)
{
    const auto audio = play (reference::chords(), reference::chordsSeconds);
    const double peak = reference::peakDbfs (audio);
    report ("chords peak " + juce::String (peak, 2) + " dBFS");
    EXPECT_LE (peak, reference::peakCeilingDbfs);
    EXPECT_GT (peak, reference::peakCeilingDbfs - 12.0) << "the chords barely sound";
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
    const auto& design = velocityDesigns[program()];
    ASSERT_STREQ (design.name, name());

    for (int key : reference::sweepKeys)
    {
        SCOPED_TRACE ("key " + std::to_string (key));
        std::vector<double> levels;
        for (int velocity = 1; velocity <= 127; ++velocity)
        {
            const auto audio = playNotes (*instance, { key }, velocity, reference::sweepNoteSeconds, reference::sweepNoteSeconds);
            levels.push_back (reference::sweepNoteLevel (audio, sampleRate));
        }

        const auto sweep = reference::summariseSweep (levels);
        report ("key " + juce::String (key) + " velocity range " + juce::String (sweep.rangeDb, 1) + " dB, largest step "
                + juce::String (sweep.largestStepDb, 2) + " dB at " + juce::String (sweep.largestStepAt));
        EXPECT_LE (sweep.largestStepDb, largestVelocityStepDb) << "at velocity " << sweep.largestStepAt;
        EXPECT_GE (sweep.rangeDb, design.minimumRangeDb);
        EXPECT_LE (sweep.rangeDb, design.maximumRangeDb);
    }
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
