#include "engine/VoiceFilter.h"

#include "engine/VectorClones.h"

namespace lyr
{
namespace
{
// processSample's arithmetic, each product taken once, for every channel of a sample
// before the next: the coefficients are read once for both.
template <int channels, VoiceFilter::Response type>
[[gnu::always_inline]] inline void movingLoop (float r2, float* states1, float* states2, float* const* data,
                                               const float* gs, const float* hs, int count) noexcept
{
    float a[2] {}, b[2] {};
    float* out[2] {};
    for (int c = 0; c < channels; ++c)
    {
        a[c] = states1[c];
        b[c] = states2[c];
        out[c] = data[c];
    }

    // Two samples a turn: half the loop's own instructions, and no register copies
    // where the states change places.
#pragma GCC unroll 2
    for (int i = 0; i < count; ++i)
    {
        const float gi = gs[i];
        const float hi = hs[i];

        for (int c = 0; c < channels; ++c)
        {
            const float yHP = hi * (out[c][i] - a[c] * (gi + r2) - b[c]);
            const float highG = yHP * gi;
            const float yBP = highG + a[c];
            a[c] = highG + yBP;
            const float bandG = yBP * gi;
            const float yLP = bandG + b[c];
            b[c] = bandG + yLP;
            out[c][i] = type == VoiceFilter::Response::lowPass ? yLP
                                                               : (type == VoiceFilter::Response::bandPass ? yBP : yHP);
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        states1[c] = a[c];
        states2[c] = b[c];
    }
}

template <int channels>
[[gnu::always_inline]] inline void movingLoopOfType (VoiceFilter::Response type, float r2, float* states1,
                                                     float* states2, float* const* data, const float* gs,
                                                     const float* hs, int count) noexcept
{
    switch (type)
    {
        case VoiceFilter::Response::lowPass:
            movingLoop<channels, VoiceFilter::Response::lowPass> (r2, states1, states2, data, gs, hs, count);
            break;
        case VoiceFilter::Response::bandPass:
            movingLoop<channels, VoiceFilter::Response::bandPass> (r2, states1, states2, data, gs, hs, count);
            break;
        case VoiceFilter::Response::highPass:
            movingLoop<channels, VoiceFilter::Response::highPass> (r2, states1, states2, data, gs, hs, count);
            break;
    }
}

// The AVX2 copy gains nothing from width here (each sample waits on the last), but its
// three-operand instructions need none of the register copies SSE2's two-operand ones
// do; no FMA, so the values are the same to the bit.
LYR_VECTOR_CLONES void movingLoops (VoiceFilter::Response type, int channels, float r2, float* states1,
                                    float* states2, float* const* data, const float* gs, const float* hs,
                                    int count) noexcept
{
    if (channels == 2)
        movingLoopOfType<2> (type, r2, states1, states2, data, gs, hs, count);
    else
        movingLoopOfType<1> (type, r2, states1, states2, data, gs, hs, count);
}
} // namespace

void VoiceFilter::movingRun (Response type, int channels, float r2, float* states1, float* states2,
                             float* const* data, const float* gs, const float* hs, int count) noexcept
{
    movingLoops (type, channels, r2, states1, states2, data, gs, hs, count);
}
} // namespace lyr
