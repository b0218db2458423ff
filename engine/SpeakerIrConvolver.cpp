#include "engine/SpeakerIrConvolver.h"

#include <cmath>
#include <new>

namespace lyr
{
namespace
{
using Convolution = juce::dsp::Convolution;

// A host rate outside the range responses may have is a broken rate: the library would
// rescale every response by oldRate / newRate (infinite at 0 Hz), so the stage runs at
// the nearest sensible rate instead.
double processingRateFor (double sampleRate) noexcept
{
    if (! std::isfinite (sampleRate))
        return 44100.0;

    return juce::jlimit (SpeakerImpulseResponseLimits::minRate, SpeakerImpulseResponseLimits::maxRate, sampleRate);
}

float unitOrZero (float value) noexcept
{
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
}

// The engine's own copy of a response, cut where its resampled length would pass the
// engine limit.
juce::AudioBuffer<float> engineCopyOf (const SpeakerImpulseResponse& response, double processingRate)
{
    const int frames = response.samples.getNumSamples();
    const double allowed = std::floor ((double) SpeakerIrConvolver::maxEngineFrames * response.sampleRate / processingRate);
    const int framesToUse = allowed < (double) frames ? juce::jmax (1, (int) allowed) : frames;

    juce::AudioBuffer<float> copy (response.samples.getNumChannels(), framesToUse);

    for (int channel = 0; channel < copy.getNumChannels(); ++channel)
        copy.copyFrom (channel, 0, response.samples, channel, 0, framesToUse);

    return copy;
}

void runInPlace (PartitionedConvolution& engine, juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    juce::dsp::AudioBlock<float> block (buffer);
    auto part = block.getSubsetChannelBlock (0, (size_t) numChannels).getSubBlock (0, (size_t) numSamples);
    engine.process (part);
}

// Exactly zero, sample for sample: a NaN or a denormal counts as sound.
bool isExactlySilent (const juce::AudioBuffer<float>& buffer, int start, int numChannels, int numSamples) noexcept
{
    int nonZero = 0;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const float* samples = buffer.getReadPointer (channel, start);

        for (int i = 0; i < numSamples; ++i)
            nonZero += samples[i] != 0.0f ? 1 : 0;
    }

    return nonZero == 0;
}

void fillFrom (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int start,
               int numChannels, int numSamples, bool sourceIsSilent) noexcept
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (sourceIsSilent)
            juce::FloatVectorOperations::clear (destination.getWritePointer (channel), numSamples);
        else
            juce::FloatVectorOperations::copy (destination.getWritePointer (channel),
                                               source.getReadPointer (channel, start), numSamples);
    }
}
} // namespace

SpeakerIrEngine::SpeakerIrEngine (const juce::String& idIn, const juce::String& nameIn, Convolution::NonUniform head)
    : id (idIn), name (nameIn), headSize (head.headSizeInSamples)
{
}

std::unique_ptr<SpeakerIrConvolver> SpeakerIrConvolver::create()
{
    return std::make_unique<SpeakerIrConvolver>();
}

SpeakerIrConvolver::SpeakerIrConvolver() = default;

SpeakerIrConvolver::~SpeakerIrConvolver() = default;

int SpeakerIrConvolver::headSizeFor (int blockSize, int responseFrames) noexcept
{
    // Per sample the head costs about (head / block) and the tail (frames / head)
    // multiply-adds, plus FFTs of twice the block and twice the head length.
    const double balanced = std::sqrt ((double) juce::jmax (1, responseFrames) * (double) juce::jmax (1, blockSize));
    const int above = juce::nextPowerOfTwo ((int) std::ceil (balanced));
    const int nearest = (double) above > balanced * juce::MathConstants<double>::sqrt2 ? above / 2 : above;
    // The stages after the head keep the tail's per-sample cost near that of its longest
    // block whatever the head, so a head longer than 32 blocks only adds products to
    // every block (counted at 32 to 128-sample blocks with 2 s responses).
    const int longestUseful = headBlocksAtMost * juce::nextPowerOfTwo (juce::jmax (1, blockSize));
    return juce::jlimit (minHeadSize, maxHeadSize, juce::jmin (nearest, longestUseful));
}

bool SpeakerIrConvolver::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    const double rate = processingRateFor (sampleRate);
    workingChannels = juce::jlimit (1, 2, numChannels);
    preparedBlockSize = juce::jlimit (1, maxChunkSize, maximumBlockSize);
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) preparedBlockSize, (juce::uint32) workingChannels };

    try
    {
        // "identity" is rebuilt at every rate: kept at an earlier rate, the library would
        // resample and rescale it, and index 0 would no longer leave the sound untouched.
        if (! responses.empty() && responses.front().isIdentity())
            responses.front() = SpeakerImpulseResponse::makeIdentity (rate);
        else
            responses.insert (responses.begin(), SpeakerImpulseResponse::makeIdentity (rate));

        buildEngines (spec);

        for (auto* working : { &dryBuffer, &nearBuffer, &nearFadeBuffer, &farBuffer, &farFadeBuffer })
            working->setSize (workingChannels, preparedBlockSize, false, false, true);
    }
    catch (const std::bad_alloc&)
    {
        engines.clear();
    }

    switchFadeLength = juce::jmax (1, (int) std::nearbyint ((double) (float) rate * 0.02));
    const int rampSteps = (int) std::floor (rate * 0.02);
    wet.setRampLength (rampSteps);
    distance.setRampLength (rampSteps);
    distance.setCurrentAndTarget (0.0f);
    // A fresh stage's target is 0, so its first block ramps the wet mix in from silence; a
    // stage prepared again stays at its last wet mix, and its next change ramps from there.
    wet.setCurrentAndTarget (wet.getTargetValue());

    nearIndex = nearTargetIndex = 0;
    farIndex = farTargetIndex = 0;
    reset();
    return ! engines.empty();
}

void SpeakerIrConvolver::buildEngines (const juce::dsp::ProcessSpec& spec)
{
    engines.clear();
    engines.reserve (responses.size());
    silenceToEmpty = 0;

    for (const auto& response : responses)
    {
        const double framesAtRate = (double) response.samples.getNumSamples() * spec.sampleRate / response.sampleRate;
        const int frames = (int) juce::jmin ((double) maxEngineFrames, std::ceil (framesAtRate));
        const Convolution::NonUniform head { headSizeFor ((int) spec.maximumBlockSize, frames) };

        auto engine = std::make_unique<SpeakerIrEngine> (response.id, response.name, head);
        const auto samples = engineCopyOf (response, spec.sampleRate);

        // Near on spread slots 0 and 1, far on 2 and 3: the two engines that play at once
        // transform at different points of their stages' blocks.
        engine->nearEngine.load (samples, response.sampleRate, spec, head.headSizeInSamples, 0);
        engine->farEngine.load (samples, response.sampleRate, spec, head.headSizeInSamples, 2);

        // Every partition is overlap-add with FFTs of two (below 129 samples four) of its
        // blocks, and a stage's latency is two of its blocks past its start: a zero input
        // empties the engine after the response plus six of its longest blocks.
        engine->partitionPeriod = engine->nearEngine.getLongestBlock();
        engine->silenceToEmpty = frames + 8 * engine->partitionPeriod;

        silenceToEmpty = juce::jmax (silenceToEmpty, engine->silenceToEmpty);
        engines.push_back (std::move (engine));
    }
}

void SpeakerIrConvolver::reset() noexcept
{
    for (auto& engine : engines)
    {
        engine->nearEngine.reset();
        engine->farEngine.reset();
    }

    for (auto* working : { &dryBuffer, &nearBuffer, &nearFadeBuffer, &farBuffer, &farFadeBuffer })
        working->clear();

    nearTargetIndex = nearIndex;
    farTargetIndex = farIndex;
    nearFading = farFading = false;
    nearFadePosition = farFadePosition = 0;

    // Every engine is empty and at the start of its blocks: as good as a long silence.
    silentSamples = silenceToEmpty;
    enginesOutputSilence = true;
    asleep = false;
}

void SpeakerIrConvolver::resetTo (int nearIndexRequest, int farIndexRequest, float distanceMix, float wetMix) noexcept
{
    reset();

    const int lastIndex = juce::jmax (0, (int) engines.size() - 1);
    nearIndex = nearTargetIndex = juce::jlimit (0, lastIndex, nearIndexRequest);
    farIndex = farTargetIndex = juce::jlimit (0, lastIndex, farIndexRequest);
    wet.setCurrentAndTarget (unitOrZero (wetMix));
    distance.setCurrentAndTarget (unitOrZero (distanceMix));
}

int SpeakerIrConvolver::getLatencySamples() const
{
    if (engines.empty())
        return 0;

    return juce::jmax (engines[(size_t) nearIndex]->nearEngine.getLatency(),
                       engines[(size_t) farIndex]->farEngine.getLatency());
}

UniformConvolutionPartition::Work SpeakerIrConvolver::getWork() const noexcept
{
    UniformConvolutionPartition::Work total;

    for (const auto& engine : engines)
        for (const auto* convolution : { &engine->nearEngine, &engine->farEngine })
        {
            const auto work = convolution->getWork();
            total.transforms += work.transforms;
            total.segmentProducts += work.segmentProducts;
        }

    return total;
}

int SpeakerIrConvolver::indexOfImpulseResponse (const juce::String& text) const
{
    for (size_t i = 0; i < responses.size(); ++i)
        if (responses[i].name.trim().equalsIgnoreCase (text))
            return (int) i;

    return -1;
}

void SpeakerIrConvolver::process (juce::AudioBuffer<float>& buffer, int nearIndexRequest, int farIndexRequest,
                                  float distanceMix, float wetMix) noexcept
{
    const int numSamples = buffer.getNumSamples();

    if (engines.empty() || numSamples <= 0)
        return;

    const int numChannels = juce::jmin (workingChannels, buffer.getNumChannels());

    if (numChannels < 1 || preparedBlockSize < 1)
        return;

    const int lastIndex = (int) engines.size() - 1;
    const int nearRequest = juce::jlimit (0, lastIndex, nearIndexRequest);
    const int farRequest = juce::jlimit (0, lastIndex, farIndexRequest);

    wet.setTarget (unitOrZero (wetMix));
    distance.setTarget (unitOrZero (distanceMix));

    // A change that arrives while a fade runs waits for it to end.
    if (! nearFading && nearRequest != nearIndex)
    {
        nearTargetIndex = nearRequest;
        engines[(size_t) nearTargetIndex]->nearEngine.reset();
        nearFadePosition = 0;
        nearFading = true;
    }

    if (! farFading && farRequest != farIndex)
    {
        farTargetIndex = farRequest;
        engines[(size_t) farTargetIndex]->farEngine.reset();
        farFadePosition = 0;
        farFading = true;
    }

    const bool inputIsSilent = buffer.hasBeenCleared();

    for (int start = 0; start < numSamples; start += preparedBlockSize)
        processChunk (buffer, start, juce::jmin (preparedBlockSize, numSamples - start), numChannels, inputIsSilent);
}

void SpeakerIrConvolver::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                                       bool inputIsSilent) noexcept
{
    const bool chunkIsSilent = inputIsSilent || isExactlySilent (buffer, start, numChannels, numSamples);

    // A running crossfade always plays to its end; it starts on a freshly reset engine,
    // so it keeps every engine's history exact.
    if (chunkIsSilent && sleepsInSilence && ! nearFading && ! farFading && silentSamples >= silenceToEmpty
        && enginesOutputSilence)
    {
        skipSilentChunk (numSamples);
        return;
    }

    asleep = false;
    fillFrom (dryBuffer, buffer, start, numChannels, numSamples, inputIsSilent);
    fillFrom (nearBuffer, buffer, start, numChannels, numSamples, inputIsSilent);
    fillFrom (farBuffer, buffer, start, numChannels, numSamples, inputIsSilent);

    runInPlace (engines[(size_t) nearIndex]->nearEngine, nearBuffer, numChannels, numSamples);
    runInPlace (engines[(size_t) farIndex]->farEngine, farBuffer, numChannels, numSamples);

    if (nearFading)
    {
        fillFrom (nearFadeBuffer, buffer, start, numChannels, numSamples, inputIsSilent);
        runInPlace (engines[(size_t) nearTargetIndex]->nearEngine, nearFadeBuffer, numChannels, numSamples);
    }

    if (farFading)
    {
        fillFrom (farFadeBuffer, buffer, start, numChannels, numSamples, inputIsSilent);
        runInPlace (engines[(size_t) farTargetIndex]->farEngine, farFadeBuffer, numChannels, numSamples);
    }

    const float fadeLength = (float) switchFadeLength;
    float* out[2] {};
    const float* dry[2] {};
    const float* nearIn[2] {};
    const float* nearFadeIn[2] {};
    const float* farIn[2] {};
    const float* farFadeIn[2] {};

    for (int channel = 0; channel < numChannels; ++channel)
    {
        out[channel] = buffer.getWritePointer (channel, start);
        dry[channel] = dryBuffer.getReadPointer (channel);
        nearIn[channel] = nearBuffer.getReadPointer (channel);
        nearFadeIn[channel] = nearFadeBuffer.getReadPointer (channel);
        farIn[channel] = farBuffer.getReadPointer (channel);
        farFadeIn[channel] = farFadeBuffer.getReadPointer (channel);
    }

    for (int j = 0; j < numSamples; ++j)
    {
        const float tn = nearFading ? juce::jlimit (0.0f, 1.0f, (float) nearFadePosition / fadeLength) : 0.0f;
        const float tf = farFading ? juce::jlimit (0.0f, 1.0f, (float) farFadePosition / fadeLength) : 0.0f;
        const float w = wet.getNextValue();
        const float d = distance.getNextValue();

        for (int channel = 0; channel < numChannels; ++channel)
        {
            float n = nearIn[channel][j];
            float f = farIn[channel][j];

            if (nearFading)
                n += (nearFadeIn[channel][j] - n) * tn;

            if (farFading)
                f += (farFadeIn[channel][j] - f) * tf;

            out[channel][j] = (1.0f - w) * dry[channel][j] + (n + (f - n) * d) * w;
        }

        if (nearFading)
            ++nearFadePosition;

        if (farFading)
            ++farFadePosition;
    }

    noteSilence (chunkIsSilent, numSamples, numChannels);

    if (nearFading && nearFadePosition >= switchFadeLength)
    {
        nearIndex = nearTargetIndex;
        nearFading = false;
    }

    if (farFading && farFadePosition >= switchFadeLength)
    {
        farIndex = farTargetIndex;
        farFading = false;
    }
}

void SpeakerIrConvolver::skipSilentChunk (int numSamples) noexcept
{
    // The input is the output: (1 - wet) times a zero dry signal plus wet times the
    // engines' exact zeros. Only the mix ramps move on, as they would sample by sample,
    // and the engines' block positions, which decide how what follows is rounded.
    asleep = true;
    engines[(size_t) nearIndex]->nearEngine.skipSilence (numSamples);
    engines[(size_t) farIndex]->farEngine.skipSilence (numSamples);

    for (auto* smoother : { &wet, &distance })
        for (int i = 0; i < numSamples && smoother->isSmoothing(); ++i)
            smoother->getNextValue();
}

void SpeakerIrConvolver::noteSilence (bool chunkIsSilent, int numSamples, int numChannels) noexcept
{
    if (! chunkIsSilent)
    {
        silentSamples = 0;
        enginesOutputSilence = false;
        return;
    }

    silentSamples = juce::jmin (silenceToEmpty, silentSamples + numSamples);

    // A check on what the engines gave, beside the count: anything but exact zeros (a
    // NaN that got in, say) keeps them running until it has passed.
    if (silentSamples >= silenceToEmpty)
    {
        enginesOutputSilence = isExactlySilent (nearBuffer, 0, numChannels, numSamples)
            && isExactlySilent (farBuffer, 0, numChannels, numSamples)
            && (! nearFading || isExactlySilent (nearFadeBuffer, 0, numChannels, numSamples))
            && (! farFading || isExactlySilent (farFadeBuffer, 0, numChannels, numSamples));
    }
}

juce::String adoptImpulseResponses (SpeakerIrConvolver& destination, SpeakerImpulseResponseList&& offered)
{
    SpeakerImpulseResponseList incoming;
    incoming.swap (offered);

    if (auto error = validateImpulseResponses (incoming); error.isNotEmpty())
        return error;

    destination.responses.swap (incoming);
    return {};
}
} // namespace lyr
