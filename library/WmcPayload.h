#pragma once

#include "library/WmcCatalog.h"
#include "library/WmcFormat.h"
#include "shared/SampleBank.h"

#include <atomic>
#include <vector>

namespace lyr
{
// Decodes the "modular-dpcm-le-v1" payload of a container into `bank`: for every
// catalog entry in order a new sample with the entry's attributes and its PCM,
// deciphered first for EWMC, each sample's bytes checked against its plain CRC and
// the whole plain payload against the header's. `payload` points at the header's
// payloadSize bytes, whose layout the catalog reader has already checked.
// `cancelFlag` (may be null) is polled before each sample and every 4096 frames.
// Runs on the reading thread; allocates only the channel arrays (and one scratch
// block for EWMC).
[[nodiscard]] juce::Result decodeWmcPayload (const uint8_t* payload, const WmcHeaderInfo& header,
                                             const std::vector<WmcCatalogSample>& entries, uint64_t key,
                                             const std::atomic<uint8_t>* cancelFlag, SampleBank& bank);

// What the same pass learns on the way, so that the reader need not read the bytes
// or the decoded values again.
struct WmcPayloadPass
{
    // The CRC-32 of the stored (for EWMC, still enciphered) payload bytes; meaningful
    // only when decoding succeeded, since only then have all of them been read.
    uint32_t storedCrc32 = 0;

    // Every decoded value was found finite and within SampleBank::maxPcmMagnitude as
    // it was written.
    bool pcmChecked = false;
};

// The same decode, in one pass per stretch of frames: decipher, CRCs of the stored and
// the plain bytes, conversion and the PCM bound check, while the stretch is in cache.
[[nodiscard]] juce::Result decodeWmcPayload (const uint8_t* payload, const WmcHeaderInfo& header,
                                             const std::vector<WmcCatalogSample>& entries, uint64_t key,
                                             const std::atomic<uint8_t>* cancelFlag, SampleBank& bank,
                                             WmcPayloadPass& pass);
} // namespace lyr
