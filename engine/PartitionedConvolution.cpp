#include "engine/PartitionedConvolution.h"

#include "engine/SharedTransforms.h"
#include "engine/SplitComplexProducts.h"

#include <cmath>

namespace lyr
{
namespace
{
using FVO = juce::FloatVectorOperations;

// The response at the processing rate, scaled by the rate ratio as the library scales a
// response it does not normalise.
juce::AudioBuffer<float> responseAtRate (const juce::AudioBuffer<float>& response, double responseRate,
                                         double processingRate)
{
    const int channels = juce::jmin (response.getNumChannels(), 2);
    juce::AudioBuffer<float> result (channels, response.getNumSamples());

    for (int channel = 0; channel < channels; ++channel)
        result.copyFrom (channel, 0, response.getReadPointer (channel), response.getNumSamples());

    if (result.getNumSamples() == 0 || result.getNumChannels() == 0)
    {
        result.setSize (1, 1);
        result.setSample (0, 0, 1.0f);
    }

    if (responseRate != processingRate)
    {
        const double factorReading = responseRate / processingRate;
        juce::AudioBuffer<float> original = result;
        juce::MemoryAudioSource memorySource (original, false);
        juce::ResamplingAudioSource resamplingSource (&memorySource, false, original.getNumChannels());

        const int finalSize = juce::roundToInt (juce::jmax (1.0, original.getNumSamples() / factorReading));
        resamplingSource.setResamplingRatio (factorReading);
        resamplingSource.prepareToPlay (finalSize, responseRate);

        juce::AudioBuffer<float> resampled (original.getNumChannels(), finalSize);
        resamplingSource.getNextAudioBlock ({ &resampled, 0, resampled.getNumSamples() });
        result = std::move (resampled);
    }

    result.applyGain ((float) (responseRate / processingRate));
    return result;
}
} // namespace

void UniformConvolutionPartition::build (const float* samples, size_t numSamples, size_t maximumBlockSize)
{
    blockSize = (size_t) juce::nextPowerOfTwo ((int) maximumBlockSize);
    fftSize = blockSize > 128 ? 2 * blockSize : 4 * blockSize;
    segmentSize = fftSize * 2;
    const int order = juce::roundToInt (std::log2 (fftSize));
    fft = sharedFft (order);
    numSegments = numSamples / (fftSize - blockSize) + 1u;
    numInputSegments = blockSize > 128 ? numSegments : 3 * numSegments;

    inputData.assign (fftSize, 0.0f);
    fftScratch.assign (segmentSize, 0.0f);
    outputData.assign (fftSize * 2, 0.0f);
    tempOutputData.assign (fftSize * 2, 0.0f);
    overlapData.assign (fftSize, 0.0f);
    readyOutput.assign (blockSize, 0.0f);
    nextOutput.assign (blockSize, 0.0f);
    inputSegments.assign (numInputSegments * segmentSize, 0.0f);

    // The same samples at the same sizes transform to the same segments: made once.
    impulseSegments = sharedImpulseSegments (samples, numSamples, blockSize, fftSize, [&] (std::vector<float>& segments) {
        segments.assign (numSegments * segmentSize, 0.0f);
        AlignedFloats impulse (segmentSize), scratch (segmentSize); // where the plans may run
        size_t currentPtr = 0;

        for (size_t i = 0; i < numSegments; ++i)
        {
            std::fill (impulse.begin(), impulse.end(), 0.0f);

            if (i == 0)
                impulse[0] = 1.0f;

            if (samples != nullptr)
                FVO::copy (impulse.data(), samples + currentPtr, (int) juce::jmin (fftSize - blockSize, numSamples - currentPtr));

            fft->forward (impulse.data(), scratch.data());
            prepareForConvolution (impulse.data());
            std::copy (impulse.begin(), impulse.end(), segments.begin() + (std::ptrdiff_t) (i * segmentSize));
            currentPtr += fftSize - blockSize;
        }
    });

    reset();
}

void UniformConvolutionPartition::reset() noexcept
{
    if (touched)
    {
        for (auto* buffer : { &inputData, &overlapData, &tempOutputData, &outputData, &readyOutput, &nextOutput })
            std::fill (buffer->begin(), buffer->end(), 0.0f);

        for (size_t i = 0, index = cleanSegment; i < segmentsWritten; ++i)
        {
            std::fill_n (segment (inputSegments, index), segmentSize, 0.0f);
            index = index > 0 ? index - 1 : numInputSegments - 1;
        }
    }

    currentSegment = 0;
    inputDataPos = 0;
    touched = false;
    cleanSegment = 0;
    segmentsWritten = 0;
    olderStarted = false;
    olderAccumulated = 0;
    olderAreZero = true;
    spreadPending = false;
}

void UniformConvolutionPartition::accumulateOlderSegments (size_t count, size_t newestSegment) noexcept
{
    count = juce::jmin (count, numSegments - 1);

    if (! olderStarted)
    {
        FVO::fill (tempOutputData.data(), 0.0f, (int) (fftSize + 1));
        olderStarted = true;
    }

    // Products of zero segments add exactly +0 to a cleared sum: nothing to form.
    if (olderAreZero)
    {
        olderAccumulated = juce::jmax (olderAccumulated, count);
        return;
    }

    const size_t indexStep = numInputSegments / numSegments;

    for (; olderAccumulated < count; ++olderAccumulated)
    {
        const size_t i = olderAccumulated + 1;
        const size_t index = (newestSegment + i * indexStep) % numInputSegments;
        convolutionProcessingAndAccumulate (segment (inputSegments, index), impulseSegment (i), tempOutputData.data());
        ++work.segmentProducts;
    }
}

void UniformConvolutionPartition::noteSegmentWritten() noexcept
{
    // Segments are written from cleanSegment downwards, one more with every block.
    segmentsWritten = juce::jmax (segmentsWritten,
                                  juce::jmin (numInputSegments, (cleanSegment + numInputSegments - currentSegment) % numInputSegments + 1));
}

void UniformConvolutionPartition::transformAndMultiply (float* inputSegment, bool accumulateOlder) noexcept
{
    noteSegmentWritten();
    FVO::copy (inputSegment, inputData.data(), (int) fftSize);
    fft->forward (inputSegment, fftScratch.data());
    prepareForConvolution (inputSegment);

    // Whatever share of the older segments' sum is still missing (all of it unless it was
    // spread over the block); the next sum starts afresh.
    if (accumulateOlder)
    {
        accumulateOlderSegments (numSegments - 1, currentSegment);
        olderStarted = false;
        olderAccumulated = 0;
    }

    FVO::copy (outputData.data(), tempOutputData.data(), (int) (fftSize + 1));
    convolutionProcessingAndAccumulate (inputSegment, impulseSegment (0), outputData.data());
    interleaveForInverse (outputData.data());
    // The imaginary part of the Nyquist bin, which a real signal's spectrum holds as zero
    // and nothing above writes: left alone, it is whatever the last inverse transform
    // left there. FFTW's real inverse ignores it, but JUCE's own radix transform (which
    // the library engines the tests compare with may run on) reads it back, so one NaN
    // that ever reached such an engine kept it giving NaN for good. Zeroed, it keeps
    // the output of finite input unchanged on every back end.
    outputData[fftSize + 1] = 0.0f;
    fft->inverse (outputData.data(), fftScratch.data());
    work.transforms += 2;
    ++work.segmentProducts;
}

void UniformConvolutionPartition::advanceSegment() noexcept
{
    // The segment just written becomes an older one, and it may hold sound.
    olderAreZero = false;
    currentSegment = currentSegment > 0 ? currentSegment - 1 : numInputSegments - 1;
}

void UniformConvolutionPartition::markTouched() noexcept
{
    if (! touched)
    {
        touched = true;
        cleanSegment = currentSegment;
    }
}

void UniformConvolutionPartition::process (const float* input, float* output, size_t numSamples) noexcept
{
    markTouched();

    for (size_t done = 0; done < numSamples;)
    {
        const bool inputDataWasEmpty = inputDataPos == 0;
        const size_t count = juce::jmin (numSamples - done, blockSize - inputDataPos);

        FVO::copy (inputData.data() + inputDataPos, input + done, (int) count);
        transformAndMultiply (segment (inputSegments, currentSegment), inputDataWasEmpty);
        FVO::add (output + done, outputData.data() + inputDataPos, overlapData.data() + inputDataPos, (int) count);

        inputDataPos += count;

        if (inputDataPos == blockSize)
        {
            FVO::fill (inputData.data(), 0.0f, (int) fftSize);
            inputDataPos = 0;
            // A segment longer than the block carries more than one block of overlap.
            FVO::add (outputData.data() + blockSize, overlapData.data() + blockSize, (int) (fftSize - 2 * blockSize));
            FVO::copy (overlapData.data(), outputData.data() + blockSize, (int) (fftSize - blockSize));
            advanceSegment();
        }

        done += count;
    }
}

// Within the block, slot i of n transforms forward once the block is (2i + 1) / 4n
// through and back once it is (2n + 2i + 1) / 4n through; the products with the older
// segments are spread evenly up to that second point. The odd multiples keep stages
// whose blocks double apart: a stage's transforms fall on odd multiples of its block /
// 4n, which no stage of another block size shares. The sums are formed in the order the
// other modes form them.
void UniformConvolutionPartition::runSpreadWorkDue() noexcept
{
    if (! spreadPending)
        return;

    const size_t slots = (size_t) juce::jmax (1, spreadSlot.count);
    const size_t slot = (size_t) juce::jlimit (0, (int) slots - 1, spreadSlot.index);
    const size_t forwardAt = blockSize * (2 * slot + 1) / (4 * slots);
    const size_t inverseAt = blockSize * (2 * (slots + slot) + 1) / (4 * slots);
    const size_t older = numSegments - 1;
    const size_t olderDue = inputDataPos > inverseAt ? older : (older * inputDataPos + inverseAt - 1) / juce::jmax ((size_t) 1, inverseAt);
    accumulateOlderSegments (olderDue, spreadSegment);

    float* const newest = segment (inputSegments, spreadSegment);

    if (! spreadForwardDone && inputDataPos > forwardAt)
    {
        fft->forward (newest, fftScratch.data());
        prepareForConvolution (newest);
        spreadForwardDone = true;
        ++work.transforms;
    }

    if (! spreadInverseDone && inputDataPos > inverseAt)
    {
        FVO::copy (outputData.data(), tempOutputData.data(), (int) (fftSize + 1));
        convolutionProcessingAndAccumulate (newest, impulseSegment (0), outputData.data());
        interleaveForInverse (outputData.data());
        outputData[fftSize + 1] = 0.0f; // see transformAndMultiply
        fft->inverse (outputData.data(), fftScratch.data());
        FVO::add (outputData.data(), overlapData.data(), (int) blockSize);
        FVO::add (outputData.data() + blockSize, overlapData.data() + blockSize, (int) (fftSize - 2 * blockSize));
        FVO::copy (overlapData.data(), outputData.data() + blockSize, (int) (fftSize - blockSize));
        FVO::copy (nextOutput.data(), outputData.data(), (int) blockSize);
        spreadInverseDone = true;
        ++work.transforms;
        ++work.segmentProducts;
    }
}

// The block just completed becomes the one worked on; the work on the one before has
// all been done (the whole block is past every due point), and its output plays next.
void UniformConvolutionPartition::finishSpreadBlock() noexcept
{
    noteSegmentWritten();
    FVO::copy (segment (inputSegments, currentSegment), inputData.data(), (int) fftSize);
    FVO::fill (inputData.data(), 0.0f, (int) fftSize);
    spreadSegment = currentSegment;
    spreadPending = true;
    spreadForwardDone = false;
    spreadInverseDone = false;
    olderStarted = false;
    olderAccumulated = 0;
    std::swap (readyOutput, nextOutput);
    advanceSegment();
    inputDataPos = 0;
}

void UniformConvolutionPartition::processWithTwoBlockLatency (const float* input, float* output, size_t numSamples) noexcept
{
    markTouched();

    for (size_t done = 0; done < numSamples;)
    {
        const size_t count = juce::jmin (numSamples - done, blockSize - inputDataPos);

        FVO::copy (inputData.data() + inputDataPos, input + done, (int) count);
        FVO::copy (output + done, readyOutput.data() + inputDataPos, (int) count);
        done += count;
        inputDataPos += count;
        runSpreadWorkDue();

        if (inputDataPos == blockSize)
            finishSpreadBlock();
    }
}

void UniformConvolutionPartition::skipSilence (size_t numSamples) noexcept
{
    if (blockSize == 0)
        return;

    // The segment ring's position only names where the newest segment goes; with every
    // segment zero it changes no sum, but it is kept as running would have left it.
    const size_t total = inputDataPos + numSamples;
    const size_t blocks = (total / blockSize) % numInputSegments;
    inputDataPos = total % blockSize;
    currentSegment = (currentSegment + numInputSegments - blocks) % numInputSegments;

    // Everything it holds is zero: as clean as after a reset.
    touched = false;
    segmentsWritten = 0;
    olderStarted = false;
    olderAccumulated = 0;
    olderAreZero = true;
    spreadPending = false;
}

// The forward transform leaves bins 0 .. fftSize / 2 interleaved (floats 0 ..
// fftSize + 1); the products are formed on split real and imaginary halves, which
// vectorise without shuffles, with the Nyquist bin's real part left at fftSize. Split in
// place, the real parts would overwrite imaginary ones not yet read, so those wait in
// the buffer's upper half (from fftSize + 2 on), which nothing reads afterwards.
void UniformConvolutionPartition::prepareForConvolution (float* samples) const noexcept
{
    const size_t half = fftSize / 2;
    float* const spare = samples + fftSize + 2;

    for (size_t i = 1; i < half; i++)
        spare[i] = samples[(i << 1) + 1];

    for (size_t i = 0; i < half; i++)
        samples[i] = samples[i << 1];

    samples[half] = 0;

    for (size_t i = 1; i < half; i++)
        samples[i + half] = spare[i];
}

void UniformConvolutionPartition::convolutionProcessingAndAccumulate (const float* input, const float* impulse,
                                                                      float* output) const noexcept
{
    const size_t half = fftSize / 2;

    accumulateSplitComplexProducts (output, input, impulse, (int) half);
    output[fftSize] += input[fftSize] * impulse[fftSize];
}

// Back from split halves to the bins 0 .. fftSize / 2 the real inverse reads (the
// Nyquist bin is already in place). The imaginary parts wait in the upper half while
// the bins are interleaved from the top down, each pair written above every real part
// still to be read.
void UniformConvolutionPartition::interleaveForInverse (float* samples) const noexcept
{
    const size_t half = fftSize / 2;
    float* const spare = samples + fftSize + 2;

    for (size_t i = 1; i < half; i++)
        spare[i] = samples[half + i];

    for (size_t i = half - 1; i >= 1; i--)
    {
        samples[i << 1] = samples[i];
        samples[(i << 1) + 1] = spare[i];
    }

    samples[1] = 0.f;
}

void PartitionedConvolution::load (const juce::AudioBuffer<float>& response, double responseRate,
                                   const juce::dsp::ProcessSpec& spec, int headSizeRequest, int firstSlot)
{
    const auto resampled = responseAtRate (response, responseRate, spec.sampleRate);
    const int headSize = headSizeRequest <= 0 ? 0 : juce::jmax (64, juce::nextPowerOfTwo (headSizeRequest));
    const int frames = resampled.getNumSamples();
    const int headFrames = headSize == 0 ? frames : juce::jmin (frames, headSize);
    const size_t maximumBlockSize = (size_t) spec.maximumBlockSize;
    responseLength = frames;
    longestBlock = juce::nextPowerOfTwo ((int) juce::jmax ((size_t) 1, maximumBlockSize));
    numStages = 0;

    const auto pointer = [&] (int channel, int start) {
        return resampled.getReadPointer (juce::jmin (resampled.getNumChannels() - 1, channel), start);
    };

    for (size_t channel = 0; channel < numChannels; ++channel)
        head[channel].build (pointer ((int) channel, 0), (size_t) headFrames, maximumBlockSize);

    // A stage of block b starts at 2b or later and holds 2b frames, so the next one, of
    // block 2b, starts at 4b: each stage's latency is covered by the ones before it.
    const int longest = juce::jmax (longestStageBlock, headSize);

    for (int start = headFrames, block = headSize / 2; start < frames; block = juce::jmin (longest, 2 * block))
    {
        jassert (numStages < maxStages && start >= 2 * block);
        const int length = block == longest || numStages + 1 == maxStages ? frames - start : juce::jmin (frames - start, 2 * block);

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            auto& partition = stages[numStages][channel];
            partition.build (pointer ((int) channel, start), (size_t) length, (size_t) block);
            partition.setSpreadSlot ({ (firstSlot + (int) channel) % spreadSlots, spreadSlots });
        }

        longestBlock = juce::jmax (longestBlock, block);
        start += length;
        ++numStages;
    }

    for (size_t stage = numStages; stage < maxStages; ++stage)
        stages[stage] = {};

    tailBuffer.assign (maximumBlockSize, 0.0f);
    stageSum.assign (maximumBlockSize, 0.0f);
}

void PartitionedConvolution::reset() noexcept
{
    for (auto& partition : head)
        partition.reset();

    for (size_t stage = 0; stage < numStages; ++stage)
        for (auto& partition : stages[stage])
            partition.reset();
}

void PartitionedConvolution::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const size_t channels = juce::jmin (numChannels, block.getNumChannels());
    const size_t numSamples = juce::jmin (block.getNumSamples(), tailBuffer.size());

    for (size_t channel = 0; channel < channels; ++channel)
    {
        float* samples = block.getChannelPointer (channel);

        // The stages read the input before the head replaces it with its output.
        for (size_t stage = 0; stage < numStages; ++stage)
        {
            stages[stage][channel].processWithTwoBlockLatency (samples, tailBuffer.data(), numSamples);

            if (stage == 0)
                FVO::copy (stageSum.data(), tailBuffer.data(), (int) numSamples);
            else
                FVO::add (stageSum.data(), tailBuffer.data(), (int) numSamples);
        }

        head[channel].process (samples, samples, numSamples);

        if (numStages > 0)
            FVO::add (samples, stageSum.data(), (int) numSamples);
    }
}

UniformConvolutionPartition::Work PartitionedConvolution::getWork() const noexcept
{
    UniformConvolutionPartition::Work total;

    const auto add = [&total] (const UniformConvolutionPartition& partition) {
        total.transforms += partition.getWork().transforms;
        total.segmentProducts += partition.getWork().segmentProducts;
    };

    for (const auto& partition : head)
        add (partition);

    for (size_t stage = 0; stage < numStages; ++stage)
        for (const auto& partition : stages[stage])
            add (partition);

    return total;
}

void PartitionedConvolution::skipSilence (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    for (auto& partition : head)
        partition.skipSilence ((size_t) numSamples);

    for (size_t stage = 0; stage < numStages; ++stage)
        for (auto& partition : stages[stage])
            partition.skipSilence ((size_t) numSamples);
}
} // namespace lyr
