/*
 * Turns a sample rate into a frame period near 60 frames per second, and counts blocks off a
 * caller-held countdown, topping it up by whole periods when it runs out.
 */
#include "engine/VoiceTraceCadence.h"

#include <cmath>
#include <limits>

namespace lyr
{
std::int32_t voiceTraceFramePeriod (double sampleRate) noexcept
{
    const double exact = sampleRate / 60.0;

    if (! (exact > 0.0) || ! std::isfinite (exact))
        return 1;

    constexpr double largest = (double) std::numeric_limits<std::int32_t>::max();

    if (exact >= largest)
        return std::numeric_limits<std::int32_t>::max();

    // Ties to even, independent of the thread's floating-point rounding mode.
    double rounded = std::floor (exact);
    const double fraction = exact - rounded;

    // 44100 / 60 is exactly 735; 22050 / 60 is 367.5, and since 367 is odd it rounds up to 368.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (rounded, 2.0) != 0.0))
        rounded += 1.0;

    return rounded < 1.0 ? 1 : (std::int32_t) rounded;
}

bool advanceVoiceTraceCountdown (std::int32_t& countdown, int numSamples, double sampleRate, bool enabled) noexcept
{
    if (! enabled)
    {
        countdown = 0;
        return false;
    }

    // 64-bit arithmetic so a huge block or period cannot overflow the sum.
    std::int64_t remaining = (std::int64_t) countdown - (numSamples > 0 ? numSamples : 0);

    if (remaining > 0)
    {
        countdown = (std::int32_t) remaining;
        return false;
    }

    const std::int64_t period = voiceTraceFramePeriod (sampleRate);
    // Here remaining is 0 or below, and the division truncates toward zero: with period 800,
    // remaining -1700 gets 3 periods added to give 700, and remaining 0 gets one period to give
    // 800.
    remaining += (1 - remaining / period) * period;
    countdown = (std::int32_t) remaining;
    return true;
}
} // namespace lyr
