#include "engine/VeloranOpalKeysAudioProcessor.h"

#include "engine/ParameterLayout.h"

VeloranOpalKeysAudioProcessor::VeloranOpalKeysAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", lyr::createParameterLayout())
{
}

VeloranOpalKeysAudioProcessor::~VeloranOpalKeysAudioProcessor() = default;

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

    sampleRate = newSampleRate;
    blockSize = juce::jmax (samplesPerBlock, 1);

    sharedTone.store (lyr::readToneParameters (toneCells));

    prepared = true;
}

void VeloranOpalKeysAudioProcessor::releaseResources()
{
    // The host may release from its own thread while JUCE's message thread runs an
    // activation, so this takes the same lock as prepareToPlay.
    const juce::ScopedLock lock (stateLock);

    prepared = false;
}

lyr::ToneParameters VeloranOpalKeysAudioProcessor::readBlockTone() noexcept
{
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

void VeloranOpalKeysAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    juce::ignoreUnused (midi);

    // JUCE's wrapper does not clear output-only buffers between blocks.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    const auto tone = readBlockTone();
    juce::ignoreUnused (tone);
}

double VeloranOpalKeysAudioProcessor::getTailLengthSeconds() const
{
    return 10.0 + speakerTailSeconds.load();
}
