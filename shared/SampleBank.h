#pragma once

#include "shared/PcmChannel.h"
#include "shared/ReservedIds.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lyr
{
// One stretch of stored frames over which the source rate moves from a start rate to
// an end rate. The last two fields are carried through reading and writing only;
// playback never looks at them.
struct RateSegment
{
    double storedStartFrame = 0.0;
    double storedEndFrame = 0.0;
    double rateStartHz = 44100.0;
    double rateEndHz = 44100.0;
    double originalStartFrame = 0.0;
    double originalFrameCount = 0.0;
};

// One sample of a bank: its PCM and the attributes that say how to play it.
// channelData[0] holds the first (or only) channel, channelData[1] the second one;
// a mono sample leaves channelData[1] empty. The frame count is the length of
// channelData[0]. A copied sample shares its PCM with the original (see PcmChannel).
struct BankSample
{
    juce::String id;
    double sourceSampleRate = 44100.0;
    int32_t rootMidiNote = 60;
    int32_t storageBitDepth = 24;
    std::array<PcmChannel, 2> channelData;
    int32_t numChannels = 1;
    bool loopEnabled = false;
    int32_t loopStartFrame = 0;
    int32_t loopEndFrame = 0;
    int32_t loopCrossfadeFrames = 0;
    std::vector<RateSegment> rateSegments;

    int64_t getFrameCount() const noexcept { return static_cast<int64_t> (channelData[0].size()); }
};

// A key/velocity rectangle that maps notes onto a sample. The fields without a
// meaningful default are always filled by whoever builds the region.
struct BankRegion
{
    int32_t keyLow = 0;
    int32_t keyHigh = 0;
    int32_t velocityLow = 0;
    int32_t velocityHigh = 0;
    int32_t sampleIndex = 0;
    int32_t releaseSampleIndex = -1;
    int32_t coarseTuneSemitones = 0;
    float tuneCents = 0.0f;
    float gainDb = 0.0f;
    float volumeEnvelopeAttackMultiplier = 1.0f;
    float volumeEnvelopeDecayMultiplier = 1.0f;
    float volumeEnvelopeSustainMultiplier = 1.0f;
    float volumeEnvelopeReleaseMultiplier = 1.0f;
    float filterEnvelopeAttackMultiplier = 1.0f;
    float filterEnvelopeDecayMultiplier = 1.0f;
    float filterEnvelopeSustainMultiplier = 1.0f;
    float filterEnvelopeReleaseMultiplier = 1.0f;
};

// A decoded bank ready for the audio thread.
//
// Threads: between creation and publication a bank belongs to one thread (the loader
// or the message thread), which fills, validates and prepares it. Once it is staged or
// published into the bank store, every thread only reads it, except referenceCount,
// which every thread (the audio thread included) changes by interlocked increments and
// decrements only. A bank is owned by exactly one owner at a time and handed on by
// moving a std::unique_ptr; it is never copied (the atomic count forbids it anyway).
struct SampleBank
{
    // Returns true when the work is to stop; called with the caller's context.
    using CancelFunction = bool (*) (void* context);

    // Whether validation reads every PCM value again. A decoder that checked each value
    // while it wrote it (and found all of them bounded) skips the second read.
    enum class PcmCheck
    {
        readEveryValue,
        alreadyChecked
    };

    static constexpr int numKeys = 128;
    static constexpr int numVelocities = 128;
    static constexpr int numRegionTableCells = numKeys * numVelocities;

    static constexpr const char* silentBankId = reservedIds::silentBank;
    static constexpr const char* silentDisplayName = "Silent / no samples loaded";

    static constexpr int maxBankIdBytes = 256;
    static constexpr int maxDisplayNameBytes = 1024;
    static constexpr int maxSampleIdBytes = 256;
    static constexpr size_t maxSamples = 131072;
    static constexpr size_t maxRegions = 4096;
    static constexpr size_t maxRateSegmentsPerSample = 4096;
    static constexpr size_t maxValuesPerChannel = 2147483647u;
    static constexpr float maxPcmMagnitude = 16.0f;
    static constexpr double minSourceSampleRate = 1000.0;
    static constexpr double maxSourceSampleRate = 768000.0;
    static constexpr double minSegmentRateHz = 1.0;
    static constexpr double maxSegmentRateHz = 768000.0;

    // Cell of the region table for a key and a velocity, both 0..127.
    static constexpr int regionTableCell (int key, int velocity) noexcept { return key * numVelocities + velocity; }

    juce::String bankId;
    juce::String displayName;
    std::vector<BankSample> samples;
    std::vector<BankRegion> regions;
    std::atomic<int32_t> referenceCount { 0 };
    std::array<int32_t, numRegionTableCells> regionTable {};
    bool preparedForRealtime = false;
    double tailSeconds = 0.0;

    SampleBank() = default;
    SampleBank (const SampleBank&) = delete;
    SampleBank& operator= (const SampleBank&) = delete;

    // The silent bank: no samples, no regions, every table cell -1, prepared.
    // Message thread.
    static std::unique_ptr<SampleBank> createSilentPlaceholder();

    // Audio thread (and anyone who took a reference): one interlocked decrement.
    // Never frees; a bank whose last reference goes is collected later by the store.
    // A null bank is ignored.
    static void releaseRealtimeReference (SampleBank* bank) noexcept;

    // Validates the bank, then fills the region table. Clears preparedForRealtime
    // first and sets it only on success; on failure `error` holds the reason.
    // Loader or message thread, before the bank is staged or published.
    [[nodiscard]] static bool prepareForRealtime (SampleBank& bank, juce::String& error,
                                                  CancelFunction cancel = nullptr, void* cancelContext = nullptr,
                                                  PcmCheck pcmCheck = PcmCheck::readEveryValue);

    // The checks a bank must pass before it may be played or written; the first
    // failure sets `error` and returns false. Any thread that owns or only reads the bank.
    [[nodiscard]] static bool validate (const SampleBank& bank, juce::String& error,
                                        CancelFunction cancel = nullptr, void* cancelContext = nullptr,
                                        PcmCheck pcmCheck = PcmCheck::readEveryValue);

    // The resident-memory estimate every bank budget sums; empty when the sum would
    // overflow 64 bits. Walks the records without touching PCM. Any thread.
    static std::optional<uint64_t> estimateResidentBytes (const SampleBank& bank);
};

// A new bank with every field at its default (region table all 0, not prepared).
std::unique_ptr<SampleBank> createEmptySampleBank();
} // namespace lyr
