#pragma once

#include <cstddef>
#include <cstdint>

namespace lyr
{
// The EWMC keystream. Every function here is fixed: containers written with them
// must read back with them for as long as the format exists, so none of the
// constants may change. Pure functions, any thread.

// The 32-bit identifier an EWMC header carries for a key; never 0.
std::uint32_t deriveSeedIdentifier (std::uint64_t key) noexcept;

// The key of one sample's keystream; sampleNumber counts from 1 in catalog order.
std::uint64_t deriveSampleKey (std::uint64_t key, std::uint64_t nonce, std::uint64_t sampleNumber) noexcept;

// Word `wordIndex` of a sample's keystream; byte j of the sample is XORed with byte
// (j mod 8) of word (j div 8), least significant byte first.
std::uint64_t keystreamWord (std::uint64_t sampleKey, std::uint64_t wordIndex) noexcept;

// XORs `length` bytes in place with the keystream, the first of them being byte
// `firstByteIndex` of the sample.
void applyKeystream (std::uint8_t* bytes, std::size_t length, std::uint64_t sampleKey,
                     std::uint64_t firstByteIndex) noexcept;

// The same, reading from `source` and writing to `destination` (the same range, or
// ranges that do not overlap).
void applyKeystream (std::uint8_t* destination, const std::uint8_t* source, std::size_t length,
                     std::uint64_t sampleKey, std::uint64_t firstByteIndex) noexcept;
} // namespace lyr
