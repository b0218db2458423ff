/*
 * Branches on the var's stored type so doubles and 64-bit integers are bounded before narrowing;
 * every other type goes through juce::var's own int conversion.
 */
#include "presets/StatePropertyReader.h"

#include <cmath>
#include <limits>

namespace lyr
{
int readStateIntProperty (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    if (! tree.hasProperty (name))
        return fallback;

    const auto& value = tree.getProperty (name);
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();

    if (value.isDouble())
    {
        const double d = (double) value;

        if (std::isnan (d))
            return 0;

        // int's limits are exact as doubles, so -3e9 returns the minimum and 2147483647.5 the
        // maximum before any cast.
        if (d <= (double) lowest)
            return lowest;

        if (d >= (double) highest)
            return highest;

        // Within range the cast truncates toward zero: -2.7 reads as -2.
        return (int) d;
    }

    if (value.isInt64())
        return (int) juce::jlimit ((juce::int64) lowest, (juce::int64) highest, (juce::int64) value);

    return (int) value;
}
} // namespace lyr
