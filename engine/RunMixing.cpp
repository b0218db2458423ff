#include "engine/RunMixing.h"

#include "engine/VectorClones.h"

namespace lyr::runmixing
{
namespace
{
// Restrict pointers, so the loops need no overlap tests: a run's arrays and the
// output are never the same memory.
LYR_VECTOR_CLONES void gainLoop (float* __restrict v, const float* __restrict amp, float first, float second,
                                 const float* __restrict lfoGains, int count) noexcept
{
    if (lfoGains != nullptr)
        for (int i = 0; i < count; ++i)
            v[i] = v[i] * amp[i] * first * second * lfoGains[i];
    else
        for (int i = 0; i < count; ++i)
            v[i] = v[i] * amp[i] * first * second;
}

LYR_VECTOR_CLONES void addLoop (float* __restrict out, const float* __restrict x, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] += x[i];
}
} // namespace

void applyGains (float* v, const float* amp, float first, float second, const float* lfoGains, int count) noexcept
{
    gainLoop (v, amp, first, second, lfoGains, count);
}

void addInto (float* out, const float* x, int count) noexcept
{
    addLoop (out, x, count);
}
} // namespace lyr::runmixing
