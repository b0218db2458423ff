#pragma once

#include <cmath>

namespace lyr
{
// The rate the reducer aims at for one block. When the active preset makes it follow
// the host, the prepared rate (or, when that is not positive, the host's current
// rate) is used, rounded to a whole number, provided it is finite and at least
// 1000 Hz; otherwise the tone's own reducer rate.
inline float reducerRateForBlock (bool followsHost, double preparedRate, double currentHostRate,
                                  float toneRateHz) noexcept
{
    if (followsHost)
    {
        const double r = preparedRate > 0.0 ? preparedRate : currentHostRate;

        if (std::isfinite (r) && r >= 1000.0)
            return (float) std::round (r);
    }

    return toneRateHz;
}
} // namespace lyr
