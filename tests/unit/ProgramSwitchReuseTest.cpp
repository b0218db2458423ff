// What a program switch keeps from the last one: the decoded project (a project is
// decoded once however often its programs are switched) and the speaker stage (kept
// while the responses stay the same, rebuilt when they change). Neither may change
// what is handed out or heard.

#include "presets/PresetLibrary.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

#include "support/PresetLibraryFixtures.h"
#include "support/ProjectDocumentComparison.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using lyr::test::LibraryImages;

// 536870912 is 2^29 (512 × 1024 × 1024); every library built here gets the same value, so warm and
// cold libraries differ only in what they have already decoded.
constexpr uint64_t budget = 536870912u;
constexpr double rate = 48000.0;
// Every render call processes blocks of this many samples, the same size passed to prepareToPlay.
constexpr int blockSize = 256;

::testing::AssertionResult sameActivation (const lyr::PresetActivation& a, const lyr::PresetActivation& b)
{
    // The scalar fields are compared first, along with whether each activation has a document at
    // all, so a document present on only one side fails here before anything is dereferenced.
    if (! (a.preset == b.preset) || a.projectId != b.projectId || a.sourceRevision != b.sourceRevision
        || a.reusesActiveProject != b.reusesActiveProject || (a.document == nullptr) != (b.document == nullptr))
        return ::testing::AssertionFailure() << "preset, project or reuse differ";

    // Past the check above both documents are null or both are set, so testing one is enough.
    if (a.document == nullptr)
        return ::testing::AssertionSuccess();

    // The document contents go to the shared comparison helper, and its failure result is returned
    // as it is.
    if (auto same = lyr::test::ProjectDocumentComparison::same (*a.document, *b.document); ! same)
        return same;

    // Besides the document contents, the sample bank's prepared region table and its
    // realtime-prepared flag must match.
    const auto* x = a.document->combo.sampleBank.get();
    const auto* y = b.document->combo.sampleBank.get();

    // When the first activation has no sample bank, this check is skipped.
    if (x != nullptr && (x->regionTable != y->regionTable || x->preparedForRealtime != y->preparedForRealtime))
        return ::testing::AssertionFailure() << "the prepared region tables differ";

    return ::testing::AssertionSuccess();
}

// Appends blocks × blockSize samples to out and keeps what it already held, so one buffer can
// collect several render calls in sequence.
void render (VeloranOpalKeysAudioProcessor& processor, juce::AudioBuffer<float>& out, int blocks,
             juce::MidiBuffer midi = {})
{
    // This buffer is reused for every block and never cleared here, so each block's output depends
    // on processBlock overwriting it, as the shell test requires.
    juce::AudioBuffer<float> block (2, blockSize);
    const int start = out.getNumSamples();
    // Existing samples are kept and the new tail is cleared; e.g. 512 samples already held plus 4
    // blocks gives 512 + 4 × 256 = 1536.
    out.setSize (2, start + blocks * blockSize, true, true);

    for (int b = 0; b < blocks; ++b)
    {
        processor.processBlock (block, midi);
        // MIDI goes only into the first block and later blocks get an empty buffer, so a chord is
        // struck once at the start of the render.
        midi.clear();

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start + b * blockSize, block, ch, 0, blockSize);
    }
}

// Five note-ons at sample 0 on channel 1 with velocity 96, from key 45 up to key 76.
juce::MidiBuffer chord()
{
    juce::MidiBuffer midi;

    for (int key : { 45, 57, 64, 69, 76 })
        midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 96), 0);

    return midi;
}

// The index depends on what the library holds, so programs of a loaded project are found by preset
// id.
int libraryIndexOf (VeloranOpalKeysAudioProcessor& processor, const juce::String& presetId)
{
    return processor.getProgramController().getPresetLibrary().findProgramIndex (presetId);
}
} // namespace

// ---------------------------------------------------------------------------------
// The library

TEST (DecodedProjectReuse, everyActivationFromTheKeptDecodeEqualsOneFromAFreshDecode)
{
    // The test stops at once when the fixture files can't be produced, instead of failing later on
    // missing data.
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady()) << "python3 or the LYRP fixture generator is missing";
    // One project in the source gives seven programs; as in the two-project test below, programs 4
    // to 6 belong to that project.
    const auto source = LibraryImages::sourceOf ({ &LibraryImages::fixture ("valid_v1.lyrproj") });
    lyr::PresetLibrary warm (budget, source);
    const int programs = warm.getNumPrograms();
    ASSERT_EQ (programs, 7);

    // Back and forth over every program, with and without an active project, then each
    // compared against a library that decodes it for the first time.
    const auto project = warm.getProgramSummary (4);

    // Two descending passes over every program, so the project's programs are activated repeatedly
    // and in changing order before the decode count is read.
    for (int pass = 0; pass < 2; ++pass)
        for (int program = programs - 1; program >= 0; --program)
        {
            lyr::PresetActivation ignored;
            ASSERT_TRUE (warm.createProgramActivation (program, ignored).isEmpty());
        }

    EXPECT_EQ (warm.getProjectDecodeCount(), 1u);

    // Each program is activated twice: once with no active project (empty id, revision 0), once
    // naming this project's id and revision as active.
    for (int program = 0; program < programs; ++program)
        for (const bool activeProject : { false, true })
        {
            const auto id = activeProject ? project.projectId : juce::String();
            const auto revision = activeProject ? project.sourceRevision : 0;
            lyr::PresetActivation kept, fresh;
            // kept comes from the warm library, which decoded the project long before; fresh comes
            // from a new library whose first decode this is.
            ASSERT_TRUE (warm.createProgramActivationForProject (program, id, revision, kept).isEmpty());

            lyr::PresetLibrary cold (budget, source);
            ASSERT_TRUE (cold.createProgramActivationForProject (program, id, revision, fresh).isEmpty());
            EXPECT_TRUE (sameActivation (kept, fresh)) << "program " << program;
        }

    // Even the activations that name the project as active add no decode.
    EXPECT_EQ (warm.getProjectDecodeCount(), 1u);
}

TEST (DecodedProjectReuse, aCopyHandedOutIsTheCallersAndLeavesTheKeptDecodeAlone)
{
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady());
    lyr::PresetLibrary library (budget, LibraryImages::sourceOf ({ &LibraryImages::fixture ("valid_v1.lyrproj") }));

    lyr::PresetActivation first;
    // Program 4 belongs to the project, so its activation carries a document with a sample bank.
    ASSERT_TRUE (library.createProgramActivation (4, first).isEmpty());
    ASSERT_NE (first.document, nullptr);
    ASSERT_NE (first.document->combo.sampleBank, nullptr);

    lyr::PresetActivation reference;
    ASSERT_TRUE (library.createProgramActivation (4, reference).isEmpty());

    // What a caller does with its copy: take the bank, change samples and responses.
    auto taken = std::move (first.document->combo.sampleBank);
    // Filling the first sample's first channel with 0.5 is a change the kept decode would show if
    // this copy shared its data.
    taken->samples.front().channelData[0].assign (taken->samples.front().channelData[0].size(), 0.5f);
    first.document->impulseResponses.clear();
    first.document->presets.clear();

    lyr::PresetActivation again;
    // A third activation after those edits must still equal the reference taken before them.
    ASSERT_TRUE (library.createProgramActivation (4, again).isEmpty());
    EXPECT_TRUE (sameActivation (again, reference));
    // Equal contents, but different bank objects: the two activations don't hold the same bank.
    EXPECT_NE (again.document->combo.sampleBank.get(), reference.document->combo.sampleBank.get());
    // All three activations came from one decode.
    EXPECT_EQ (library.getProjectDecodeCount(), 1u);
}

TEST (DecodedProjectReuse, anotherProjectReplacesTheKeptDecode)
{
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady());
    const auto& first = LibraryImages::fixture ("valid_v1.lyrproj");
    const auto& second = LibraryImages::renamedProject ("other.");
    // Two projects give ten programs, three more than one project gives.
    lyr::PresetLibrary library (budget, LibraryImages::sourceOf ({ &first, &second }));
    ASSERT_EQ (library.getNumPrograms(), 10);

    // Programs 4..6 belong to the first project, 7..9 to the second.
    const int sequence[] = { 4, 5, 7, 8, 9, 6, 4 };
    // The count rises only when the step crosses to the other project: 5 to 7 makes it 2, 9 to 6
    // makes it 3, while 6 to 4 stays at 3 because both belong to the first project. Returning to
    // the first project after the second decodes it again.
    const uint64_t decodesAfter[] = { 1, 1, 2, 2, 2, 3, 3 };

    for (size_t step = 0; step < std::size (sequence); ++step)
    {
        lyr::PresetActivation activation;
        ASSERT_TRUE (library.createProgramActivation (sequence[step], activation).isEmpty());
        // Each activation must be for the requested program and not an earlier one.
        EXPECT_EQ (activation.preset.id, library.getProgramSummary (sequence[step]).id);
        EXPECT_EQ (library.getProjectDecodeCount(), decodesAfter[step]) << "step " << step;
    }
}

// ---------------------------------------------------------------------------------
// The processor

TEST (ProgramSwitchReuse, switchingBackAndForthDecodesTheFactoryProjectOnceAndKeepsItsSpeakerStage)
{
    VeloranOpalKeysAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    auto& library = processor.getProgramController().getPresetLibrary();
    const auto& controller = processor.getProgramController();

    // The constructor switched to the first factory program: one decode, one stage.
    ASSERT_EQ (library.getProjectDecodeCount(), 1u);
    ASSERT_EQ (controller.getSpeakerStagesBuilt(), 1u);
    // The speaker ids and pairs are read now, so after all the switches they can show the stage is
    // unchanged.
    const auto ids = processor.getProgramController().getAvailableSpeakerIrIds();
    const auto pairs = processor.getSpeakerPairIndices();

    juce::AudioBuffer<float> audio;
    const int programs = processor.getNumPrograms();

    for (int pass = 0; pass < 2; ++pass)
        for (int step = 0; step < programs; ++step)
        {
            // The first pass goes forward over every program, the second backward; with N programs
            // the second runs N−1 down to 0.
            const int program = pass == 0 ? step : programs - 1 - step;
            processor.setCurrentProgram (program);
            render (processor, audio, 4);
            ASSERT_EQ (processor.getCurrentProgram(), program);
            // gtest evaluates the streamed message only when the check fails, that is only when
            // the status holds a value, so the optional is dereferenced only when set.
            EXPECT_FALSE (processor.getProgramController().getStatus().has_value()) << processor.getProgramController().getStatus()->message;
        }

    // After two full passes there is still one decode and one stage, so the factory programs
    // switched here all share one project and the same speaker responses.
    EXPECT_EQ (library.getProjectDecodeCount(), 1u);
    EXPECT_EQ (controller.getSpeakerStagesBuilt(), 1u);
    EXPECT_EQ (processor.getProgramController().getAvailableSpeakerIrIds(), ids);
    EXPECT_EQ (processor.getSpeakerPairIndices(), pairs);
    processor.releaseResources();
}

TEST (ProgramSwitchReuse, aProjectWithOtherSpeakerResponsesBuildsANewStageAndSwitchingBackRebuildsTheOld)
{
    ASSERT_TRUE (lyr::test::LyrpFixtures::get().isReady());
    VeloranOpalKeysAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    auto& library = processor.getProgramController().getPresetLibrary();
    const auto& controller = processor.getProgramController();
    const auto factoryIds = processor.getProgramController().getAvailableSpeakerIrIds();
    const auto factoryPreset = processor.getProgramController().getSelection().activePresetId;

    const auto& other = LibraryImages::fixture ("valid_v1.lyrproj");
    // Loading the fixture as a built-in project adds its programs to the library without selecting
    // any.
    ASSERT_TRUE (library.loadBuiltInProject (other.descriptor()).isEmpty());
    const int otherProgram = libraryIndexOf (processor, "lyrp.preset.bell");
    ASSERT_GE (otherProgram, 0);

    juce::AudioBuffer<float> audio;
    ASSERT_EQ (processor.getProgramController().selectProgram (otherProgram, false, std::nullopt, 0), "");
    render (processor, audio, 4);
    // The fixture's speaker responses differ from the factory ones, so a second stage is built,
    // and its project is the second decode.
    EXPECT_EQ (controller.getSpeakerStagesBuilt(), 2u);
    EXPECT_EQ (library.getProjectDecodeCount(), 2u);
    EXPECT_NE (processor.getProgramController().getAvailableSpeakerIrIds(), factoryIds);
    // The exact ids the fixture offers, with identity first.
    EXPECT_EQ (processor.getProgramController().getAvailableSpeakerIrIds(), (std::vector<juce::String> { "identity", "ir.cabinet.near", "ir.room.far" }));

    // Another program of the same project keeps its stage.
    ASSERT_EQ (processor.getProgramController().selectProgram (libraryIndexOf (processor, "lyrp.preset.grand"), false, std::nullopt, 0), "");
    render (processor, audio, 4);
    // grand belongs to the same project with the same responses, so no stage is built.
    EXPECT_EQ (controller.getSpeakerStagesBuilt(), 2u);

    ASSERT_EQ (processor.getProgramController().selectProgram (libraryIndexOf (processor, factoryPreset), false, std::nullopt, 0), "");
    render (processor, audio, 4);
    // Back on the factory preset active at the start, the factory stage is not kept from before: a
    // third one is built, offering the factory ids again.
    EXPECT_EQ (controller.getSpeakerStagesBuilt(), 3u);
    EXPECT_EQ (processor.getProgramController().getAvailableSpeakerIrIds(), factoryIds);
    processor.releaseResources();
}

// A used instance and a fresh one, both switched to the same program and played the
// same chord: the switch leaves nothing of the programs before it in the state, the
// parameters or the sound.
class SwitchedInstanceSound : public ::testing::TestWithParam<int>
{
};

// The target program is the parameter; the warm-up list below skips it, so the used instance never
// selects the target before the comparison.
TEST_P (SwitchedInstanceSound, equalsAFreshInstanceSwitchedStraightThere)
{
    const int target = GetParam();

    // The used instance plays through up to eight programs first, 20 blocks each, with the chord
    // struck only under program 5.
    VeloranOpalKeysAudioProcessor used;
    used.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> ignored;

    // The first program plays a chord into every stage (the speaker stage included),
    // which the switches after it must leave behind.
    for (const int program : { 5, 2, 9, 7, 0, 10, 3, 6 })
    {
        // Targets 6 and 10 are in the list and skipped there, leaving seven programs; targets 1, 4
        // and 8 are not, so all eight are played.
        if (program == target)
            continue;

        used.setCurrentProgram (program);
        render (used, ignored, 20, program == 5 ? chord() : juce::MidiBuffer());
    }

    VeloranOpalKeysAudioProcessor fresh;
    fresh.prepareToPlay (rate, blockSize);
    // Six silent blocks give the fresh instance processed audio too before its switch.
    render (fresh, ignored, 6);

    juce::AudioBuffer<float> a, b;

    // Both instances switch to the target in the same way, so any difference afterwards comes from
    // the used instance's history.
    for (auto* p : { &used, &fresh })
    {
        p->setCurrentProgram (target);
        ASSERT_EQ (p->getCurrentProgram(), target);
    }

    // The same state and parameters as well as the same sound.
    juce::MemoryBlock usedState, freshState;
    used.getStateInformation (usedState);
    fresh.getStateInformation (freshState);
    // MemoryBlock equality compares the saved states byte for byte.
    EXPECT_EQ (usedState, freshState);

    // Every fresh parameter that has an id must exist in the used instance with the same
    // normalised value; parameters without an id are skipped.
    for (auto* parameter : fresh.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
        {
            const auto* counterpart = used.getParameterTree().getParameter (withId->paramID);
            ASSERT_NE (counterpart, nullptr) << withId->paramID;
            EXPECT_EQ (counterpart->getValue(), parameter->getValue()) << withId->paramID;
        }
    }

    // Four silent blocks, then 200 blocks with the chord at the start of the first: 204 × 256 =
    // 52224 samples in each buffer.
    render (used, a, 4);
    render (fresh, b, 4);
    render (used, a, 200, chord());
    render (fresh, b, 200, chord());

    // The fresh output must be audible, RMS of channel 0 above 0.001, so two silent outputs can't
    // pass the comparison.
    EXPECT_GT (b.getRMSLevel (0, 0, b.getNumSamples()), 1.0e-3f);
    float largest = 0.0f;

    // The largest absolute difference over both channels; a and b have the same length because
    // both got 204 blocks.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    EXPECT_LE (largest, 1.0e-6f) << "program " << target;

    used.releaseResources();
    fresh.releaseResources();
}

// Target 10 needs the factory set to have at least eleven programs, which the ASSERT after
// setCurrentProgram checks.
INSTANTIATE_TEST_SUITE_P (FactoryPrograms, SwitchedInstanceSound, ::testing::Values (1, 4, 6, 8, 10));
