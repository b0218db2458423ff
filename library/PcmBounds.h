#pragma once

#include "shared/SampleBank.h"

#include <cmath>
#include <cstddef>

namespace lyr
{
// True when every value is finite and its magnitude at most the bank's PCM bound: the
// same test bank validation makes (NaN fails the comparison), for a decoder to make on
// values it has just written. Branch-free over the run, so that it vectorises.
inline bool isPcmBounded (const float* values, size_t count) noexcept
{
    unsigned bounded = 1;

    for (size_t i = 0; i < count; ++i)
        bounded &= static_cast<unsigned> (std::abs (values[i]) <= SampleBank::maxPcmMagnitude);

    return bounded != 0;
}
} // namespace lyr
