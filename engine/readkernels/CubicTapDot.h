#pragma once

#include <cstddef>

namespace lyr::readkernels
{
// A read through fitted tap weights: each tap's weight is its cubic at `a` (rows of
// constant, linear, square and cube terms, `lanes` apart), and as the weights sum to 1
// the read is their dot product with the frames of one or two channels.
template <int channels, typename Term>
inline void cubicTapDot (const Term* rows, std::ptrdiff_t lanes, int taps, double a, const float* v0, const float* v1,
                         float* out) noexcept
{
    const Term* c0 = rows;
    const Term* c1 = rows + lanes;
    const Term* c2 = rows + 2 * lanes;
    const Term* c3 = rows + 3 * lanes;
    double sum0 = 0.0, sum1 = 0.0;

    for (int t = 0; t < taps; ++t)
    {
        const double w = (double) c0[t] + a * ((double) c1[t] + a * ((double) c2[t] + a * (double) c3[t]));
        sum0 += w * (double) v0[t];
        if (channels == 2)
            sum1 += w * (double) v1[t];
    }

    out[0] = (float) sum0;
    if (channels == 2)
        out[1] = (float) sum1;
}
} // namespace lyr::readkernels
