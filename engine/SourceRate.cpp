/*
 * Finds the source rate at a stored-frame position from the sample's rate segments, keeping the
 * caller's cursor on the segment last found.
 */
#include "engine/SourceRate.h"

#include "shared/SampleBank.h"

#include <algorithm>

namespace lyr
{
double sourceRateAt (const BankSample& sample, double position, std::uint64_t& cursor) noexcept
{
    const auto& segments = sample.rateSegments;

    if (segments.empty())
        return sample.sourceSampleRate;

    const std::uint64_t count = segments.size();
    // A cursor left past the end of a shorter segment list is pulled back to the last segment.
    std::uint64_t c = std::min (cursor, count - 1);

    if (! (position >= segments[c].storedStartFrame && position < segments[c].storedEndFrame))
    {
        // Last segment starting at or before the position (the first when it precedes all).
        std::uint64_t low = 0, high = count;

        while (low < high)
        {
            const std::uint64_t mid = low + (high - low) / 2;
            if (segments[mid].storedStartFrame <= position)
                low = mid + 1;
            else
                high = mid;
        }

        // When low is 0 the position precedes every segment, so segment 0 fails the range test
        // below and the fixed rate is returned, as it is in gaps.
        c = low == 0 ? 0 : low - 1;
        cursor = c;
    }

    const RateSegment& s = segments[c];

    if (position >= s.storedStartFrame && position < s.storedEndFrame)
    {
        // For example, frames 100 to 200 at 44100 to 48000 Hz give t = 0.5 at position 150, which
        // is 46050 Hz.
        const double t = std::clamp ((position - s.storedStartFrame) / (s.storedEndFrame - s.storedStartFrame), 0.0, 1.0);
        return s.rateStartHz + (s.rateEndHz - s.rateStartHz) * t;
    }

    return sample.sourceSampleRate;
}
} // namespace lyr
