#pragma once

#include <cstdint>
#include <cstring>

namespace lyr::readkernels
{
// Linear reads of a run of positions that all lie inside the buffer, two at a time:
// the positions one after the other as single sums (the same values a sample-by-sample
// loop gives), then both reads of a pair in the lanes of one register. Each lane does
// readLinear's own arithmetic, frame, fraction and blend in double, so the values are
// readLinear's to the bit. Frames are 32-bit here: the caller keeps every position
// below 2^31 - 1.

// Reads count frames of channels (1 or 2) from pos, position k + 1 being position k
// plus baseStep, times ratios[k] where ratios is given; returns the position after the
// last move.
template <int channels, bool modulated>
inline double linearReadRun (const float* const* data, double pos, double baseStep, const double* ratios, float* x0,
                             float* x1, int count) noexcept
{
    auto stepAt = [&] (int k) { return modulated ? baseStep * ratios[k] : baseStep; };
    float* const out[2] = { x0, x1 };
    int k = 0;

#if defined(__GNUC__)
    typedef double Doubles __attribute__ ((vector_size (16)));
    typedef float Floats __attribute__ ((vector_size (8)));
    typedef std::int32_t Frames __attribute__ ((vector_size (8)));

    for (; k + 2 <= count; k += 2)
    {
        const double first = pos;
        const double second = first + stepAt (k);
        pos = second + stepAt (k + 1);

        const Doubles p = { first, second };
        const Frames frame = __builtin_convertvector(p, Frames); // truncates, as the cast does
        const Doubles fraction = p - __builtin_convertvector(frame, Doubles);

        for (int c = 0; c < channels; ++c)
        {
            const float* const d = data[c];
            const Doubles a = { (double) d[frame[0]], (double) d[frame[1]] };
            const Doubles b = { (double) d[frame[0] + 1], (double) d[frame[1] + 1] };
            const Floats v = __builtin_convertvector(a + (b - a) * fraction, Floats);
            std::memcpy (out[c] + k, &v, sizeof v);
        }
    }
#endif

    for (; k < count; ++k)
    {
        const auto frame = (std::int32_t) pos;
        const double fraction = pos - (double) frame;

        for (int c = 0; c < channels; ++c)
        {
            const double a = (double) data[c][frame];
            out[c][k] = (float) (a + ((double) data[c][frame + 1] - a) * fraction);
        }

        pos += stepAt (k);
    }

    return pos;
}
} // namespace lyr::readkernels
