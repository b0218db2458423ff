/*
 * Checks that readStateIntProperty turns any var kind into an int. Doubles truncate toward zero,
 * values past the int range clamp to its ends, NaN and void give 0, and text is parsed.
 */
#include "presets/StatePropertyReader.h"

#include <gtest/gtest.h>

#include <limits>

TEST (StatePropertyReader, readsEveryValueKindAsAnIntWithoutLeavingTheIntRange)
{
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();

    struct Case
    {
        const char* what;
        juce::var value;
        int expected;
    };

    const Case cases[] = {
        { "int", 15, 15 },
        { "negative int", -4, -4 },
        { "double truncates toward zero", 14.9, 14 },
        { "negative double truncates toward zero", -2.7, -2 },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 0 },
        { "huge double", 1e300, highest },
        { "huge negative double", -1e300, lowest },
        { "infinity", std::numeric_limits<double>::infinity(), highest },
        { "64-bit int above the range", (juce::int64) 1 << 40, highest },
        { "64-bit int below the range", -((juce::int64) 1 << 40), lowest },
        { "64-bit int inside the range", (juce::int64) 12, 12 },
        { "bool", true, 1 },
        { "text", "13", 13 },
        { "void", juce::var(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree tree ("LYR_STATE");
        tree.setProperty ("schemaVersion", c.value, nullptr);
        EXPECT_EQ (lyr::readStateIntProperty (tree, "schemaVersion", -99), c.expected);
    }

    // The fallback -99 comes back only when the property is absent; a present void value gives 0
    // instead.
    EXPECT_EQ (lyr::readStateIntProperty (juce::ValueTree ("LYR_STATE"), "schemaVersion", -99), -99);
}
