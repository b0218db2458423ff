#pragma once

#include "engine/InstrumentEngine.h"
#include "engine/KeyboardNoteFifo.h"
#include "engine/NoteActivityState.h"
#include "engine/RealtimeSampleBankStore.h"
#include "engine/SpeakerIrConvolver.h"
#include "engine/ToneParameterReader.h"
#include "engine/VoiceTelemetry.h"
#include "library/AsyncSampleBankLoader.h"
#include "library/EncryptedSampleDecoder.h"
#include "presets/ProgramController.h"
#include "processor/EditorFactory.h"
#include "processor/EditorViewMemory.h"
#include "processor/HostThreads.h"
#include "processor/SpeakerStageSlots.h"
#include "shared/Budgets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The plug-in instance: one per instance the host creates. Programs, their activation
// and host state belong to the program controller; this class owns the engine and
// answers the host.
//
// Threads: the host's audio thread calls processBlock only. Program, state and rename
// calls and prepareToPlay/releaseResources come from the host's UI thread; requests
// that write parameters are served on that thread, and the host's component handler is
// never called from inside a host call that changes the plug-in (HostThreads). A
// program the host chose is carried out inside its call where JUCE's client only queues
// the writes for the host (on a thread of its own while an editor is open); the editor's
// own choice is carried out on the message thread and passed on to the host.
// The asynchronous update may also run on JUCE's private message thread, where it only
// runs the bank-request step: it neither writes parameters nor calls the host. When the
// host renders offline, processBlock serves a pending program request itself before
// the block, telling the host nothing; the values reach it with the block's output
// changes. Whatever a program switch changes (tone, speaker stage) the audio thread
// takes up only in silence, between a fade out and a fade in.
class VeloranOpalKeysAudioProcessor : public juce::AudioProcessor,
                                      private juce::AsyncUpdater,
                                      private lyr::IProgramHost,
                                      private lyr::ISpanToneSource,
                                      private juce::AudioProcessorValueTreeState::Listener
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

    // The editor comes from the factory the plug-in installs.
    juce::AudioProcessorEditor* createEditor() override { return editorFactory ? editorFactory (*this) : nullptr; }
    bool hasEditor() const override { return editorFactory != nullptr; }
    void setEditorFactory (lyr::EditorFactory factory) { editorFactory = std::move (factory); }

    // Where this instance's last editor stood; the next one opens there. Message thread.
    lyr::EditorViewMemory& getEditorViewMemory() noexcept { return editorView; }

    // Any thread may ask and post; the request is carried out at once when the call
    // comes on the host's UI thread, else by the next call that may serve it.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int hostProgram) override;
    const juce::String getProgramName (int hostProgram) override;
    void changeProgramName (int hostProgram, const juce::String& newName) override;

    // The editor's own program choice, on the message thread outside any host call.
    void selectProgramFromEditor (int hostProgram);

    // A state the editor puts back while the host closes it (inside the host's call).
    void restoreStateInsideHostCall (const juce::MemoryBlock& state);

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Carries out what is pending (a program request, else the bank request, and the
    // standard-pitch followers) when this thread may write parameters; does nothing
    // elsewhere.
    void servePendingWork();
    bool hasPendingWork() const noexcept;

    lyr::HostThreads& getHostThreads() noexcept { return hostThreads; }

    // Programs, their selection, status and library: the editor's context and tests
    // reach them here rather than through forwarders of the processor's own.
    lyr::ProgramController& getProgramController() noexcept { return programs; }

    // What the editor and tests reach.
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept override { return parameters; }
    lyr::NoteActivityState& getNoteActivity() noexcept { return noteActivity; }
    lyr::VoiceTelemetry& getVoiceTelemetry() noexcept { return voiceTelemetry; }
    lyr::KeyboardNoteFifo& getKeyboardFifo() noexcept { return keyboardFifo; }
    lyr::RealtimeSampleBankStore& getBankStore() noexcept override { return bankStore; }
    lyr::AsyncSampleBankLoader& getLoader() noexcept override { return loader; }

    // The voices, for tests that look at what the blocks played. Read while no block runs.
    const lyr::VoiceEngine& getVoiceEngine() const noexcept { return instrument.getVoices(); }

    // Where the speaker stage last installed holds the responses named "1", "1f", "2"
    // and "2f" (-1 for each one it lacks). Message thread, under the state lock.
    std::array<int, 4> getSpeakerPairIndices();

    // Tells the host the program changed, when this thread may talk to it (the editor
    // after it restored a state behind the host's back).
    void tellHostProgramChanged() { announceProgramChange(); }

    bool isPrepared() const noexcept { return prepared.load(); }
    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    int getPreparedBlockSize() const noexcept { return blockSize.load(); }

private:
    void handleAsyncUpdate() override;
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void serve (lyr::EditAnnouncement announcement);
    void serveInsideHostCall();
    void runWhereWritesAreQueued (const std::function<void()>& work);
    void serveProgramOffline();
    void announceParametersOwed (lyr::EditAnnouncement announcement);
    void announceLatencyOwed (lyr::EditAnnouncement announcement);
    void collectRetiredBanks();

    // lyr::IProgramHost
    const lyr::ToneParameterCells& getToneCells() const override { return toneCells; }
    lyr::PlaybackSetup getPlaybackSetup() const override;
    const juce::CriticalSection& getAudioCallbackLock() const override { return getCallbackLock(); }
    lyr::RetiredSpeakerStages exchangeSpeakerStage (std::unique_ptr<lyr::SpeakerIrConvolver> stage) override;
    void setReducerRateFollowsHost (bool follows) override { reducerRateFollowsHost.store (follows); }
    void reportLatency (int samples) override;
    void announceProgramChange() override;
    void requestAsyncUpdate() override;
    void cancelAsyncUpdate() override;
    bool mayTellHostHere() const;

    // lyr::ISpanToneSource: the tone in play, or a program switch through silence.
    lyr::SpanTone toneForSpan (lyr::StageChain& stages) noexcept override;

    lyr::ToneParameters readBlockTone() noexcept;
    void adoptProgram (std::uint64_t toneVersion, lyr::StageChain& stages) noexcept;
    void adoptPlayingTone (const lyr::ToneParameters& tone, std::uint64_t toneVersion) noexcept;

    lyr::HostThreads hostThreads;
    juce::AudioProcessorValueTreeState parameters;
    lyr::ToneParameterCells toneCells { parameters };
    lyr::NoteActivityState noteActivity;
    lyr::VoiceTelemetry voiceTelemetry;
    lyr::RealtimeSampleBankStore bankStore;
    std::shared_ptr<lyr::IEncryptedSampleDecoder> decoder;
    lyr::AsyncSampleBankLoader loader;
    lyr::InstrumentEngine instrument;
    lyr::KeyboardNoteFifo keyboardFifo;
    lyr::SpeakerStageSlots speakerStages;
    // Looked up when a stage is installed, so the editor never reads a stage the
    // audio thread may be switching.
    std::array<std::atomic<int>, 4> speakerPairIndices { { { -1 }, { -1 }, { -1 }, { -1 } } };

    // A program switch (any parameter transaction) fades the output out on the tone in
    // play, the new tone and stages are adopted in silence, and the output fades back in
    // (the chain's switch fade). Audio thread, and prepareToPlay while no block runs.
    lyr::ToneParameters playingTone;
    std::uint64_t adoptedToneVersion = 0;
    bool playingRateFollowsHost = false;
    std::atomic<bool> reducerRateFollowsHost { false };

    std::atomic<bool> prepared { false };

    // Set while a bank request waits for the asynchronous update or the next serving call.
    std::atomic<bool> bankRequestWanted { false };

    // Set by the audio thread when an offline block switched a program in; the host's UI
    // thread passes the parameter values on at its next serving call and clears it.
    std::atomic<bool> parametersOwedToHost { false };

    // A latency the host could not be told inside its call (-1: none owed), and a
    // standard-pitch input changed where the followers could not be written yet.
    std::atomic<int> latencyOwedToHost { -1 };
    std::atomic<bool> pitchOutOfStep { false };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };

    lyr::ProgramController programs { *this, lyr::budgets::libraryResidentBytes };
    lyr::EditorFactory editorFactory;
    lyr::EditorViewMemory editorView; // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloranOpalKeysAudioProcessor)
};
