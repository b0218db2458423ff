#pragma once

#include "shared/SampleBank.h"
#include "shared/ToneParameters.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace lyr
{
// One entry of a catalog's "samples" array: the sample's stored attributes (its
// channel arrays stay empty) plus where its payload lies and what it must hash to.
struct WmcCatalogSample
{
    BankSample attributes;
    int64_t frameCount = 0;
    uint64_t payloadOffset = 0;
    uint64_t payloadBytes = 0;
    uint32_t plainCrc32 = 0;
};

namespace wmc
{
constexpr size_t maxCatalogSamples = 4096;
constexpr size_t maxCatalogRegions = 4096;
constexpr size_t maxRateSegmentsPerSample = 4096;
constexpr uint64_t maxRateSegmentsPerCatalog = 262144;

// Budget charges of a decoded bank, in bytes; the resident estimate uses the same.
constexpr uint64_t bankCharge = 65616;
constexpr uint64_t sampleCharge = 120;
constexpr uint64_t regionCharge = 68;
constexpr uint64_t rateSegmentCharge = 48;
constexpr uint64_t pcmValueCharge = 4;
} // namespace wmc

// Reads a container catalog: preflight, JSON parse, the root keys, the tone (into
// `tone`, which holds the caller's starting values), every sample entry with its
// payload layout, and every region; the decoded bank's budget charges are kept
// against `maxDecodedBytes` on the way, so an oversized bank is refused before
// anything is allocated for it. Both out lists are cleared first. `cancelFlag` may be
// null; it is polled during the preflight and after parsing.
// Runs on the reading thread; the flag may be set by any thread.
[[nodiscard]] juce::Result readWmcCatalog (const uint8_t* bytes, uint64_t length, uint64_t payloadSize,
                                           uint64_t maxDecodedBytes, const std::atomic<uint8_t>* cancelFlag,
                                           ToneParameters& tone, juce::String& bankId, juce::String& displayName,
                                           std::vector<WmcCatalogSample>& samples, std::vector<BankRegion>& regions);
} // namespace lyr
