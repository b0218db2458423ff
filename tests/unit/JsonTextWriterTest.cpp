/*
 * Tests lyr::appendJsonDouble and lyr::writeJsonText by writing values, parsing the text back with
 * juce::JSON::parse, and comparing the results against the originals. For doubles, the comparison
 * is by bit pattern, over hand-picked edge values and over random draws across magnitudes. Fixed
 * cases pin the exact text of each number form. A nested object checks the layout against JUCE's
 * multi-line formatter. Strings with non-ASCII, control and escaped characters must both parse
 * back unchanged and pass lyr::preflightWmcCatalog.
 */
#include "library/JsonTextWriter.h"
#include "library/JsonPreflight.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Comparing bit patterns rather than doubles tells -0.0 from 0.0 (which == treats as equal) and
// catches a one-ulp difference; memcpy is the defined way to reinterpret the bytes.
uint64_t bitsOf (double value)
{
    uint64_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

double fromBits (uint64_t bits)
{
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// The value JUCE's parser gives back for the written text of `value`, inside an array
// as a catalog holds it.
juce::var readBack (double value)
{
    std::string text = "[";
    lyr::appendJsonDouble (text, value);
    text += "]";
    // Index 0 takes the single element back out of the parsed array.
    return juce::JSON::parse (juce::String::fromUTF8 (text.c_str()))[0];
}

void expectExactRoundTrip (double value)
{
    std::string text;
    lyr::appendJsonDouble (text, value);
    const auto back = readBack (value);
    // The ASSERT returns only from this helper, so the caller's loop goes on with the next value;
    // an integer read back would make the bit comparison below meaningless.
    ASSERT_TRUE (back.isDouble()) << text;
    EXPECT_EQ (bitsOf (static_cast<double> (back)), bitsOf (value)) << text << " read back as "
                                                                    << static_cast<double> (back);
}

TEST (JsonTextWriter, edgeDoublesReadBackBitForBit)
{
    // Covers signed zeros, sums that do not round to their decimal look, sample rates, the ends of
    // the normal and subnormal ranges, integers around 2^31 and 2^53, values around 1e-5 to 1e-6
    // and 1e16 to 1e17 where the written form changes, and float values widened to double.
    const double values[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.1,
        0.2,
        0.1 + 0.2,
        1.0 / 3.0,
        2.0 / 3.0,
        44100.0,
        48000.5,
        768000.0,
        DBL_MIN,
        -DBL_MIN,
        DBL_MAX,
        -DBL_MAX,
        std::numeric_limits<double>::denorm_min(),
        std::nextafter (DBL_MIN, 0.0),
        1e-308,
        9.99e-309,
        2147483647.0,
        2147483647.5,
        9007199254740993.0,
        9007199254740991.0,
        1e16,
        1e17,
        1.2345678901234567e16,
        1.2345678901234567e17,
        123456789012345678.0,
        1e-5,
        1e-6,
        1.2345678901234567e-5,
        0.00012345678901234567,
        1e21,
        1e22,
        1e300,
        1e-300,
        std::nextafter (1.0, 2.0),
        std::nextafter (1.0, 0.0),
        5e-324,
        4.9406564584124654e-324,
        static_cast<double> (3.4028234663852886e38f),
        static_cast<double> (1.17549435e-38f),
        static_cast<double> (1.401298464e-45f),
        static_cast<double> (0.1f),
        static_cast<double> (-1200.0f),
    };

    for (const auto value : values)
        expectExactRoundTrip (value);
}

TEST (JsonTextWriter, randomDoublesOfEveryMagnitudeReadBackBitForBit)
{
    // A fixed seed makes each run draw the same values, so a failure repeats.
    std::mt19937_64 random (20240611);

    // Random bit patterns cover every exponent; the subnormal and near-integer draws
    // cover the two forms JUCE's reader is most fragile with.
    for (int i = 0; i < 25000; ++i)
    {
        // The mask clears the sign bit and keeps the exponent field below all ones, so no infinity
        // or NaN is drawn; negatives come from -any below.
        const auto any = fromBits (random() & 0x7fefffffffffffffull);
        // With the exponent field zero only subnormals or zero remain.
        const auto subnormal = fromBits (random() & 0x000fffffffffffffull);
        // An integer below 4e9 plus a whole number of thousandths, the shape of a frame position.
        const auto frame = static_cast<double> (random() % 4000000000ull) + static_cast<double> (random() % 1000) / 1000.0;
        // A 24-bit integer made float and scaled by 2^-40 to 2^19, so the double carries only
        // float precision.
        const auto widenedFloat = static_cast<double> (std::ldexp (static_cast<float> (random() % 16777216), (int) (random() % 60) - 40));

        for (const auto value : { any, -any, subnormal, frame, widenedFloat })
        {
            // Non-finite values are written as null (see the NaN case below), so they could not
            // read back as doubles.
            if (! std::isfinite (value))
                continue;

            std::string text;
            lyr::appendJsonDouble (text, value);
            const auto back = readBack (value);

            if (! back.isDouble() || bitsOf (static_cast<double> (back)) != bitsOf (value))
            {
                // Stops at the first loss so one bad form does not report across all 125000
                // checks.
                ADD_FAILURE() << "lost " << text;
                return;
            }
        }
    }
}

TEST (JsonTextWriter, keepsWhatJucesOwnFormatterLoses)
{
    // The reasons this writer exists: JUCE 7 writes about sixteen significant digits,
    // and writes characters outside the BMP as surrogate pairs its parser keeps apart.
    const double value = 0.1 + 0.2;
    // The true argument asks JUCE for single-line output.
    const auto juceText = juce::JSON::toString (juce::var (juce::Array<juce::var> { value }), true);
    EXPECT_NE (static_cast<double> (juce::JSON::parse (juceText)[0]), value);
    expectExactRoundTrip (value);

    // A single code point above U+FFFF.
    const auto text = juce::String::fromUTF8 (u8"\U0001F3B9");
    const juce::var list (juce::Array<juce::var> { text });
    EXPECT_NE (juce::JSON::parse (juce::JSON::toString (list, true))[0].toString(), text);
    EXPECT_EQ (juce::JSON::parse (juce::String::fromUTF8 (lyr::writeJsonText (list).c_str()))[0].toString(), text);
}

TEST (JsonTextWriter, writesNumbersInTheirOwnKinds)
{
    // Whole doubles keep ".0" so they read back as doubles; 1e-5 is still written plainly while
    // 1.5e-7 and 1e17 use an exponent; the smallest subnormal is written against e-308 rather than
    // a smaller exponent.
    const std::pair<double, const char*> cases[] = {
        { 44100.0, "44100.0" },
        { -0.0, "-0.0" },
        { 0.5, "0.5" },
        { 1e-5, "0.00001" },
        { 1.5e-7, "1.5e-7" },
        { 1e17, "1e17" },
        { 5e-324, "0.0000000000000005e-308" },
        { 2.2250738585072014e-308, "2.2250738585072014e-308" },
    };

    for (const auto& [value, expected] : cases)
    {
        std::string text;
        lyr::appendJsonDouble (text, value);
        EXPECT_EQ (text, expected);
    }

    // Written as max minus one because the literal 9223372036854775808 does not fit in long long.
    EXPECT_EQ (lyr::writeJsonText (juce::var ((juce::int64) -9223372036854775807LL - 1)), "-9223372036854775808");
    // Above the 32-bit range, and still written with no ".0" since it is an integer var.
    EXPECT_EQ (lyr::writeJsonText (juce::var (4294967295LL)), "4294967295");
    EXPECT_EQ (lyr::writeJsonText (juce::var (std::numeric_limits<double>::quiet_NaN())), "null");
    EXPECT_EQ (lyr::writeJsonText (juce::var (true)), "true");
    EXPECT_EQ (lyr::writeJsonText (juce::var()), "null");
}

// Holds every non-double kind: booleans, int, int64, an empty array, an empty object, void, and a
// string with quotes, a backslash and a tab. The vars take ownership of the DynamicObjects created
// with new.
juce::var makeNested()
{
    auto* inner = new juce::DynamicObject();
    inner->setProperty ("enabled", false);
    inner->setProperty ("count", 3);
    inner->setProperty ("big", (juce::int64) 1 << 40);
    inner->setProperty ("empty", juce::Array<juce::var>());
    inner->setProperty ("nothing", juce::var (new juce::DynamicObject()));

    auto* root = new juce::DynamicObject();
    root->setProperty ("name", "plain ASCII \"quoted\" back\\slash\ttab");
    root->setProperty ("inner", juce::var (inner));
    // The same inner object appears both as a property and inside the list; it is shared, not a
    // cycle.
    root->setProperty ("list", juce::Array<juce::var> { 1, juce::var (inner), juce::Array<juce::var> { true, "x" } });
    root->setProperty ("void", juce::var());
    return juce::var (root);
}

TEST (JsonTextWriter, layoutMatchesJucesMultiLineFormatter)
{
    // Without doubles and non-ASCII text the two writers agree byte for byte.
    const auto value = makeNested();
    // false asks JUCE for the multi-line layout.
    EXPECT_EQ (juce::String::fromUTF8 (lyr::writeJsonText (value).c_str()), juce::JSON::toString (value, false));
}

TEST (JsonTextWriter, stringsReadBackUnchangedAndPassTheStrictPreflight)
{
    // Characters 1, 7 and 127 have no short escape, unlike those in the last string.
    const juce::String texts[] = {
        juce::String::fromUTF8 (u8"音色 Fixture ✓"),
        juce::String::fromUTF8 (u8"emoji \U0001F3B9 outside the BMP"),
        juce::String::charToString (7) + "bell, " + juce::String::charToString (1) + " and DEL"
            + juce::String::charToString (0x7f),
        "cr\r lf\n ff\f bs\b slash/ \"quote\" \\",
    };

    for (const auto& text : texts)
    {
        auto* object = new juce::DynamicObject();
        // The text is used as both key and value, so property names go through the same escaping.
        object->setProperty (text, text);
        const auto written = lyr::writeJsonText (juce::var (object));

        EXPECT_TRUE (lyr::preflightWmcCatalog (written.data(), written.size()).wasOk()) << written;
        const auto back = juce::JSON::parse (juce::String::fromUTF8 (written.c_str()));
        ASSERT_NE (back.getDynamicObject(), nullptr) << written;
        // Exactly one property shows that the key was neither split nor duplicated.
        ASSERT_EQ (back.getDynamicObject()->getProperties().size(), 1);
        EXPECT_EQ (back.getDynamicObject()->getProperties().getName (0).toString(), text);
        EXPECT_EQ (back.getDynamicObject()->getProperties().getValueAt (0).toString(), text);
    }
}
} // namespace
