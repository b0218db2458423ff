#pragma once

#include "shared/SampleBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace lyr
{
// Where one sample's bytes lie in a container's payload and what they hash to.
struct WmcPayloadEntry
{
    uint64_t payloadOffset = 0;
    uint64_t payloadBytes = 0;
    uint32_t plainCrc32 = 0; // of the sample's plain bytes; 0 until encoded
};

// The size of one sample's stored PCM: frames x channels values of bitDepth / 8 bytes.
struct WmcSampleShape
{
    uint64_t frames = 0;
    uint64_t channels = 0;
    uint64_t bitDepth = 0;
};

// Lays the samples out back to back from offset 0, in order. `entries` is replaced
// and `totalBytes` set on success; on an overflow, or a total beyond the signed 64-bit
// range a catalog's integers can hold, the failure says which. Pure; any thread.
[[nodiscard]] juce::Result planPayloadLayout (const std::vector<WmcSampleShape>& shapes, std::vector<WmcPayloadEntry>& entries,
                                              uint64_t& totalBytes);

// The same for a bank's samples (frames = length of the first channel array).
[[nodiscard]] juce::Result planPayloadLayout (const SampleBank& bank, std::vector<WmcPayloadEntry>& entries, uint64_t& totalBytes);

// Writes every sample's PCM in the "modular-dpcm-le-v1" code into `payload` (the
// planned total size, caller-owned) at its planned offset, and sets each entry's
// plainCrc32. Each value is clamped to [-1, 1], scaled by 2^(bits - 1), rounded to
// nearest with ties to even, clamped to the signed range and stored as the difference
// to the channel's previous value modulo 2^bits. `payloadCrc32` receives the CRC-32
// of the whole plain payload. The bank must have passed checkComboForWrite and the
// layout must be the bank's. Reads the bank only; any thread that owns or reads it.
[[nodiscard]] juce::Result encodeWmcPayload (const SampleBank& bank, std::vector<WmcPayloadEntry>& entries, uint8_t* payload,
                                             uint32_t& payloadCrc32);

// One value's quantisation as the encoder does it, for a depth of 8, 16, 24 or 32:
// the signed stored integer in [-2^(bits - 1), 2^(bits - 1) - 1].
int64_t quantiseWmcValue (float value, int bitDepth) noexcept;
} // namespace lyr
