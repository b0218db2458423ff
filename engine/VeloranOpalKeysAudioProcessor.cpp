/*
 * Audio processor of the instrument. Construction selects the programs offered to the host,
 * publishes a silent bank and activates the initial preset directly. It then posts the first
 * program with a project id for later activation. prepareToPlay and releaseResources run under
 * stateLock and prepare or reset the notes and every stage. Each processBlock reads one tone
 * record, renders the voices, then runs the reducer, reverb, speaker response, saturation and
 * master gain in that order. Each optional stage is reset only in the block it turns off, tracked
 * by its WasActive flag.
 */
#include "engine/VeloranOpalKeysAudioProcessor.h"

#include "engine/KeyboardNoteDrain.h"
#include "engine/NoteDisplayMidi.h"
#include "engine/ParameterLayout.h"
#include "engine/ReducerRate.h"
#include "engine/VoiceEngineSettings.h"
#include "engine/VoiceTraceCadence.h"
#include "library/DecoderKey.h"
#include "library/WmcEwmcSampleDecoder.h"

namespace
{
std::shared_ptr<lyr::IEncryptedSampleDecoder> makeDefaultDecoder()
{
    // Only used when the constructor is given no decoder.
    return std::make_shared<lyr::WmcEwmcSampleDecoder> (lyr::decoderKey, lyr::WmcReadLimits {});
}
} // namespace

VeloranOpalKeysAudioProcessor::VeloranOpalKeysAudioProcessor (std::shared_ptr<lyr::IEncryptedSampleDecoder> givenDecoder)
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", lyr::createParameterLayout()),
      decoder (givenDecoder != nullptr ? std::move (givenDecoder) : makeDefaultDecoder()),
      loader (decoder, bankStore),
      speakerStage (lyr::SpeakerIrConvolver::create())
{
    // Only programs with a project id are offered to the host; if none has one, program 0 stands
    // alone, so the count is never zero.
    for (int i = 0; i < presetLibrary.getNumPrograms(); ++i)
        if (presetLibrary.getProgramSummary (i).projectId.isNotEmpty())
            hostPrograms.push_back (i);

    if (hostPrograms.empty())
        hostPrograms.push_back (0);

    hostProgramCount = (int) hostPrograms.size();

    juce::String error;
    // The voice engine has a bank to adopt before any real bank has been loaded.
    bankStore.publishBank (error, lyr::SampleBank::createSilentPlaceholder());

    // The silent initial preset is made active directly, without a transaction.
    lyr::PresetActivation initial;

    // An empty returned string is taken as success; otherwise the requested ids, JSON and tone
    // keep their defaults.
    if (presetLibrary.createProgramActivation (0, initial).isEmpty())
    {
        const auto& preset = initial.preset;
        activePresetId = preset.id;
        requestedBankId = preset.sampleMapping.encryptedBankId;
        requestedMapping.encryptedBankId = preset.sampleMapping.encryptedBankId;
        requestedMapping.regions = preset.sampleMapping.regions;
        activePresetJson = juce::JSON::toString (preset.toVar(), false, 15);
        sharedTone.store (preset.audio);
        reducerRateFollowsHost = preset.reducerSampleRateFollowsHost;
        setCurrentProgramIndex (0);
    }

    juce::MemoryBlock scratch;
    getStateInformation (scratch);

    startTimer (5);

    // The first factory program is activated shortly after loading, on the message thread.
    for (int hostProgram = 0; hostProgram < (int) hostPrograms.size(); ++hostProgram)
        if (presetLibrary.getProgramSummary (hostPrograms[(size_t) hostProgram]).projectId.isNotEmpty())
        {
            // Each post takes a fresh generation; the break keeps it to the first program with a
            // project id.
            const auto g = programRequests.nextGeneration();
            programRequests.post (g, hostPrograms[(size_t) hostProgram]);
            break;
        }
}

VeloranOpalKeysAudioProcessor::~VeloranOpalKeysAudioProcessor()
{
    // The timer and pending async update are stopped first, so no callback runs while members are
    // torn down.
    stopTimer();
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
    const juce::ScopedLock lock (stateLock);

    // Sounding notes are released and queued keyboard notes dropped, since the voices are
    // re-prepared below.
    noteActivity.releaseAll (juce::Time::getMillisecondCounterHiRes());
    keyboardFifo.discardPending();

    sampleRate = newSampleRate;
    blockSize = juce::jmax (samplesPerBlock, 1);

    voiceEngine.prepare (newSampleRate, samplesPerBlock);
    voiceEngine.adoptBank (bankStore.acquireCurrentBank());

    reducer.prepare (newSampleRate);
    reverb.prepare (newSampleRate);
    speakerStage->prepare (newSampleRate, samplesPerBlock, 2);
    saturation.prepare (newSampleRate);

    // Latency is reported to the host only when the speaker stage's value changed, as after a rate
    // change.
    if (const int latency = speakerStage->getLatencySamples(); latency != getLatencySamples())
        setLatencySamples (latency);

    // The WasActive flags start from the current parameters, so the first block does not reset a
    // stage it never ran.
    const auto tone = lyr::readToneParameters (toneCells);
    sharedTone.store (tone);

    reducerWasActive = tone.reducerEnabled;
    reverbWasActive = tone.reverbEnabled && tone.reverbDryWet > 0.0f;
    currentReverbTailSeconds = reverbWasActive ? lyr::reverbTailSeconds (tone.reverbRoomSize, tone.reverbFreeze) : 0.0;
    speakerWasActive = tone.irEnabled;
    saturationWasActive = tone.saturationEnabled;

    masterGain.prepare (newSampleRate, tone.masterGainDb);

    prepared = true;
}

void VeloranOpalKeysAudioProcessor::releaseResources()
{
    // The host may release from its own thread while JUCE's message thread runs an
    // activation, so this takes the same lock as prepareToPlay.
    const juce::ScopedLock lock (stateLock);

    keyboardFifo.discardPending();
    noteActivity.releaseAll (juce::Time::getMillisecondCounterHiRes());

    prepared = false;

    voiceEngine.resetAll();
    voiceEngine.setBank (nullptr);

    reducer.reset();
    reverb.reset();
    currentReverbTailSeconds = 0.0;
    speakerStage->reset();
    saturation.reset();
}

lyr::ToneParameters VeloranOpalKeysAudioProcessor::readBlockTone() noexcept
{
    // The copy is loaded before the version, so the version checked below is never older than the
    // copy returned.
    const auto copy = sharedTone.load();
    const auto version = sharedTone.version();

    // Odd: a parameter transaction is writing; play from the last complete record.
    if ((version & 1u) != 0)
        return copy;

    const auto fresh = lyr::readToneParameters (toneCells);

    // A changed version means a transaction wrote while the cells were read, so the fresh record
    // may mix old and new values.
    if (sharedTone.version() != version)
        return copy;

    // Storing the fresh record keeps sharedTone current for the next block's fallback.
    sharedTone.store (fresh);
    return fresh;
}

void VeloranOpalKeysAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // JUCE's wrapper does not clear output-only buffers between blocks.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    const double rate = sampleRate.load();
    const double now = juce::Time::getMillisecondCounterHiRes();
    lyr::recordNoteDisplayMidi (noteActivity, midi, now, rate);

    const auto tone = readBlockTone();
    const float reducerRate = lyr::reducerRateForBlock (reducerRateFollowsHost.load(), rate, getSampleRate(),
                                                        tone.reducerSampleRateHz);

    voiceEngine.setPolyphony (tone.polyphony);
    voiceEngine.adoptBank (bankStore.acquireCurrentBank());

    const auto settings = lyr::makeVoiceEngineSettings (tone);

    const double kbNow = juce::Time::getMillisecondCounterHiRes();
    // Keyboard notes are drained before renderBlock, so they are handled in this block.
    lyr::drainKeyboardNotes (keyboardFifo, keyboardGenerationSeen, noteActivity, kbNow,
                             [this, &settings] (int note, int velocity)
                             { voiceEngine.handleKeyboardNote (note, velocity, settings); });

    voiceEngine.renderBlock (buffer, midi, settings);

    lyr::stepVoiceTrace (voiceTelemetry, traceCountdown, buffer.getNumSamples(), rate, kbNow,
                         [this, &settings] (lyr::VoiceTraceFrame& frame)
                         { voiceEngine.captureTraceFrame (frame, settings); });

    // The reducer, speaker stage and saturation reset only in the first block after they are
    // disabled. A stage on in block 1 and off in block 2 is reset in block 2 and left alone in
    // block 3.
    if (tone.reducerEnabled)
        reducer.process (buffer, reducerRate, tone.reducerBitDepth, tone.reducerMode, tone.reducerPostFilterEnabled,
                         tone.reducerPostFilterCutoffPercent, tone.reducerPostFilterSlope);
    else if (reducerWasActive)
        reducer.reset();

    reducerWasActive = tone.reducerEnabled;

    // A dry/wet of 0 counts as off, so the reverb is skipped and reset just as when it is
    // disabled.
    const bool reverbActive = tone.reverbEnabled && tone.reverbDryWet > 0.0f;

    if (reverbActive)
    {
        reverb.process (buffer, tone.reverbDryWet, tone.reverbRoomSize, tone.reverbDamping, tone.reverbWidth,
                        tone.reverbFreeze);
        // Refreshed each block, so getTailLengthSeconds follows the live room size and freeze.
        currentReverbTailSeconds = lyr::reverbTailSeconds (tone.reverbRoomSize, tone.reverbFreeze);
    }
    else
    {
        if (reverbWasActive)
            reverb.reset();

        currentReverbTailSeconds = 0.0;
    }

    reverbWasActive = reverbActive;

    if (tone.irEnabled)
        speakerStage->process (buffer, tone.irIndex, tone.farIrIndex, tone.irDistanceMix, tone.irWet);
    else if (speakerWasActive)
        speakerStage->reset();

    speakerWasActive = tone.irEnabled;

    if (tone.saturationEnabled)
        saturation.process (buffer, tone.saturationDriveDb, tone.saturationMix, tone.saturationOutputDb);
    else if (saturationWasActive)
        saturation.reset();

    saturationWasActive = tone.saturationEnabled;

    // Master gain always runs, last, whatever stages are on.
    masterGain.process (buffer, tone.masterGainDb);
}

double VeloranOpalKeysAudioProcessor::getTailLengthSeconds() const
{
    auto raw = [this] (const char* id) -> const std::atomic<float>* { return parameters.getRawParameterValue (id); };
    const auto* enabled = raw ("reverbEnabled");
    const auto* dryWet = raw ("reverbDryWet");
    const auto* roomSize = raw ("reverbRoomSize");
    const auto* freeze = raw ("reverbFreeze");

    double reverbTail = 0.0;

    // The reverb cells are read directly, so a reverb enabled since the last block already counts;
    // any missing cell leaves the reverb tail at 0.
    if (enabled != nullptr && dryWet != nullptr && roomSize != nullptr && freeze != nullptr
        && enabled->load() >= 0.5f && dryWet->load() > 0.0f)
        reverbTail = lyr::reverbTailSeconds (roomSize->load(), freeze->load() >= 0.5f);

    // At least 10 s of bank tail, plus the larger reverb tail, plus the speaker tail: a 4 s bank,
    // 3 s reverb and 0.5 s speaker tail give 13.5 s.
    return juce::jmax (bankStore.getLongestBankTailSeconds(), 10.0) + juce::jmax (currentReverbTailSeconds.load(), reverbTail)
         + speakerTailSeconds.load();
}
