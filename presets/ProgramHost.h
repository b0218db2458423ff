#pragma once

#include "engine/RealtimeSampleBankStore.h"
#include "engine/SpeakerIrConvolver.h"
#include "engine/ToneParameterReader.h"
#include "library/AsyncSampleBankLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lyr
{
// The rate and block size of the last prepareToPlay, and whether the instance is
// between prepareToPlay and releaseResources.
struct PlaybackSetup
{
    bool prepared = false;
    double sampleRate = 44100.0;
    int blockSize = 512;
    double processorSampleRate = 0.0; // what JUCE's processor base reports
};

// Speaker stages a serving thread may free once it has left the audio callback lock:
// one the audio thread has switched away from, and one it never switched to.
struct RetiredSpeakerStages
{
    std::unique_ptr<SpeakerIrConvolver> replaced;
    std::unique_ptr<SpeakerIrConvolver> unplayed;
};

// What program selection and host state need of the plug-in instance; the processor
// implements it. Called on the thread that serves a host request (Threads in
// HostThreads.h), with the controller's state lock held.
class IProgramHost
{
public:
    virtual ~IProgramHost() = default;

    virtual juce::AudioProcessorValueTreeState& getParameterTree() = 0;
    virtual const ToneParameterCells& getToneCells() const = 0;
    virtual RealtimeSampleBankStore& getBankStore() = 0;
    virtual AsyncSampleBankLoader& getLoader() = 0;
    virtual PlaybackSetup getPlaybackSetup() const = 0;

    // JUCE's audio callback lock: while it is held no block is processed.
    virtual const juce::CriticalSection& getAudioCallbackLock() const = 0;

    // Installs a new speaker stage, which the audio thread switches to once it has
    // faded the output out for the program switch, and hands back the stages that are
    // no longer played; only with the audio callback lock held.
    virtual RetiredSpeakerStages exchangeSpeakerStage (std::unique_ptr<SpeakerIrConvolver> stage) = 0;

    virtual void setReducerRateFollowsHost (bool follows) = 0;

    // Tells the host of a new latency or of a program it did not ask for, where the
    // host may be called from this thread; elsewhere nothing is said.
    virtual void reportLatency (int samples) = 0;
    virtual void announceProgramChange() = 0;

    virtual void requestAsyncUpdate() = 0;
    virtual void cancelAsyncUpdate() = 0;
};
} // namespace lyr
