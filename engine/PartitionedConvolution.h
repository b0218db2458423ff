#pragma once

#include "engine/AlignedFloats.h"
#include "engine/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace lyr
{
// One channel of uniformly partitioned overlap-add convolution. The arithmetic, and the
// order of every operation, is that of juce::dsp::Convolution's engines; only the FFT
// differs (our own FFTW plans, with SIMD, against JUCE's unaligned ones), which moves
// the output by a rounding or so. What this adds is access to the block position, so
// that an engine holding nothing but zeros can be moved on without running it.
class UniformConvolutionPartition
{
public:
    // Allocates. samples may be null when numSamples is 0.
    void build (const float* samples, size_t numSamples, size_t maximumBlockSize);

    void reset() noexcept;

    // No latency: every call transforms the block so far.
    void process (const float* input, float* output, size_t numSamples) noexcept;

    // Two blocks of latency: a full block is transformed, multiplied and transformed back
    // during the block after it, a share at a time, and played in the block after that.
    // The transforms are the only steps that cannot be split; the slot puts them at
    // their own points of the block, so that partitions with different slots running
    // side by side do not transform in the same call.
    struct SpreadSlot
    {
        int index = 0;
        int count = 1;
    };
    void setSpreadSlot (SpreadSlot slot) noexcept { spreadSlot = slot; }
    void processWithTwoBlockLatency (const float* input, float* output, size_t numSamples) noexcept;

    // Where processing numSamples of silence would leave the partition, with none of its
    // work: only valid while everything it holds is zero, which then stays so.
    void skipSilence (size_t numSamples) noexcept;

    size_t getBlockSize() const noexcept { return blockSize; }
    size_t getBlockPosition() const noexcept { return inputDataPos; }
    size_t getNumSegments() const noexcept { return numSegments; }

    // What the calls so far did, counted: forward and inverse transforms, and products of
    // a transformed input segment with a response segment.
    struct Work
    {
        size_t transforms = 0;
        size_t segmentProducts = 0;
    };
    const Work& getWork() const noexcept { return work; }

private:
    void transformAndMultiply (float* inputSegment, bool accumulateOlderSegments) noexcept;
    void accumulateOlderSegments (size_t count, size_t newestSegment) noexcept;
    void noteSegmentWritten() noexcept;
    void runSpreadWorkDue() noexcept;
    void finishSpreadBlock() noexcept;
    void prepareForConvolution (float* samples) const noexcept;
    void convolutionProcessingAndAccumulate (const float* input, const float* impulse, float* output) const noexcept;
    void interleaveForInverse (float* samples) const noexcept;
    void advanceSegment() noexcept;
    void markTouched() noexcept;
    float* segment (AlignedFloats& segments, size_t index) noexcept { return segments.data() + index * segmentSize; }
    const float* impulseSegment (size_t index) const noexcept { return impulseSegments->data() + index * segmentSize; }

    size_t blockSize = 0, fftSize = 0, segmentSize = 0, numSegments = 0, numInputSegments = 0;
    size_t currentSegment = 0, inputDataPos = 0;
    // What reset must clear: nothing until the partition runs, then the input segments
    // written since it last held only zeros (from cleanSegment down, one per block),
    // which keeps a reset of a long, briefly used or idle engine cheap.
    bool touched = false;
    size_t cleanSegment = 0, segmentsWritten = 0;
    // The sum over the older input segments (all but the newest) that the newest one's
    // product is added to: with two blocks of latency it is built up a share at a time,
    // in the same order as all at once. olderStarted: tempOutputData cleared for it;
    // olderAccumulated: segments added so far; olderAreZero: every older segment is zero
    // (after a reset or a skip), so the sum is exactly +0 and the products need not be
    // formed.
    bool olderStarted = false, olderAreZero = true;
    size_t olderAccumulated = 0;
    // Two blocks of latency: the segment of the block completed last, to be worked on
    // during this one (none after a reset or a skip, when it holds only zeros), and how
    // far that work has got. nextOutput is what the work gives, played from the next
    // block on; readyOutput is what plays now.
    SpreadSlot spreadSlot;
    bool spreadPending = false, spreadForwardDone = false, spreadInverseDone = false;
    size_t spreadSegment = 0;
    Work work;
    // Shared with every partition of the same size (the FFT) and of the same response
    // (the transformed segments), here and in the other instances: read only.
    std::shared_ptr<const RealFft> fft;
    std::shared_ptr<const std::vector<float>> impulseSegments;
    // Aligned, as the FFT's plans need of what they transform (inputSegments and
    // outputData) and of where they transform it (fftScratch); the others for the
    // vector loops.
    AlignedFloats inputData, outputData, tempOutputData, overlapData, fftScratch, readyOutput, nextOutput;
    AlignedFloats inputSegments;
};

// A zero-latency stereo convolution of a response prepared the way juce::dsp::Convolution
// prepares one for (Stereo::yes, Trim::no, Normalise::no, NonUniform head): a head
// partition at the block size, with no latency, for the response's first `head` frames,
// then stages whose blocks double from half the head up to the longest stage block, each
// starting at least two of its blocks into the response, so that its two blocks of
// latency are covered and its work spread over a block (see processWithTwoBlockLatency):
// no single call carries a long stage's transforms for every channel at once. Each
// stage holds two of its blocks, the last one the rest of the response.
// Audio thread: process, reset, skipSilence. Everything else allocates.
class PartitionedConvolution
{
public:
    // firstSlot: the spread slot of channel 0 among spreadSlots (channel 1 takes the
    // next), so that the engines running side by side transform at different points.
    void load (const juce::AudioBuffer<float>& response, double responseRate, const juce::dsp::ProcessSpec& spec,
               int headSizeRequest, int firstSlot = 0);
    static constexpr int spreadSlots = 4;
    // Stage blocks grow up to this (or the head size, when that is longer).
    static constexpr int longestStageBlock = 2048;

    void reset() noexcept;

    // In place on the first min(2, channels) channels of the block.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // See UniformConvolutionPartition::skipSilence.
    void skipSilence (int numSamples) noexcept;

    int getLatency() const noexcept { return 0; }
    int getResponseLength() const noexcept { return responseLength; }
    // The longest block of any partition: block positions repeat after it.
    int getLongestBlock() const noexcept { return longestBlock; }

    // Transforms and segment products of every partition so far (for tests and benchmarks).
    UniformConvolutionPartition::Work getWork() const noexcept;

private:
    static constexpr size_t numChannels = 2;
    static constexpr size_t maxStages = 16;
    std::array<UniformConvolutionPartition, numChannels> head;
    std::array<std::array<UniformConvolutionPartition, numChannels>, maxStages> stages;
    size_t numStages = 0;
    int responseLength = 0, longestBlock = 1;
    std::vector<float> tailBuffer, stageSum;
};
} // namespace lyr
