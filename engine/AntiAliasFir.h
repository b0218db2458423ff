#pragma once

#include <array>

namespace lyr
{
inline constexpr int antiAliasFirTaps = 31;

using AntiAliasFir = std::array<double, antiAliasFirTaps>;

// Blackman-windowed sinc low-pass for a rate reduction by ratio (target rate / host
// rate, taken as 0..1). The cutoff sits at 0.47 of the target rate, just inside its
// Nyquist, and the taps are scaled to unity gain at DC.
AntiAliasFir designAntiAliasFir (double ratio) noexcept;
} // namespace lyr
