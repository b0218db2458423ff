#pragma once

#include "engine/SharedToneBlock.h"
#include "presets/HostState.h"
#include "presets/ParameterTransaction.h"
#include "presets/PresetLibrary.h"
#include "presets/ProgramHost.h"
#include "presets/ProgramRequest.h"
#include "presets/Selection.h"
#include "presets/StagedTone.h"
#include "shared/ProcessorStatus.h"
#include "shared/ReservedIds.h"

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <utility>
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
// program list, the lock-free request slot, program selection and preset activation
// inside parameter transactions, bank requests and the status record, renaming, and
// writing and applying host state.
//
// Threads:
// - setCurrentProgram, getCurrentProgram, getNumPrograms: any thread, lock-free (the
//   audio thread included).
// - everything else: the thread that serves host requests (HostThreads), or the
//   asynchronous update; they take the state lock (outermost), then, one at a time,
//   the selection lock, the library's lock, the loader's and the store's.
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
    int getNumPrograms() const noexcept { return (int) hostPrograms.size(); }
    int getCurrentProgram() const noexcept;
    void setCurrentProgram (int hostProgram) noexcept; // posts only
    juce::String getProgramName (int hostProgram) const;
    void changeProgramName (int hostProgram, const juce::String& newName);

    // Serves the pending program request, if any; false when there was none or it was
    // superseded (the caller then runs the bank-request step).
    bool servePendingProgram();
    void runBankRequestStep();
    bool hasPendingProgram() const noexcept { return requests.hasPending(); }

    // Selects a library program inside a parameter transaction, under the state lock
    // (taken here when the caller does not hold it already). Generation 0 supersedes
    // every pending request; any other must still be the newest.
    [[nodiscard]] juce::String selectProgram (int libraryIndex, bool notify, const std::optional<StagedTone>& staged,
                                              std::uint32_t generation);

    // Host state.
    void getStateInformation (juce::MemoryBlock& destination);
    void setStateInformation (const void* data, int sizeInBytes);

    // From now on a transaction that finds no state blob kept writes one first, so that
    // getStateInformation during it still has a complete blob to give. Called once the
    // instance is built: before that no host holds it, and a blob written for nobody
    // would cost every instance its instructions.
    void keepStateForTransactions() noexcept { keepsStateForTransactions = true; }

    // The standard-pitch inputs follow whichever one the mode names.
    void keepStandardPitchInStep();

    // The same on the audio thread, at the start of a block, for an input the host's
    // automation changed there, where no other thread would bring the others along
    // while no editor is open. False when a transaction or another thread is writing
    // them; the caller tries again with the next block. Allocates nothing of its own.
    bool keepStandardPitchInStepOnAudioThread();

    // Read by the audio thread (lock-free) and by prepareToPlay.
    SharedToneBlock& getSharedTone() noexcept { return sharedTone; }
    bool isTransactionInProgress() const noexcept { return transactionInProgress.load(); }

    juce::CriticalSection& getStateLock() noexcept { return stateLock; }
    PresetLibrary& getPresetLibrary() noexcept { return library; }
    int getCurrentLibraryIndex() const noexcept { return currentLibraryIndex.load(); }

    Selection getSelection() const;
    std::optional<ProcessorStatus> getStatus() const;
    std::vector<juce::String> getAvailableSpeakerIrIds() const;
    double getSpeakerTailSeconds() const noexcept { return speakerTailSeconds.load(); }

    // How many speaker stages activations have built and installed; a switch between
    // programs with the same speaker responses keeps the installed stage. Any thread.
    std::uint64_t getSpeakerStagesBuilt() const noexcept { return speakerStagesBuilt.load(); }
    void setBankRequestResolver (EncryptedBankRequestResolver resolver);

private:
    std::uint32_t supersedeProgramRequests() noexcept { return requests.supersede(); }
    void setCurrentProgramIndex (int libraryIndex);

    [[nodiscard]] juce::String activateProjectProgram (PresetActivation activation, int libraryIndex, bool notify,
                                                       const std::optional<StagedTone>& staged, std::uint32_t generation);
    [[nodiscard]] juce::String activateReusedProject (PresetActivation& activation, int libraryIndex, bool notify,
                                                      const std::optional<StagedTone>& staged, std::uint32_t generation);
    [[nodiscard]] juce::String activateDecodedProject (PresetActivation& activation, int libraryIndex, bool notify,
                                                       const std::optional<StagedTone>& staged, std::uint32_t generation);
    // The speaker stage a project activation installs: the one installed already when
    // its responses are the same, else a new one prepared from them.
    struct SpeakerStagePlan
    {
        bool keepsInstalledStage = false;
        std::unique_ptr<SpeakerIrConvolver> stage;
        std::vector<juce::String> ids;
        std::optional<SpeakerImpulseResponseList> installedCopy;
    };

    [[nodiscard]] juce::String planSpeakerStage (SpeakerImpulseResponseList responses, SpeakerStagePlan& plan);
    [[nodiscard]] juce::String stageProjectPreset (Preset& preset, const std::optional<StagedTone>& staged,
                                                   const std::vector<juce::String>& ids) const;
    [[nodiscard]] juce::String applyPresetTransaction (const Preset& preset, bool notify, std::uint32_t generation,
                                                       bool libraryPreset = false);
    [[nodiscard]] juce::String resolvePresetSpeakerIrs (Preset& preset) const;
    void applyHostRateToReducer (Preset& preset) const;
    [[nodiscard]] juce::String prepareProjectImpulseResponses (SpeakerImpulseResponseList list,
                                                               std::unique_ptr<SpeakerIrConvolver>& newStage,
                                                               std::vector<juce::String>& newIds);
    double raiseImpulseResponseTail (double seconds);
    void restoreImpulseResponseTail (double seconds, double previous);
    [[nodiscard]] juce::String checkGeneration (std::uint32_t generation);
    [[nodiscard]] juce::String restoreSnapshot (const Preset& preset, const ToneParameters& snapshot);
    [[nodiscard]] juce::String writeToneInTransaction (ParameterBlockWriteGuard& guard, const Preset& preset, bool writeTone,
                                                       bool notify, std::uint32_t generation);
    void cancelBeforeTransaction();
    juce::String presetJsonOf (const Preset& preset, bool libraryPreset);
    void rememberCheckedDocument (const juce::String& key);
    void publish (const Selection& next, bool clearStatus);

    BankRequestOutcome decideBankRequest (const EncryptedBankRequestResolver& resolver, const juce::String& bankId,
                                          const SampleMapping& mapping,
                                          std::optional<SampleBankDecodeRequest>& request) const;
    void setStatus (StatusCode code, const juce::String& message);
    void clearStatus();

    // A restore's program: the library index it names (-1: none) and whether its
    // project is activated through a staged request.
    struct RestoredProgram
    {
        int libraryIndex = -1;
        bool activate = false;
    };

    SavedState captureState();
    void applySavedState (SavedState state, juce::MemoryBlock blob);
    RestoredProgram findRestoredProgram (SavedState& state) const;
    [[nodiscard]] bool pointSavedSpeakerIrsAtProgram (SavedState& state, int libraryIndex) const;
    [[nodiscard]] bool applyHostRateToSavedReducer (SavedState& state) const;
    std::uint32_t supersedeForRestore();
    [[nodiscard]] bool writeRestoredParameters (const SavedState& state, const juce::MemoryBlock& blob);
    void publishRestoredSelection (const SavedState& state);
    void restoreProgramIndex (const SavedState& state, int libraryIndex);
    void copyCachedState (juce::MemoryBlock& destination) const;
    void keepStateBeforeTransaction();
    void setParameterIfDifferent (const char* id, float wanted, float tolerance);

    IProgramHost& host;
    juce::AudioProcessorValueTreeState& parameters;

    juce::CriticalSection stateLock;

    // The selection and the status: read and written whole under selectionLock.
    mutable juce::CriticalSection selectionLock;
    Selection selection;
    std::optional<ProcessorStatus> status;
    EncryptedBankRequestResolver bankRequestResolver;

    // The parameter transaction: the busy flag and the tone block the audio thread
    // plays while it is set.
    std::atomic<bool> transactionInProgress { false };
    SharedToneBlock sharedTone;

    // The last state blob; copied under its own lock so a copy is never torn.
    juce::MemoryBlock cachedState;
    mutable juce::CriticalSection cachedStateLock;
    std::atomic<bool> keepsStateForTransactions { false };

    PresetLibrary library;

    // Built by the constructor and never changed afterwards.
    std::vector<int> hostPrograms;
    std::atomic<int> hostProgramIndex { 0 };
    std::atomic<int> currentLibraryIndex { 0 };
    ProgramRequestSlot requests;

    // The staged tone and its generation: under stateLock.
    std::optional<StagedTone> stagedTone;
    std::uint32_t stagedToneGeneration = 0;

    // Replaced with the speaker stage, under stateLock and the audio callback lock.
    std::vector<juce::String> availableSpeakerIrIds { reservedIds::identitySpeakerIr };
    std::atomic<double> speakerTailSeconds { 0.0 };

    // The responses of the stage installed last and its tail, under stateLock: empty
    // until an activation installs a stage.
    std::optional<SpeakerImpulseResponseList> installedSpeakerResponses;
    double installedSpeakerTailSeconds = 0.0;
    std::atomic<std::uint64_t> speakerStagesBuilt { 0 };

    // Under stateLock: the programs (project id, revision, preset id) whose document passed
    // validation and bank preparation.
    std::set<juce::String> checkedDocuments;

    std::atomic<bool> keepingPitchInStep { false };

    // Set by the audio thread while it writes the followers; a transaction that has
    // just begun waits for it, so the two never interleave their writes.
    std::atomic<bool> audioWritingFollowers { false };
    void waitForAudioFollowerWrites() const noexcept;
    bool writeStandardPitchFollowers();
};
} // namespace lyr
