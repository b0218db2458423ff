#pragma once

#include "presets/HostStateService.h"
#include "presets/ProgramActivator.h"
#include "presets/ProgramContext.h"

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace lyr
{
// Turns a requested bank id and sample mapping into a decode request for the loader;
// empty when the bank cannot be resolved. Called with no lock held.
using EncryptedBankRequestResolver =
    std::function<std::optional<SampleBankDecodeRequest> (const juce::String& bankId, const SampleMapping& mapping)>;

// What the bank-request step decided before it re-checks the selection.
enum class BankRequestOutcome
{
    serveSilentBank, // an empty or reserved id
    noResolver,
    unresolved, // the resolver answered nothing
    otherBank,  // the resolver answered for another bank id
    resolverThrew,
    submit
};

// The host's programs and everything that changes the instance's program: the host
// program list and its lock-free requests, renaming, bank requests and the status
// record, and the standard-pitch inputs. Program selection is the activator's
// (ProgramActivator), host state the host-state service's (HostStateService); the
// state all three share is a ProgramContext, owned here.
//
// Threads:
// - setCurrentProgram, getCurrentProgram, getNumPrograms: any thread, lock-free (the
//   audio thread included).
// - everything else: the thread that serves host requests (HostThreads), or the
//   asynchronous update; they take the state lock (outermost), then, one at a time,
//   the selection lock, the library's lock, the loader's and the store's.
// - keepStandardPitchInStepOnAudioThread: the audio thread, at a block's start.
// - isTransactionInProgress, getCurrentLibraryIndex, getSpeakerTailSeconds,
//   getSpeakerStagesBuilt, hasPendingProgram: any thread (atomics).
// - the audio thread reads the shared tone block and its version, never the rest.
class ProgramController
{
public:
    ProgramController (IProgramHost& host, uint64_t libraryBudgetBytes);

    // Library entry 0 becomes the active preset directly, without a transaction, and
    // the first project program is posted as a request.
    void activateInitialPreset();
    void postFirstProjectProgram();

    // Host programs.
    int getNumPrograms() const noexcept { return context.getNumPrograms(); }
    int getCurrentProgram() const noexcept;
    void setCurrentProgram (int hostProgram) noexcept; // posts only
    juce::String getProgramName (int hostProgram) const;
    void changeProgramName (int hostProgram, const juce::String& newName);

    // Serves the pending program request, if any; false when there was none or it was
    // superseded (the caller then runs the bank-request step).
    bool servePendingProgram();
    void runBankRequestStep();
    bool hasPendingProgram() const noexcept { return context.requests.hasPending(); }

    // Selects a library program inside a parameter transaction, under the state lock
    // (taken here when the caller does not hold it already). Generation 0 supersedes
    // every pending request; any other must still be the newest.
    [[nodiscard]] juce::String selectProgram (int libraryIndex, bool notify, const std::optional<StagedTone>& staged,
                                              std::uint32_t generation)
    {
        return activator.selectProgram (libraryIndex, notify, staged, generation);
    }

    // Host state.
    void getStateInformation (juce::MemoryBlock& destination) { hostState.getStateInformation (destination); }
    void setStateInformation (const void* data, int sizeInBytes) { hostState.setStateInformation (data, sizeInBytes); }
    void keepStateForTransactions() noexcept { hostState.keepStateForTransactions(); }

    // The standard-pitch inputs follow whichever one the mode names.
    void keepStandardPitchInStep();

    // The same on the audio thread, at the start of a block, for an input the host's
    // automation changed there, where no other thread would bring the others along
    // while no editor is open. False when a transaction or another thread is writing
    // them; the caller tries again with the next block. Allocates nothing of its own.
    bool keepStandardPitchInStepOnAudioThread();

    // Read by the audio thread (lock-free) and by prepareToPlay.
    SharedToneBlock& getSharedTone() noexcept { return context.sharedTone; }
    bool isTransactionInProgress() const noexcept { return context.transactionInProgress.load(); }

    juce::CriticalSection& getStateLock() noexcept { return context.stateLock; }
    PresetLibrary& getPresetLibrary() noexcept { return context.library; }
    int getCurrentLibraryIndex() const noexcept { return context.currentLibraryIndex.load(); }

    Selection getSelection() const { return context.getSelection(); }
    std::optional<ProcessorStatus> getStatus() const;
    std::vector<juce::String> getAvailableSpeakerIrIds() const;
    double getSpeakerTailSeconds() const noexcept { return activator.getSpeakerTailSeconds(); }

    // How many speaker stages activations have built and installed; a switch between
    // programs with the same speaker responses keeps the installed stage. Any thread.
    std::uint64_t getSpeakerStagesBuilt() const noexcept { return activator.getSpeakerStagesBuilt(); }
    void setBankRequestResolver (EncryptedBankRequestResolver resolver);

private:
    BankRequestOutcome decideBankRequest (const EncryptedBankRequestResolver& resolver, const juce::String& bankId,
                                          const SampleMapping& mapping,
                                          std::optional<SampleBankDecodeRequest>& request) const;
    void clearStatus();
    bool writeStandardPitchFollowers();
    void setParameterIfDifferent (const char* id, float wanted, float tolerance);

    ProgramContext context;
    HostStateService hostState { context };
    ProgramActivator activator { context, hostState };

    // Under the context's selection lock.
    EncryptedBankRequestResolver bankRequestResolver;

    // Set while the standard-pitch followers are written, so the writes do not come
    // back to write them again.
    std::atomic<bool> keepingPitchInStep { false };
};
} // namespace lyr
