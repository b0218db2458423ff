#pragma once

#include <cstdint>

namespace lyr
{
// The one key material of this build's EWMC containers. The processor's sample
// decoder, project decoding, project writing and the fixture tools all use this
// value; a container enciphered under another key does not read back.
// tests/fixtures/make_wmc_fixtures.py reads the literal below: keep it a single
// hexadecimal literal on this line.
inline constexpr std::uint64_t decoderKey = 0xB7E151628AED2A6BULL;
} // namespace lyr
