#pragma once

#include <cstdint>

namespace lyr
{
// The two implementations behind updateCrc32, exposed so that they can be checked
// against each other. Both take and return the running register (not the finished
// CRC) and give identical results for any input. Pure; any thread.

// Sixteen-byte table slicing: runs on any processor.
uint32_t updateCrc32Portable (uint32_t state, const void* data, uint64_t length) noexcept;

// True when this processor has carry-less multiplication (x86-64 PCLMULQDQ with
// SSE4.1), so that updateCrc32Folded may be called. Checked once, at the first call.
bool isCrc32FoldingAvailable() noexcept;

// Folds 64 bytes per step with carry-less multiplication; the few bytes a fold cannot
// take go through the portable code. Call only when isCrc32FoldingAvailable().
uint32_t updateCrc32Folded (uint32_t state, const void* data, uint64_t length) noexcept;
} // namespace lyr
