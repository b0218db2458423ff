#include "processor/VeloranOpalKeysAudioProcessor.h"

#include "engine/NoteDisplayMidi.h"
#include "engine/ReducerRate.h"
#include "library/DecoderKey.h"
#include "library/WmcEwmcSampleDecoder.h"
#include "processor/IdleTimerThread.h"
#include "shared/ParameterLayout.h"

#include <array>
#include <thread>
#include <tuple>

namespace
{
// The inputs that follow whichever one the standard-pitch mode names.
constexpr std::array<const char*, 4> standardPitchIds { "standardPitchInputMode", "standardPitchCents",
                                                        "standardPitchA4Hz", "standardPitchCrystalKHz" };

std::shared_ptr<lyr::IEncryptedSampleDecoder> makeDefaultDecoder()
{
    return std::make_shared<lyr::WmcEwmcSampleDecoder> (lyr::decoderKey, lyr::WmcReadLimits {});
}
} // namespace

VeloranOpalKeysAudioProcessor::VeloranOpalKeysAudioProcessor (std::shared_ptr<lyr::IEncryptedSampleDecoder> givenDecoder)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", lyr::createParameterLayout()),
      decoder (givenDecoder != nullptr ? std::move (givenDecoder) : makeDefaultDecoder()),
      loader (decoder, bankStore),
      speakerStages (lyr::SpeakerIrConvolver::create())
{
    // JUCE's parameter tree copies the parameters' values into its ValueTree on a timer
    // of its own, ten times a second and never less than twice. Nothing of ours reads that
    // tree but through copyState, which copies them first, and the editor's controls
    // follow the parameters themselves: the timer only kept JUCE's timer thread awake.
    // It is the tree's private juce::Timer base, which JUCE offers no call to stop; a
    // C-style cast is the one conversion the language allows to an inaccessible base.
    ((juce::Timer&) parameters).stopTimer();
    lyr::releaseTimerThreadWhenIdle();

    // The silent bank cannot exceed a budget; without it the voices simply stay silent.
    juce::String error;
    std::ignore = bankStore.publishBank (error, lyr::SampleBank::createSilentPlaceholder());

    programs.activateInitialPreset();

    // The first factory program is carried out here, before the host reads a single
    // parameter: no host listens yet, so there is nothing to announce, and nothing of
    // it is left for a thread that would have to tell the host later.
    programs.postFirstProjectProgram();
    serve (lyr::EditAnnouncement::none);
    programs.keepStateForTransactions();

    for (const auto* id : standardPitchIds)
        parameters.addParameterListener (id, this);
}

VeloranOpalKeysAudioProcessor::~VeloranOpalKeysAudioProcessor()
{
    for (const auto* id : standardPitchIds)
        parameters.removeParameterListener (id, this);

    cancelPendingUpdate();

    // The loader's own destructor then waits for its thread before the decoder and
    // the bank store go.
    loader.cancelAllRequests();
}

const juce::String VeloranOpalKeysAudioProcessor::getName() const
{
    return "Veloran Opal Keys";
}

bool VeloranOpalKeysAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainInputChannelSet().size() == 0
        && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

void VeloranOpalKeysAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    const lyr::HostThreads::HostChangeCall hostCall;
    const juce::ScopedLock lock (programs.getStateLock());

    noteActivity.releaseAll (juce::Time::getMillisecondCounterHiRes());
    keyboardFifo.discardPending();

    sampleRate = newSampleRate;
    blockSize = juce::jmax (samplesPerBlock, 1);

    const auto tone = lyr::readToneParameters (toneCells);
    programs.getSharedTone().store (tone);
    adoptPlayingTone (tone, programs.getSharedTone().version());

    instrument.prepare (newSampleRate, samplesPerBlock, tone);
    instrument.getVoices().adoptBank (bankStore.acquireCurrentBank());

    // No block runs: a stage installed since the last block plays from the first block on.
    auto retired = speakerStages.settle();
    auto& speakerStage = speakerStages.playing();
    speakerStage.prepare (newSampleRate, samplesPerBlock, 2);

    reportLatency (speakerStage.getLatencySamples());

    prepared = true;
}

void VeloranOpalKeysAudioProcessor::releaseResources()
{
    // The host may release while a bank request runs on JUCE's private thread, so this
    // takes the same lock as prepareToPlay.
    const lyr::HostThreads::HostChangeCall hostCall;
    const juce::ScopedLock lock (programs.getStateLock());

    keyboardFifo.discardPending();
    noteActivity.releaseAll (juce::Time::getMillisecondCounterHiRes());

    prepared = false;

    instrument.reset();
    instrument.getVoices().setBank (nullptr);

    auto retired = speakerStages.settle();
    speakerStages.playing().reset();
}

lyr::ToneParameters VeloranOpalKeysAudioProcessor::readBlockTone() noexcept
{
    auto& sharedTone = programs.getSharedTone();
    const auto copy = sharedTone.load();
    const auto version = sharedTone.version();

    // Odd: a parameter transaction is writing; play from the last complete record.
    if ((version & 1u) != 0)
        return copy;

    const auto fresh = lyr::readToneParameters (toneCells);

    if (sharedTone.version() != version)
        return copy;

    sharedTone.store (fresh);
    return fresh;
}

void VeloranOpalKeysAudioProcessor::adoptPlayingTone (const lyr::ToneParameters& tone, std::uint64_t toneVersion) noexcept
{
    playingTone = tone;
    adoptedToneVersion = toneVersion;
    playingRateFollowsHost = reducerRateFollowsHost.load();
}

lyr::SpanTone VeloranOpalKeysAudioProcessor::toneForSpan (lyr::StageChain& stages) noexcept
{
    auto& sharedTone = programs.getSharedTone();
    const auto version = sharedTone.version();
    auto& switchFade = stages.getSwitchFade();

    if (switchFade.isClosed())
    {
        // Silent: the new program comes in once its transaction is over.
        if ((version & 1u) == 0)
            adoptProgram (version, stages);
    }
    else if (version == adoptedToneVersion)
    {
        const auto tone = readBlockTone();

        // A parameter written after a transaction began is seen only with that
        // transaction's version: the tone just read belongs to the tone in play.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (sharedTone.version() == version)
            playingTone = tone;
        else
            switchFade.close();
    }
    else
    {
        // A program switch: the old program plays on, fading out, until the output is silent.
        switchFade.close();
    }

    const float reducerRate = lyr::reducerRateForBlock (playingRateFollowsHost, sampleRate.load(), getSampleRate(),
                                                        playingTone.reducerSampleRateHz);
    return { playingTone, reducerRate, &speakerStages.playing() };
}

void VeloranOpalKeysAudioProcessor::adoptProgram (std::uint64_t toneVersion, lyr::StageChain& stages) noexcept
{
    const auto tone = readBlockTone();
    std::atomic_thread_fence (std::memory_order_acquire);

    // Another transaction began meanwhile: stay silent until it is over too.
    if (programs.getSharedTone().version() != toneVersion)
        return;

    adoptPlayingTone (tone, toneVersion);
    speakerStages.adoptInstalled();

    // The output is silent, so every stage may start the new program from nothing.
    stages.restartAt (tone, speakerStages.playing());
}

void VeloranOpalKeysAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const lyr::HostThreads::AudioCallbackMark audioCallback;

    // JUCE's wrapper does not clear output-only buffers between blocks.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // An offline render runs at no fixed speed, so a program request must not land
    // wherever the wall clock puts it: the block after the request plays the new program.
    if (isNonRealtime() && programs.hasPendingProgram())
        serveProgramOffline();

    // A standard-pitch input the host's automation set before this block (JUCE's client
    // applies it on this thread): the others follow here, where JUCE's client queues
    // them for the host, because with no editor open no other thread would do it.
    if (pitchOutOfStep.exchange (false))
    {
        const lyr::HostThreads::EditScope scope (lyr::EditAnnouncement::none);

        if (! programs.keepStandardPitchInStepOnAudioThread())
            pitchOutOfStep = true;
    }

    const double now = juce::Time::getMillisecondCounterHiRes();
    lyr::recordNoteDisplayMidi (noteActivity, midi, now, sampleRate.load());

    lyr::BlockInputs inputs;
    inputs.bankStore = &bankStore;
    inputs.keyboard = &keyboardFifo;
    inputs.keyboardDisplay = &noteActivity;
    inputs.telemetry = &voiceTelemetry;
    inputs.nowMs = juce::Time::getMillisecondCounterHiRes();
    instrument.renderBlock (buffer, midi, *this, inputs);
}

double VeloranOpalKeysAudioProcessor::getTailLengthSeconds() const
{
    auto raw = [this] (const char* id) -> const std::atomic<float>* { return parameters.getRawParameterValue (id); };
    const auto* enabled = raw ("reverbEnabled");
    const auto* dryWet = raw ("reverbDryWet");
    const auto* roomSize = raw ("reverbRoomSize");
    const auto* freeze = raw ("reverbFreeze");

    double reverbTail = 0.0;

    if (enabled != nullptr && dryWet != nullptr && roomSize != nullptr && freeze != nullptr
        && enabled->load() >= 0.5f && dryWet->load() > 0.0f)
        reverbTail = lyr::reverbTailSeconds (roomSize->load(), freeze->load() >= 0.5f);

    return juce::jmax (bankStore.getLongestBankTailSeconds(), 10.0) + juce::jmax (instrument.getStages().getReverbTailSeconds(), reverbTail)
        + programs.getSpeakerTailSeconds();
}

//==============================================================================
int VeloranOpalKeysAudioProcessor::getNumPrograms() { return programs.getNumPrograms(); }
int VeloranOpalKeysAudioProcessor::getCurrentProgram() { return programs.getCurrentProgram(); }
const juce::String VeloranOpalKeysAudioProcessor::getProgramName (int hostProgram) { return programs.getProgramName (hostProgram); }

void VeloranOpalKeysAudioProcessor::setCurrentProgram (int hostProgram)
{
    // The host's Program parameter asks: the host already knows, and hears nothing back.
    const lyr::HostThreads::HostChangeCall hostCall;
    programs.setCurrentProgram (hostProgram);

    // Rendering offline, the next block switches the program in, at the audio position of
    // this call; served here, the render would run on meanwhile, as far as the wall clock
    // lets it.
    if ((isNonRealtime() && prepared.load()) || lyr::HostThreads::isInAudioCallback())
        return;

    if (hostThreads.isHostUiThread())
        serveInsideHostCall();
    else
        triggerAsyncUpdate(); // served there when JUCE's message thread is the host's UI thread
}

void VeloranOpalKeysAudioProcessor::serveInsideHostCall()
{
    runWhereWritesAreQueued ([this] { serve (lyr::EditAnnouncement::none); });
}

void VeloranOpalKeysAudioProcessor::runWhereWritesAreQueued (const std::function<void()>& work)
{
    // JUCE's client queues the writes of any thread but its message thread for the next
    // block's output changes, and passes those of its message thread on to the host at
    // once. With no editor open the host's UI thread is not that thread, so the work is
    // done right here; with one open it is, so the work runs on a thread of its own while
    // the host's call waits for it. Either way the call returns with the work done and
    // nothing said to the host, which takes the values in through what it reads, as
    // after a restore.
    if (! hostThreads.isHostedByVst3() || ! juce::MessageManager::existsAndIsCurrentThread())
    {
        work();
        return;
    }

    try
    {
        std::thread worker (work);
        worker.join();
    }
    catch (...)
    {
        triggerAsyncUpdate(); // no thread to be had: a program request waits for after the call
    }
}

void VeloranOpalKeysAudioProcessor::restoreStateInsideHostCall (const juce::MemoryBlock& state)
{
    // The editor ends an audition as the host closes it: inside the host's call, so the
    // sound it began with comes back without a word to the host.
    const lyr::HostThreads::HostChangeCall hostCall;
    runWhereWritesAreQueued ([this, &state] {
        programs.setStateInformation (state.getData(), (int) state.getSize());
        serve (lyr::EditAnnouncement::none);
    });
}

void VeloranOpalKeysAudioProcessor::selectProgramFromEditor (int hostProgram)
{
    // The user chose it in the window: no host call runs, so the host is told of the
    // program and of its values, as of any edit the user makes there.
    programs.setCurrentProgram (hostProgram);
    servePendingWork();
}

void VeloranOpalKeysAudioProcessor::changeProgramName (int hostProgram, const juce::String& newName)
{
    programs.changeProgramName (hostProgram, newName);
}

void VeloranOpalKeysAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    // Exactly what the parameters hold now. Nothing pending is carried out first: a
    // request the host made before its last edits would overwrite them in the blob.
    programs.getStateInformation (destination);
}

void VeloranOpalKeysAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const lyr::HostThreads::HostChangeCall hostCall;
    programs.setStateInformation (data, sizeInBytes);

    // The restored program is switched in before the host re-reads the parameters,
    // which it does after every restore; its selection writes no parameter, and JUCE's
    // client passes nothing on while the host restores: nothing is announced.
    if (hostThreads.isHostUiThread() && ! lyr::HostThreads::isInAudioCallback())
        serve (lyr::EditAnnouncement::none);
}

void VeloranOpalKeysAudioProcessor::serveProgramOffline()
{
    // The audio thread holds JUCE's callback lock, which a selection in a host call takes
    // inside the state lock: when a host call holds the state lock, wait for the next block.
    const juce::ScopedTryLock lock (programs.getStateLock());

    if (! lock.isLocked() || programs.isTransactionInProgress())
        return;

    // Nothing is told to the host from here: the parameter writes reach JUCE's output
    // queue, and the host's UI thread hears of them at its next call.
    const lyr::HostThreads::EditScope scope (lyr::EditAnnouncement::none);

    for (int pass = 0; pass < 8 && programs.hasPendingProgram(); ++pass)
        if (programs.servePendingProgram())
            parametersOwedToHost = true;
}

void VeloranOpalKeysAudioProcessor::announceParametersOwed (lyr::EditAnnouncement announcement)
{
    if (announcement != lyr::EditAnnouncement::byWrapper || ! parametersOwedToHost.exchange (false))
        return;

    // A program switched in by an offline block wrote the parameters where the host could
    // not be told; pass every value on again now that it can be.
    for (auto* parameter : getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValue());
        parameter->endChangeGesture();
    }
}

void VeloranOpalKeysAudioProcessor::servePendingWork()
{
    if (hostThreads.mayServeHere())
        serve (hostThreads.announcementHere());
}

bool VeloranOpalKeysAudioProcessor::hasPendingWork() const noexcept
{
    return programs.hasPendingProgram() || bankRequestWanted.load() || pitchOutOfStep.load()
        || parametersOwedToHost.load() || latencyOwedToHost.load() >= 0;
}

void VeloranOpalKeysAudioProcessor::serve (lyr::EditAnnouncement announcement)
{
    // Called again from inside a selection (a listener posting a request): the outer
    // call takes the new request once the running selection has ended.
    if (programs.isTransactionInProgress())
        return;

    const lyr::HostThreads::EditScope scope (announcement);
    announceParametersOwed (announcement);
    announceLatencyOwed (announcement);
    bool selected = false;

    // Each pass takes the newest request; one posted meanwhile is taken by the next.
    for (int pass = 0; pass < 8 && programs.hasPendingProgram(); ++pass)
        selected = programs.servePendingProgram() || selected;

    // A selection publishes its own bank or schedules the bank request itself.
    if (! selected && bankRequestWanted.exchange (false))
        programs.runBankRequestStep();

    pitchOutOfStep = false;
    programs.keepStandardPitchInStep();
    collectRetiredBanks();
}

void VeloranOpalKeysAudioProcessor::collectRetiredBanks()
{
    // The bank a switch replaced stays until the audio thread has moved on from it; the
    // next call that serves the host (or the asynchronous update) frees it, instead of
    // the next switch.
    const juce::ScopedLock lock (programs.getStateLock());
    bankStore.collectRetiredBanks();
    loader.collectRetiredBanksSoon();
}

void VeloranOpalKeysAudioProcessor::handleAsyncUpdate()
{
    if (hostThreads.mayServeHere())
    {
        servePendingWork();
        return;
    }

    // JUCE's private thread: a program request waits for the host's next call, and the
    // bank request neither writes parameters nor calls the host.
    if (bankRequestWanted.exchange (false))
        programs.runBankRequestStep();

    collectRetiredBanks();
}

void VeloranOpalKeysAudioProcessor::requestAsyncUpdate()
{
    bankRequestWanted = true;
    triggerAsyncUpdate();
}

void VeloranOpalKeysAudioProcessor::cancelAsyncUpdate()
{
    bankRequestWanted = false;
    cancelPendingUpdate();
}

void VeloranOpalKeysAudioProcessor::parameterChanged (const juce::String&, float)
{
    // The followers the plug-in writes itself come back here; they change nothing more.
    if (lyr::HostThreads::isPluginWriting())
        return;

    // A change of the host's (or of the editor's gesture, which arrives the same way):
    // the other inputs follow without a word to the host inside its call. Where JUCE's
    // client would pass the writes on at once, they wait for the asynchronous update
    // after the call; on the audio thread and on JUCE's private thread, for the next
    // serving call.
    const lyr::HostThreads::HostChangeCall hostCall;
    pitchOutOfStep = true;

    if (hostThreads.mayServeHere())
    {
        const lyr::HostThreads::EditScope scope (lyr::EditAnnouncement::none);
        pitchOutOfStep = false;
        programs.keepStandardPitchInStep();
    }
    else if (hostThreads.isHostUiThread() && ! lyr::HostThreads::isInAudioCallback())
    {
        triggerAsyncUpdate();
    }
}

//==============================================================================
lyr::PlaybackSetup VeloranOpalKeysAudioProcessor::getPlaybackSetup() const
{
    return { prepared.load(), sampleRate.load(), blockSize.load(), getSampleRate() };
}

lyr::RetiredSpeakerStages VeloranOpalKeysAudioProcessor::exchangeSpeakerStage (std::unique_ptr<lyr::SpeakerIrConvolver> stage)
{
    // Prepared, the audio thread switches at the silent point of the program's fade;
    // otherwise no block runs and the next prepareToPlay switches.
    if (stage != nullptr)
    {
        // A stage plays with "identity" at index 0, which its preparation puts in
        // front when it is not there yet: count it in either way, as the tone does.
        const auto& responses = stage->getImpulseResponses();
        const int identityAhead = ! responses.empty() && responses.front().isIdentity() ? 0 : 1;
        static const char* const pairNames[] = { "1", "1f", "2", "2f" };

        for (size_t i = 0; i < speakerPairIndices.size(); ++i)
        {
            const int index = stage->indexOfImpulseResponse (pairNames[i]);
            speakerPairIndices[i].store (index >= 0 ? index + identityAhead : -1);
        }
    }

    return speakerStages.install (std::move (stage));
}

std::array<int, 4> VeloranOpalKeysAudioProcessor::getSpeakerPairIndices()
{
    const juce::ScopedLock lock (programs.getStateLock());
    std::array<int, 4> indices {};
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = speakerPairIndices[i].load();
    return indices;
}

bool VeloranOpalKeysAudioProcessor::mayTellHostHere() const
{
    // JUCE's client tells the host synchronously only on its message thread; anywhere
    // else it defers to that thread, which is not the host's until a run loop attaches.
    if (! hostThreads.isHostedByVst3())
        return juce::MessageManager::existsAndIsCurrentThread() && ! lyr::HostThreads::isInsideHostChange();

    return hostThreads.announcementHere() == lyr::EditAnnouncement::byWrapper;
}

void VeloranOpalKeysAudioProcessor::reportLatency (int samples)
{
    // The speaker stage has no latency today. A change reaches the host at the next
    // point where it may be called, never inside its activation call.
    if (samples == getLatencySamples())
        latencyOwedToHost = -1;
    else if (mayTellHostHere())
        setLatencySamples (samples);
    else
        latencyOwedToHost = samples;
}

void VeloranOpalKeysAudioProcessor::announceLatencyOwed (lyr::EditAnnouncement announcement)
{
    if (announcement != lyr::EditAnnouncement::byWrapper)
        return;

    if (const int samples = latencyOwedToHost.exchange (-1); samples >= 0)
        setLatencySamples (samples);
}

void VeloranOpalKeysAudioProcessor::announceProgramChange()
{
    // Never inside a host call. Made after the host's own request has been carried
    // out, JUCE's client finds its Program parameter already naming the program and
    // says nothing; a program the host did not ask for is reported.
    if (mayTellHostHere())
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}
