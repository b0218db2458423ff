#pragma once

#include <cstdint>

namespace lyr
{
// The CRC-32 of A followed by B from the CRC-32 of A, the CRC-32 of B and B's length,
// without touching the bytes (GF(2) polynomial arithmetic, logarithmic in the
// length). Lets a reader that checks every piece on its own also know the checksum
// of the whole. Pure; any thread.
uint32_t combineCrc32 (uint32_t crcOfFirst, uint32_t crcOfSecond, uint64_t lengthOfSecond) noexcept;
} // namespace lyr
