#pragma once

#include "engine/LinearSmoother.h"
#include "engine/PartitionedConvolution.h"
#include "engine/SpeakerImpulseResponse.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace lyr
{
// One response ready to play: two convolution engines loaded with the same samples, so
// the response can sound as the near and as the far speaker at the same time. The
// engines compute what juce::dsp::Convolution computes, but for rounding (another FFT,
// other partitions after the head), and can be moved on through silence without running.
struct SpeakerIrEngine
{
    SpeakerIrEngine (const juce::String& id, const juce::String& name, juce::dsp::Convolution::NonUniform head);

    juce::String id;
    juce::String name;
    PartitionedConvolution nearEngine;
    PartitionedConvolution farEngine;
    int headSize = 0;
    // Samples after which the engines' block positions repeat (a power of two), and
    // silent input after which everything they hold is exactly zero.
    int partitionPeriod = 1;
    int silenceToEmpty = 0;
};

// The loudspeaker stage: near and far responses blended by distance, mixed with the dry
// signal, with 20 ms crossfades when either response changes.
//
// Threads:
//  - create, adoption and prepare run on the message thread (or in prepareToPlay), either
//    on a stage that is not installed yet or while no block is processed;
//  - process and reset run on the audio thread (reset also from releaseResources);
//  - indexOfImpulseResponse runs on the message thread under the processor's state lock,
//    which keeps prepare and replacement of the stage away; it only reads the response
//    list, which process never touches.
// The engines are loaded in prepare, on the calling thread: the stage starts no thread
// of its own. Nothing here is read and written by two threads at once, so nothing is
// atomic.
class SpeakerIrConvolver
{
public:
    // An empty stage: no responses, no engines.
    static std::unique_ptr<SpeakerIrConvolver> create();

    SpeakerIrConvolver();
    ~SpeakerIrConvolver();

    // Puts "identity" first (rebuilt at this rate), rebuilds every engine and loads each one
    // synchronously, sizes the working buffers and resets. Allocates; message side only.
    // Never throws: when memory runs out the stage is left without engines (the signal
    // passes dry) and false is returned, so an activation can refuse the stage.
    bool prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Audio thread, allocation-free: near index a and far index b (clamped), distance and wet
    // mix 0..1, on channels 0..min(prepared channels, buffer channels) - 1.
    void process (juce::AudioBuffer<float>& buffer, int nearIndexRequest, int farIndexRequest,
                  float distanceMix, float wetMix) noexcept;

    // Clears every engine's history and the working buffers and ends any running crossfade.
    void reset() noexcept;

    // reset, then plays the given responses and mixes at once, with no crossfade or
    // glide: for a stage that starts a new program in silence. Audio thread.
    void resetTo (int nearIndexRequest, int farIndexRequest, float distanceMix, float wetMix) noexcept;

    int getLatencySamples() const;

    // Index of the first response whose trimmed name equals text ignoring case, else -1.
    int indexOfImpulseResponse (const juce::String& text) const;

    const SpeakerImpulseResponseList& getImpulseResponses() const noexcept { return responses; }
    int getNumEngines() const noexcept { return (int) engines.size(); }
    int getSwitchFadeLength() const noexcept { return switchFadeLength; }
    int getNearIndex() const noexcept { return nearIndex; }
    int getFarIndex() const noexcept { return farIndex; }
    bool isNearFading() const noexcept { return nearFading; }
    bool isFarFading() const noexcept { return farFading; }

    // Transforms and segment products every engine has done so far, counted (for tests
    // and benchmarks: the difference across a block is that block's convolution work).
    UniformConvolutionPartition::Work getWork() const noexcept;

    // True while the stage skips its engines: the input has been exactly zero for longer
    // than any engine can ring, so their output is exactly zero and the dry path is too.
    bool isAsleep() const noexcept { return asleep; }

    // On by default; off makes the stage run its engines on silence as well, which is
    // the reference the sleeping stage must equal. Audio thread, or before processing.
    void setSleepsInSilence (bool shouldSleep) noexcept { sleepsInSilence = shouldSleep; }

    // Head length of the partitioning for a block size and a response length (frames at
    // the processing rate): the head runs at the block size with no latency, the stages
    // after it in longer FFT blocks whose latency the head covers (see
    // PartitionedConvolution). Balances the two costs.
    static int headSizeFor (int blockSize, int responseFrames) noexcept;
    static constexpr int minHeadSize = 64;
    static constexpr int headBlocksAtMost = 32;
    static constexpr int maxHeadSize = 8192;

    // Longest response, in frames at the processing rate, that an engine is given; a
    // low-rate response resampled to a high host rate is cut there so that a hostile
    // response set cannot make the engines allocate without bound.
    static constexpr int maxEngineFrames = 2 * SpeakerImpulseResponseLimits::maxFrames;

    // Largest chunk the engines run at once. Larger FFTs make the library take scratch
    // memory from the heap on the audio thread; longer host blocks are cut into chunks.
    static constexpr int maxChunkSize = 4096;

    // Kept for callers that sized things by it: waking no longer feeds the engines any
    // zeros, so every engine may sleep whatever its partitioning.
    static constexpr int maxWakeChunks = 16;

private:
    friend juce::String adoptImpulseResponses (SpeakerIrConvolver&, SpeakerImpulseResponseList&&);

    void buildEngines (const juce::dsp::ProcessSpec& spec);
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                       bool inputIsSilent) noexcept;
    void skipSilentChunk (int numSamples) noexcept;
    void noteSilence (bool chunkIsSilent, int numSamples, int numChannels) noexcept;

    SpeakerImpulseResponseList responses;
    std::vector<std::unique_ptr<SpeakerIrEngine>> engines;

    juce::AudioBuffer<float> dryBuffer, nearBuffer, nearFadeBuffer, farBuffer, farFadeBuffer;
    int workingChannels = 0;
    int preparedBlockSize = 0;

    LinearSmoother wet;
    LinearSmoother distance;

    int nearIndex = 0, nearTargetIndex = 0, nearFadePosition = 0;
    bool nearFading = false;
    int farIndex = 0, farTargetIndex = 0, farFadePosition = 0;
    bool farFading = false;
    int switchFadeLength = 1;

    // Sleeping in silence. The skipped engines hold nothing but zeros, so they are only
    // moved on to the block positions running them would have reached: waking costs nothing.
    bool sleepsInSilence = true;
    bool asleep = false;
    bool enginesOutputSilence = true;
    int silentSamples = 0;
    int silenceToEmpty = 0;
};

// Validates the offered list; when valid it replaces the stage's list (the old one is
// freed), otherwise the offered list is discarded and the stage keeps its responses.
// Message side, on a stage that is not processing; the new list plays once the stage is
// prepared again. Returns the error text, or an empty text when the list was adopted.
[[nodiscard]] juce::String adoptImpulseResponses (SpeakerIrConvolver& destination, SpeakerImpulseResponseList&& offered);
} // namespace lyr
