#pragma once

#include <cstdint>

namespace lyr
{
struct BankSample;

// The source sample rate, in Hz, at a stored-frame position of a sample: its fixed
// rate, or inside one of its rate segments the rate interpolated along the segment.
// cursor remembers the segment used last, so a position moving forward costs no
// search; a jump is found by halving. Audio thread; no allocation.
double sourceRateAt (const BankSample& sample, double position, std::uint64_t& cursor) noexcept;
} // namespace lyr
