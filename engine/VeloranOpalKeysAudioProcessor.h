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

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// The plug-in instance: one per instance the host creates.
//
// Threads: the host's audio thread calls processBlock only. prepareToPlay,
// releaseResources and the state and program calls come from the host's thread;
// on Linux JUCE's own message thread may run timers and async updates at the same
// time, so everything those paths share is atomic or taken under stateLock.
class VeloranOpalKeysAudioProcessor : public juce::AudioProcessor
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

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // What the editor and tests reach.
    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }
    lyr::NoteActivityState& getNoteActivity() noexcept { return noteActivity; }
    lyr::VoiceTelemetry& getVoiceTelemetry() noexcept { return voiceTelemetry; }
    lyr::KeyboardNoteFifo& getKeyboardFifo() noexcept { return keyboardFifo; }
    lyr::RealtimeSampleBankStore& getBankStore() noexcept { return bankStore; }
    lyr::AsyncSampleBankLoader& getLoader() noexcept { return loader; }

    bool isPrepared() const noexcept { return prepared.load(); }
    double getPreparedSampleRate() const noexcept { return sampleRate.load(); }
    int getPreparedBlockSize() const noexcept { return blockSize.load(); }

private:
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

    std::atomic<bool> prepared { false };
    lyr::SharedToneBlock sharedTone;

    std::atomic<double> currentReverbTailSeconds { 0.0 };
    std::atomic<double> speakerTailSeconds { 0.0 };
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 512 };

    lyr::ToneParameters readBlockTone() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloranOpalKeysAudioProcessor)
};
