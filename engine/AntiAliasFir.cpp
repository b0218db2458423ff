/*
 * Builds the taps as an ideal sinc at the scaled cutoff times a Blackman window, then divides each
 * by their sum for unity gain at DC.
 */
#include "engine/AntiAliasFir.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
AntiAliasFir designAntiAliasFir (double ratio) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int centre = (antiAliasFirTaps - 1) / 2;
    constexpr double span = antiAliasFirTaps - 1;

    // Cutoff is in cycles per host sample: ratio 0.5 gives 0.235; a ratio of 0 or below gives 0.
    const double cutoff = (ratio > 0.0 ? std::min (ratio, 1.0) : 0.0) * 0.47;

    AntiAliasFir taps {};
    double sum = 0.0;

    for (int i = 0; i < antiAliasFirTaps; ++i)
    {
        const int d = i - centre;
        const double ideal = d == 0 ? 2.0 * cutoff : std::sin (2.0 * pi * cutoff * d) / (pi * d);
        const double window = 0.42 - 0.5 * std::cos (2.0 * pi * i / span) + 0.08 * std::cos (4.0 * pi * i / span);
        taps[(size_t) i] = ideal * window;
        sum += taps[(size_t) i];
    }

    // With a zero cutoff every tap is 0, so the sum is 0 and the taps are left all zero rather
    // than divided.
    if (std::abs (sum) > 1.0e-12)
        for (auto& tap : taps)
            tap /= sum;

    return taps;
}
} // namespace lyr
