#pragma once

#include <cstdint>

namespace lyr
{
// The key of this build's EWMC containers, from the build setting LYR_DECODER_KEY
// (cmake/LyrSettings.cmake). The processor's sample decoder, project decoding, project
// writing and the fixture tools all use this value; a container enciphered under
// another key does not read back.
#ifndef LYR_DECODER_KEY
#error "LYR_DECODER_KEY is set by the build (cmake/LyrSettings.cmake)"
#endif

inline constexpr std::uint64_t decoderKey = LYR_DECODER_KEY;
} // namespace lyr
