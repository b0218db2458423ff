#pragma once

#include <cstdint>

namespace lyr
{
// Which graph a live curve display draws. The values are the ones the parameter pages
// use to place a display.
enum class CurveMode : std::int32_t
{
    amplitudeEnvelope = 0,
    filterEnvelope = 1,
    velocityToCutoff = 2,
    lfo = 3,
    reverb = 4,
    saturation = 5
};
} // namespace lyr
