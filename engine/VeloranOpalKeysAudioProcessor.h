#pragma once

#include "engine/KeyboardNoteFifo.h"
#include "engine/MasterGain.h"
#include "engine/NoteActivityState.h"
#include "engine/RealtimeSampleBankStore.h"
#include "engine/ReverbStage.h"
#include "engine/SampleRateReducer.h"
#include "engine/SaturationStage.h"
#include "engine/SharedToneBlock.h"
#include "engine/SpeakerIrConvolver.h"
#include "engine/ToneParameterReader.h"
#include "engine/VoiceEngine.h"
#include "engine/VoiceTelemetry.h"
#include "library/AsyncSampleBankLoader.h"
#include "library/EncryptedSampleDecoder.h"
#include "presets/PresetLibrary.h"
#include "presets/ParameterTransaction.h"
#include "presets/ProcessorStatus.h"
#include "presets/ProgramRequest.h"
#include "presets/StagedTone.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lyr
{
// Turns a requested bank id and sample mapping into a decode request for the loader;
// empty when the bank cannot be resolved. Called on the message thread with no lock held.
using EncryptedBankRequestResolver =
    std::function<std::optional<SampleBankDecodeRequest> (const juce::String& bankId, const SampleMapping& mapping)>;
} // namespace lyr

// The plug-in instance: one per instance the host creates.
//
// Threads: the host's audio thread calls processBlock only. prepareToPlay,
// releaseResources and the state and program calls come from the host's thread;
// on Linux JUCE's own message thread may run timers and async updates at the same
// time, so everything those paths share is atomic or taken under stateLock.
class VeloranOpalKeysAudioProcessor : public juce::AudioProcessor,
                                      private juce::AsyncUpdater,
                                      private juce::Timer
{
public:
    // Builds the default sample decoder when none is given.
    explicit VeloranOpalKeysAudioProcessor (std::shared_ptr<lyr::IEncryptedSampleDecoder> decoder = nullptr);
    ~VeloranOpalKeysAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    // Programs: any thread may ask and post; selection runs on the message thread.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int hostProgram) override;
    const juce::String getProgramName (int hostProgram) override;
    void changeProgramName (int hostProgram, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // What the editor and tests reach.
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    lyr::NoteActivityState& getNoteActivity() noexcept { return noteActivity; }
    lyr::VoiceTelemetry& getVoiceTelemetry() noexcept { return voiceTelemetry; }
    lyr::KeyboardNoteFifo& getKeyboardFifo() noexcept { return keyboardFifo; }
    lyr::RealtimeSampleBankStore& getBankStore() noexcept { return bankStore; }
    lyr::AsyncSampleBankLoader& getLoader() noexcept { return loader; }

    lyr::PresetLibrary& getPresetLibrary() noexcept { return presetLibrary; }
    std::optional<lyr::ProcessorStatus> getStatus() const;
    juce::String getActivePresetId() const;
    juce::String getRequestedBankId() const;
    bool isTransactionInProgress() const noexcept { return transactionInProgress.load(); }
    int getCurrentLibraryIndex() const noexcept { return currentLibraryIndex.load(); }
    const std::vector<int>& getHostPrograms() const noexcept { return hostPrograms; }

    // Message thread, under the state lock; for tests and the editor's speaker readout.
    std::vector<juce::String> getAvailableSpeakerIrIds() const;

    bool isPrepared() const noexcept { return prepared.load(); }
    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    int getPreparedBlockSize() const noexcept { return blockSize.load(); }

    // Program selection and its helpers (message thread, under stateLock).
    juce::String selectProgram (int libraryIndex, bool notify, const std::optional<lyr::StagedTone>& staged,
                                std::uint32_t generation);
    std::uint32_t supersedeProgramRequests();
    void setCurrentProgramIndex (int libraryIndex);

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    void keepStandardPitchInStep();
    void setParameterIfDifferent (const char* id, float wanted, float tolerance);
    void runBankRequestStep();
    void setStatus (int code, const juce::String& message);
    void clearStatus();

    juce::String activateProjectProgram (lyr::PresetActivation activation, int libraryIndex, bool notify,
                                         const std::optional<lyr::StagedTone>& staged, std::uint32_t generation);
    juce::String activateReusedProject (lyr::PresetActivation& activation, int libraryIndex, bool notify,
                                        const std::optional<lyr::StagedTone>& staged, std::uint32_t generation);
    juce::String activateDecodedProject (lyr::PresetActivation& activation, int libraryIndex, bool notify,
                                         const std::optional<lyr::StagedTone>& staged, std::uint32_t generation);
    juce::String applyPresetTransaction (const lyr::Preset& preset, bool notify, std::uint32_t generation);
    juce::String resolvePresetSpeakerIrs (lyr::Preset& preset) const;
    void applyHostRateToReducer (lyr::Preset& preset) const;
    juce::String prepareProjectImpulseResponses (lyr::SpeakerImpulseResponseList list,
                                                 std::unique_ptr<lyr::SpeakerIrConvolver>& newStage,
                                                 std::vector<juce::String>& newIds);
    double raiseImpulseResponseTail (double seconds);
    void restoreImpulseResponseTail (double seconds, double previous);
    juce::String checkGeneration (std::uint32_t generation);
    void restoreSnapshot (const lyr::Preset& preset, const lyr::ToneParameters& snapshot);
    juce::String writeToneInTransaction (lyr::ParameterBlockWriteGuard& guard, const lyr::Preset& preset,
                                         bool writeTone, bool notify, std::uint32_t generation);
    void cancelBeforeTransaction();
    void writeStateBlob (juce::MemoryBlock& destination);
    void restoreState (const void* data, int sizeInBytes);
    void copyCachedState (juce::MemoryBlock& destination) const;

    juce::AudioProcessorValueTreeState parameters;
    lyr::ToneParameterCells toneCells { parameters };
    lyr::NoteActivityState noteActivity;
    lyr::VoiceTelemetry voiceTelemetry;
    lyr::RealtimeSampleBankStore bankStore;
    std::shared_ptr<lyr::IEncryptedSampleDecoder> decoder;
    lyr::AsyncSampleBankLoader loader;
    lyr::VoiceEngine voiceEngine;
    std::int32_t traceCountdown = 0;
    lyr::KeyboardNoteFifo keyboardFifo;
    std::int32_t keyboardGenerationSeen = 0;
    lyr::SampleRateReducer reducer;
    lyr::ReverbStage reverb;
    std::unique_ptr<lyr::SpeakerIrConvolver> speakerStage;
    lyr::SaturationStage saturation;
    lyr::MasterGain masterGain;

    // Audio-thread stage flags; prepareToPlay sets them while no block runs.
    bool reducerWasActive = true;
    bool reverbWasActive = false;
    std::atomic<bool> reducerRateFollowsHost { false };
    bool speakerWasActive = true;
    bool saturationWasActive = true;

    juce::CriticalSection stateLock;
    juce::CriticalSection transactionLock;

    // Selection state: read and written under transactionLock.
    juce::String activePresetId { "unassigned" };
    juce::String activeProjectId, requestedProjectId;
    juce::String selectedSpeakerIrId, selectedFarSpeakerIrId;
    std::int64_t activeProjectSourceRevision = 0;
    juce::String requestedBankId { "unassigned.silent" };
    lyr::SampleMapping requestedMapping;
    juce::String activePresetJson;
    lyr::EncryptedBankRequestResolver bankRequestResolver;
    std::optional<lyr::ProcessorStatus> status;
    std::int64_t mappingRevision = 0;

    std::atomic<bool> prepared { false };
    std::atomic<bool> transactionInProgress { false };
    std::atomic<bool> programChangeToAnnounce { false };

    // The last state blob; copied under its own lock so a copy is never torn.
    juce::MemoryBlock cachedState;
    mutable juce::CriticalSection cachedStateLock;

    lyr::SharedToneBlock sharedTone;
    lyr::PresetLibrary presetLibrary { 536870912u };

    // Built by the constructor and never changed afterwards.
    std::vector<int> hostPrograms;
    std::atomic<int> hostProgramCount { 1 };
    std::atomic<int> hostProgramIndex { 0 };
    std::atomic<int> currentLibraryIndex { 0 };
    lyr::ProgramRequestSlot programRequests;

    // The staged tone and its generation: under stateLock.
    std::optional<lyr::StagedTone> stagedTone;
    std::uint32_t stagedToneGeneration = 0;

    // Replaced with the speaker stage (under stateLock and the callback lock).
    std::vector<juce::String> availableSpeakerIrIds { "identity" };

    std::atomic<double> currentReverbTailSeconds { 0.0 };
    std::atomic<double> speakerTailSeconds { 0.0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };

    lyr::ToneParameters readBlockTone() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloranOpalKeysAudioProcessor)
};
