#include "engine/VoiceFilter.h"

#include "engine/VectorClones.h"

#include <cstring>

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
// The helpers below are inlined into their callers; no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
typedef double FourDoubles __attribute__ ((vector_size (32)));
typedef double TwoDoubles __attribute__ ((vector_size (16)));

[[gnu::always_inline]] inline FourDoubles loadFour (const double* p) noexcept
{
    FourDoubles v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline TwoDoubles loadTwo (const double* p) noexcept
{
    TwoDoubles v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}
} // namespace

VoiceFilter::FourSampleMap VoiceFilter::makeFourSampleMap (const StateSpace& m) noexcept
{
    FourSampleMap f {};
    // C A^k as rows (ca, cb), and the columns A^k B.
    double ca[4], cb[4], abA[4], abB[4];
    ca[0] = m.ya;
    cb[0] = m.yb;
    abA[0] = m.ax;
    abB[0] = m.bx;
    for (int k = 1; k < 4; ++k)
    {
        ca[k] = ca[k - 1] * m.aa + cb[k - 1] * m.ba;
        cb[k] = ca[k - 1] * m.ab + cb[k - 1] * m.bb;
        abA[k] = m.aa * abA[k - 1] + m.ab * abB[k - 1];
        abB[k] = m.ba * abA[k - 1] + m.bb * abB[k - 1];
    }

    for (int k = 0; k < 4; ++k)
    {
        f.outA[k] = ca[k];
        f.outB[k] = cb[k];
        for (int j = 0; j < 4; ++j)
            f.outX[j][k] = j < k ? ca[k - 1 - j] * m.ax + cb[k - 1 - j] * m.bx : (j == k ? m.yx : 0.0);
    }

    // A^4: A multiplied into the identity four times.
    double p00 = 1.0, p01 = 0.0, p10 = 0.0, p11 = 1.0;
    for (int k = 0; k < 4; ++k)
    {
        const double r00 = m.aa * p00 + m.ab * p10, r01 = m.aa * p01 + m.ab * p11;
        const double r10 = m.ba * p00 + m.bb * p10, r11 = m.ba * p01 + m.bb * p11;
        p00 = r00;
        p01 = r01;
        p10 = r10;
        p11 = r11;
    }

    f.nextA[0] = p00;
    f.nextA[1] = p10;
    f.nextB[0] = p01;
    f.nextB[1] = p11;
    for (int j = 0; j < 4; ++j)
    {
        f.nextX[j][0] = abA[3 - j];
        f.nextX[j][1] = abB[3 - j];
    }

    return f;
}

// Wider copy: the four outputs in one register. No FMA, so both copies give the same
// values to the bit.
LYR_VECTOR_CLONES void VoiceFilter::steadyRun (const StateSpace& m, const FourSampleMap& map, float* state1,
                                               float* state2, float* data, int count) noexcept
{
    double a = *state1;
    double b = *state2;
    int i = 0;

    if (count >= 8)
    {
        const FourDoubles outA = loadFour (map.outA), outB = loadFour (map.outB);
        const FourDoubles outX0 = loadFour (map.outX[0]), outX1 = loadFour (map.outX[1]);
        const FourDoubles outX2 = loadFour (map.outX[2]), outX3 = loadFour (map.outX[3]);
        const TwoDoubles nextA = loadTwo (map.nextA), nextB = loadTwo (map.nextB);
        const TwoDoubles nextX0 = loadTwo (map.nextX[0]), nextX1 = loadTwo (map.nextX[1]);
        const TwoDoubles nextX2 = loadTwo (map.nextX[2]), nextX3 = loadTwo (map.nextX[3]);

        for (; i + 4 <= count; i += 4)
        {
            const double x0 = data[i], x1 = data[i + 1], x2 = data[i + 2], x3 = data[i + 3];
            // The inputs' part first: the state joins last, so its own chain is short.
            const FourDoubles fromInputs = (outX0 * x0 + outX1 * x1) + (outX2 * x2 + outX3 * x3);
            const TwoDoubles nextFromInputs = (nextX0 * x0 + nextX1 * x1) + (nextX2 * x2 + nextX3 * x3);
            const FourDoubles y = fromInputs + (outA * a + outB * b);
            const TwoDoubles next = nextFromInputs + (nextA * a + nextB * b);

            for (int k = 0; k < 4; ++k)
                data[i + k] = (float) y[k];

            a = next[0];
            b = next[1];
        }
    }

    for (; i < count; ++i)
    {
        const double x = (double) data[i];
        const double y = m.yx * x + m.ya * a + m.yb * b;
        const double nextA = m.ax * x + m.aa * a + m.ab * b;
        b = m.bx * x + m.ba * a + m.bb * b;
        a = nextA;
        data[i] = (float) y;
    }

    *state1 = (float) a;
    *state2 = (float) b;
}
} // namespace lyr
