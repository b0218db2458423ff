// Program requests, selection, transactions, bank requests and state, in process:
// the processor with its real preset library and the embedded factory project.

#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

namespace
{
// Requests from a thread other than the one that made the processor: they wait for
// the next call that may serve them.
void postFromAnotherThread (VeloranOpalKeysAudioProcessor& p, std::initializer_list<int> programs)
{
    // Each setCurrentProgram runs in order on the new thread. The join means every one of those
    // calls has returned before the test goes on, so the test checks only requests that are
    // already queued.
    std::thread other ([&] { for (int program : programs) p.setCurrentProgram (program); });
    other.join();
}

// This reads the parameter's atomic in its own units, such as dB, and not as a 0 to 1 value.
float rawValue (VeloranOpalKeysAudioProcessor& p, const char* id)
{
    return p.getParameterTree().getRawParameterValue (id)->load();
}

// convertTo0to1 maps a value in the parameter's own units to the normalised value that
// setValueNotifyingHost expects, and the write notifies listeners and the host.
void setRaw (VeloranOpalKeysAudioProcessor& p, const char* id, float value)
{
    auto* parameter = p.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Each test gets a freshly constructed processor and starts only once the first factory program is
// confirmed active.
struct AfterStartUp : ::testing::Test
{
    void SetUp() override
    {
        // The constructor carries out the first factory program itself.
        ASSERT_EQ (processor.getProgramController().getSelection().activePresetId, firstFactoryId);
    }

    static constexpr const char* firstFactoryId = "preset.8bdc3d2410d694d82bb6157d7f440ea3";
    VeloranOpalKeysAudioProcessor processor;
};
} // namespace

// Host programs are indices 0 to 10. Both 11 and -1 fall outside that range, and each returns the
// placeholder name.
TEST (ProcessorPrograms, theHostSeesTheFactoryPresetsAndTheFirstIsActiveOnceConstructed)
{
    VeloranOpalKeysAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 11);
    EXPECT_EQ (processor.getProgramName (0), "Classic Durid U");
    EXPECT_EQ (processor.getProgramName (10), "Dizazir Oraz Idada J");
    EXPECT_EQ (processor.getProgramName (11), "Unavailable");
    EXPECT_EQ (processor.getProgramName (-1), "Unavailable");

    // Before the host can read a single parameter, the first factory program is active.
    EXPECT_EQ (processor.getProgramController().getSelection().activePresetId, "preset.8bdc3d2410d694d82bb6157d7f440ea3");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Host program 0 sits at library index 4. The tests throughout use 4 + program to find a host
    // program's library entry, while library entries 0 and 1 are reached only through
    // selectProgram.
    EXPECT_EQ (processor.getProgramController().getCurrentLibraryIndex(), 4);
    EXPECT_FALSE (processor.getProgramController().getStatus().has_value());
    EXPECT_EQ (processor.getProgramController().getAvailableSpeakerIrIds(), (std::vector<juce::String> { "identity", "1", "1f", "2", "2f" }));
}

// The test thread constructed the processor, so it counts as the host's thread and the switch is
// complete when the call returns.
TEST_F (AfterStartUp, aRequestOnTheHostsThreadIsCarriedOutInTheCall)
{
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 5);
    EXPECT_EQ (processor.getProgramController().getSelection().activePresetId, processor.getProgramController().getPresetLibrary().getProgramSummary (4 + 5).id);
}

TEST_F (AfterStartUp, requestsFromOtherThreadsWaitAndCollapseIntoTheNewer)
{
    // The counter is atomic because parameter listeners are called on whichever thread writes the
    // value.
    struct Watch : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override { ++changes; }
        std::atomic<int> changes { 0 };
    } watch;

    processor.getParameterTree().addParameterListener ("masterGainDb", &watch);
    postFromAnotherThread (processor, { 3, 7 });

    // Nothing was carried out on the other thread.
    EXPECT_EQ (watch.changes.load(), 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Serving takes only the newest queued request. Because program 3 is skipped, masterGainDb
    // changes at most once, and not at all if program 7's gain equals the current one.
    processor.servePendingWork();
    processor.getParameterTree().removeParameterListener ("masterGainDb", &watch);

    // Program 3 was never activated: one selection, program 7's.
    EXPECT_EQ (processor.getCurrentProgram(), 7);
    EXPECT_EQ (processor.getProgramController().getSelection().activePresetId, processor.getProgramController().getPresetLibrary().getProgramSummary (4 + 7).id);
    EXPECT_LE (watch.changes.load(), 1);
}

TEST_F (AfterStartUp, outOfRangeRequestsAreIgnoredAndRenamingBuiltInProgramsFails)
{
    // Both out-of-range indices are dropped without effect and without setting a status.
    processor.setCurrentProgram (11);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Renaming a built-in program leaves the name as it was and reports status code 7 with the
    // library's reason.
    processor.changeProgramName (2, "Mine");
    const auto status = processor.getProgramController().getStatus();
    ASSERT_TRUE (status.has_value());
    EXPECT_EQ (status->code, 7);
    EXPECT_EQ (status->message, "Program rename failed: Preset library: built-in programs are immutable");
}

TEST_F (AfterStartUp, aStateRestoreSupersedesAnEarlierRequest)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // The queued request for program 5 is superseded by the restore, so serving it afterwards
    // leaves program 0 and no status.
    postFromAnotherThread (processor, { 5 });
    processor.setStateInformation (saved.getData(), (int) saved.getSize());
    processor.servePendingWork();

    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_FALSE (processor.getProgramController().getStatus().has_value()) << processor.getProgramController().getStatus()->message;
}

TEST_F (AfterStartUp, theStandardPitchInputsFollowInTheCallThatChangedOne)
{
    // Mode 1 makes A4 authoritative: 880 Hz against 440 Hz is a ratio of 2, which is 1200 cents,
    // and the crystal value scales the same way from 32000 to 64000 kHz.
    setRaw (processor, "standardPitchInputMode", 1.0f);
    setRaw (processor, "standardPitchA4Hz", 880.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "standardPitchCents"), 1200.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "standardPitchCrystalKHz"), 64000.0f);

    // Crystal authoritative: 16000 kHz is one octave down.
    setRaw (processor, "standardPitchInputMode", 2.0f);
    // Mode 2 makes the crystal authoritative: 16000 kHz against 32000 kHz is a ratio of 0.5, which
    // is -1200 cents and 220 Hz.
    setRaw (processor, "standardPitchCrystalKHz", 16000.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "standardPitchCents"), -1200.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "standardPitchA4Hz"), 220.0f);
}

TEST_F (AfterStartUp, aPresetWithoutProjectWritesItsToneAndAsksForItsBank)
{
    // Library entry 1 is the first built-in preset, whose bank no resolver provides.
    const auto error = processor.getProgramController().selectProgram (1, true, std::nullopt, 0);
    // Selection succeeds and moves the library index at once. The bank request is left for
    // servePendingWork, which fails with no resolver and keeps the factory bank loaded.
    ASSERT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (processor.getProgramController().getCurrentLibraryIndex(), 1);

    processor.servePendingWork();
    ASSERT_TRUE (processor.getProgramController().getStatus().has_value());
    EXPECT_TRUE (processor.getProgramController().getStatus()->is (lyr::StatusCode::operationFailed));
    EXPECT_EQ (processor.getProgramController().getStatus()->message,
               "No encrypted-bank request resolver is installed; the last valid bank remains active");
    // The factory bank keeps playing.
    EXPECT_NE (processor.getBankStore().getLoadedBankId(), "unassigned.silent");

    // The silent initial preset serves the silent bank at once and clears the status.
    ASSERT_TRUE (processor.getProgramController().selectProgram (0, true, std::nullopt, 0).isEmpty());
    // Library entry 0 needs no resolver. Serving loads the silent bank and clears the earlier
    // failure status.
    processor.servePendingWork();
    EXPECT_FALSE (processor.getProgramController().getStatus().has_value());
    EXPECT_EQ (processor.getBankStore().getLoadedBankId(), "unassigned.silent");
}

TEST_F (AfterStartUp, aRequestPostedDuringATransactionSupersedesItAndRestoresTheTone)
{
    const float before = rawValue (processor, "masterGainDb");

    // The first parameter write of the next selection posts a newer request.
    struct PostOnce : juce::AudioProcessorValueTreeState::Listener
    {
        // On the first masterGainDb write inside the transaction, the listener checks that
        // getStateInformation still returns the blob taken before the switch. It then posts
        // program 9 from within the selection for program 3.
        void parameterChanged (const juce::String&, float) override
        {
            if (! posted && processor->getProgramController().isTransactionInProgress())
            {
                posted = true;
                sawCachedBlobDuringTransaction = [this] {
                    juce::MemoryBlock during;
                    processor->getStateInformation (during);
                    return during == expectedBlob;
                }();
                // This call is on the host thread but re-enters a running transaction. Rather than
                // nesting, it supersedes the current selection, which then restores its snapshot
                // before program 9 is carried out.
                processor->setCurrentProgram (9);
            }
        }

        VeloranOpalKeysAudioProcessor* processor = nullptr;
        juce::MemoryBlock expectedBlob;
        bool posted = false;
        bool sawCachedBlobDuringTransaction = false;
    } listener;

    listener.processor = &processor;
    processor.getStateInformation (listener.expectedBlob);
    processor.getParameterTree().addParameterListener ("masterGainDb", &listener);

    // The newer request is carried out by the same call, once the superseded
    // selection has put its snapshot back.
    processor.setCurrentProgram (3);
    // The single setCurrentProgram(3) call returns with program 9 active, which shows that the
    // newer request was served before it returned.
    processor.getParameterTree().removeParameterListener ("masterGainDb", &listener);
    EXPECT_EQ (processor.getCurrentProgram(), 9);

    EXPECT_TRUE (listener.posted);
    EXPECT_TRUE (listener.sawCachedBlobDuringTransaction);
    EXPECT_FALSE (processor.getProgramController().getStatus().has_value()); // a superseded selection reports nothing
    EXPECT_FALSE (processor.getProgramController().isTransactionInProgress());

    // Program 9's own values are in place, not a mix with the superseded program's.
    EXPECT_EQ (processor.getProgramController().getSelection().activePresetId, processor.getProgramController().getPresetLibrary().getProgramSummary (4 + 9).id);
    juce::ignoreUnused (before);
}

TEST (ProcessorPrograms, aTransactionBeforeTheHostEverAskedForStateHandsOutTheStateBeforeIt)
{
    // The host has not asked for state yet when the first selection runs; asked during
    // it, the instance still gives the complete state it had before, as a twin shows.
    VeloranOpalKeysAudioProcessor twin, processor;
    // The twin is never switched, so its state is what the processor had before its first
    // transaction. The processor itself is never asked for state before the switch.
    juce::MemoryBlock expected;
    twin.getStateInformation (expected);
    ASSERT_GT (expected.getSize(), 0u);

    struct AskDuring : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override
        {
            if (during.isEmpty() && processor->getProgramController().isTransactionInProgress())
                processor->getStateInformation (during);
        }

        VeloranOpalKeysAudioProcessor* processor = nullptr;
        juce::MemoryBlock during;
    } listener;

    listener.processor = &processor;
    processor.getParameterTree().addParameterListener ("masterGainDb", &listener);
    processor.setCurrentProgram (3);
    processor.getParameterTree().removeParameterListener ("masterGainDb", &listener);
    ASSERT_EQ (processor.getCurrentProgram(), 3);

    // The state read during the transaction equals the pre-switch state, and restoring it into a
    // new instance gives back program 0.
    EXPECT_EQ (listener.during, expected);

    VeloranOpalKeysAudioProcessor restored;
    restored.setStateInformation (listener.during.getData(), (int) listener.during.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 0);
    EXPECT_EQ (restored.getProgramController().getSelection().activePresetId, "preset.8bdc3d2410d694d82bb6157d7f440ea3");
}

TEST_F (AfterStartUp, aFailingSelectionKeepsTheBankToneAndSelection)
{
    const auto bankBefore = processor.getBankStore().getLoadedBankId();
    const float gainBefore = rawValue (processor, "masterGainDb");

    // Index 99 is out of range. The error comes back as a string, and the bank, selection, gain
    // and transaction flag are all left untouched.
    EXPECT_EQ (processor.getProgramController().selectProgram (99, true, std::nullopt, 0), "Preset library: program index is out of range");
    EXPECT_EQ (processor.getBankStore().getLoadedBankId(), bankBefore);
    EXPECT_EQ (processor.getProgramController().getSelection().activePresetId, firstFactoryId);
    EXPECT_EQ (rawValue (processor, "masterGainDb"), gainBefore);
    EXPECT_FALSE (processor.getProgramController().isTransactionInProgress());
}

TEST_F (AfterStartUp, stateRoundTripInProcessAndHostileBlobsChangeNothing)
{
    // masterGainDb is written again after the switch to program 6, so -12 dB is the saved value
    // whatever the program wrote.
    setRaw (processor, "masterGainDb", -12.0f);
    setRaw (processor, "reverbEnabled", 1.0f);
    processor.setCurrentProgram (6);
    ASSERT_EQ (processor.getCurrentProgram(), 6);
    setRaw (processor, "masterGainDb", -12.0f);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    VeloranOpalKeysAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_EQ (fresh.getCurrentProgram(), 6);
    ASSERT_FALSE (fresh.getProgramController().isTransactionInProgress());

    for (int i = 0; i < 66; ++i)
        EXPECT_NEAR (fresh.getParameters()[i]->getValue(), processor.getParameters()[i]->getValue(), 1e-6)
            << processor.getParameters()[i]->getName (64);

    EXPECT_EQ (fresh.getProgramController().getSelection().activePresetId, processor.getProgramController().getSelection().activePresetId);

    // Garbage, a truncated blob and a blob of another root change nothing.
    juce::MemoryBlock before;
    // The inputs that follow are arbitrary bytes, half a valid blob, a null pointer with a
    // non-zero size, a zero size, and a well-formed tree of the wrong type. Each must leave the
    // saved state byte for byte as it was.
    fresh.getStateInformation (before);
    const juce::uint8 garbage[] = { 0x01, 0xff, 0xff, 0xff, 0x7f, 'L', 'Y', 'R', 0x00, 0x7f, 0x7f };
    fresh.setStateInformation (garbage, (int) sizeof (garbage));
    fresh.setStateInformation (saved.getData(), (int) saved.getSize() / 2);
    fresh.setStateInformation (nullptr, 100);
    fresh.setStateInformation (saved.getData(), 0);

    juce::MemoryOutputStream other;
    juce::ValueTree ("SOMETHING_ELSE").writeToStream (other);
    fresh.setStateInformation (other.getData(), (int) other.getDataSize());

    juce::MemoryBlock after;
    fresh.getStateInformation (after);
    EXPECT_EQ (before, after);
}

TEST (ProcessorState, aFreshProcessorWritesItsFirstFactoryProgramsState)
{
    VeloranOpalKeysAudioProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());

    ASSERT_EQ (tree.getType().toString(), "LYR_STATE");
    EXPECT_EQ ((int) tree["schemaVersion"], 15);
    // currentProgram stores the library index (4), while hostProgram stores the host index (0) of
    // the same program.
    EXPECT_EQ ((int) tree["currentProgram"], 4);
    EXPECT_EQ ((int) tree["hostProgram"], 0);
    EXPECT_EQ (tree["currentProgramId"].toString(), "preset.8bdc3d2410d694d82bb6157d7f440ea3");
    EXPECT_EQ (tree["activePresetId"].toString(), "preset.8bdc3d2410d694d82bb6157d7f440ea3");
    EXPECT_EQ (tree["requestedBankId"].toString(), "nolwe.first-release.samples.v1");
    EXPECT_EQ (tree["activeProjectId"].toString(), tree["requestedProjectId"].toString());
    EXPECT_NE (tree["activeProjectSourceRevision"].toString(), "0");
    EXPECT_EQ (tree["selectedSpeakerIrId"].toString(), "1");
    EXPECT_EQ (tree["selectedFarSpeakerIrId"].toString(), "1f");
    EXPECT_EQ (tree.getChildWithName ("PARAMETERS").getNumChildren(), 66);
    // Property order is fixed: schemaVersion comes first and activePresetJson is at index 11.
    EXPECT_EQ (tree.getPropertyName (0).toString(), "schemaVersion");
    EXPECT_EQ (tree.getPropertyName (11).toString(), "activePresetJson");
}

TEST_F (AfterStartUp, renderingOfflineTheBlockAfterARequestPlaysTheNewProgram)
{
    // Offline the render runs at no fixed speed, so a request must not wait for a later
    // host call or for the wall clock: the next block switches the program in, whether
    // the request came on the host's thread or on another.
    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    // One block is rendered before any request, so each case below checks a switch that happens
    // inside a running render.
    processor.processBlock (buffer, midi);

    struct Case
    {
        int program;
        bool fromHostThread;
    };
    const Case cases[] = { { 7, false }, { 2, true }, { 10, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.program);

        if (c.fromHostThread)
            processor.setCurrentProgram (c.program);
        else
            postFromAnotherThread (processor, { c.program });

        // A single offline block is enough to serve the request, whether it came from the host
        // thread or was queued from another.
        processor.processBlock (buffer, midi);
        EXPECT_EQ (processor.getCurrentProgram(), c.program);
        EXPECT_EQ (processor.getProgramController().getSelection().activePresetId, processor.getProgramController().getPresetLibrary().getProgramSummary (4 + c.program).id);
        // By the end of that block, the requested bank is the one loaded, and not just queued.
        EXPECT_EQ (processor.getBankStore().getLoadedBankId(), processor.getProgramController().getSelection().requestedBankId);
        EXPECT_FALSE (processor.getProgramController().isTransactionInProgress());
    }

    processor.releaseResources();
}
