/*
 * Reads single values out of a parsed JSON catalog object, checking type and range. Each public
 * reader fetches one property and rejects it with a message that names the key. It assigns the
 * target only after every check has passed. isBoundedText holds the text rule that the string
 * reader and the in-memory checks share.
 */
#include "library/ProjectFieldReaders.h"

#include "library/ProjectFormat.h"

#include <cmath>

namespace lyr
{
namespace
{
bool isJsonNumber (const juce::var& value)
{
    // A JSON number may arrive as an int, int64 or double var, depending on how the parser stored
    // it; all three are accepted.
    return value.isInt() || value.isInt64() || value.isDouble();
}

// Always returns false, so a reader can report a failure and return in one statement.
bool fail (juce::String& error, const char* name, const char* what)
{
    error = prefixProjectError (juce::String (name) + what);
    return false;
}

// Converts an integral double to int64 when it lies inside the type; 2^63 and above
// (which int64's maximum rounds up to as a double) do not.
bool integralDoubleToInt64 (double value, int64_t& result)
{
    // 2^63 is exactly representable as a double, while int64's maximum is not, so the half-open
    // bound is exact.
    constexpr double twoTo63 = 9223372036854775808.0;

    // Rejects NaN, infinities and fractions: 3.0 becomes 3, while 1.5 and 1e19 are refused.
    if (! std::isfinite (value) || value != std::trunc (value) || value < -twoTo63 || value >= twoTo63)
        return false;

    result = static_cast<int64_t> (value);
    return true;
}
} // namespace

bool readProjectInteger (const juce::DynamicObject& object, const char* name, int64_t minimum, int64_t maximum,
                         int64_t& target, juce::String& error)
{
    const auto& value = object.getProperty (name);

    if (! isJsonNumber (value))
        return fail (error, name, " must be an integer");

    int64_t integer = 0;

    // Doubles go through the exact conversion; int and int64 vars convert directly.
    if (value.isDouble())
    {
        if (! integralDoubleToInt64 (static_cast<double> (value), integer))
            return fail (error, name, " is outside its integer range");
    }
    else
    {
        integer = static_cast<juce::int64> (value);
    }

    // The range check follows either path, so 300 against a maximum of 255 fails with the same
    // message as 1.5.
    if (integer < minimum || integer > maximum)
        return fail (error, name, " is outside its integer range");

    target = integer;
    return true;
}

bool readProjectNumber (const juce::DynamicObject& object, const char* name, double minimum, double maximum,
                        double& target, juce::String& error)
{
    const auto& value = object.getProperty (name);

    if (! isJsonNumber (value))
        return fail (error, name, " must be numeric");

    const auto number = static_cast<double> (value);

    // Comparisons with NaN are false, so without isfinite a NaN would pass both bounds.
    if (! std::isfinite (number) || number < minimum || number > maximum)
        return fail (error, name, " is outside its numeric range");

    target = number;
    return true;
}

bool readProjectString (const juce::DynamicObject& object, const char* name, size_t maxBytes, bool allowEmpty,
                        juce::String& target, juce::String& error)
{
    const auto& value = object.getProperty (name);

    // Numbers and booleans are not converted to text; only a string var passes.
    if (! value.isString())
        return fail (error, name, " must be a string");

    auto text = value.toString();

    if (! isBoundedText (text, maxBytes, allowEmpty))
        return fail (error, name, " is empty or exceeds its UTF-8 limit");

    target = std::move (text);
    return true;
}

bool requireProjectArray (const juce::DynamicObject& object, const char* name,
                          const juce::Array<juce::var>*& target, juce::String& error)
{
    // getArray gives null both for a missing key and for a value that is not an array.
    const auto* array = object.getProperty (name).getArray();

    if (array == nullptr)
        return fail (error, name, " must be an array");

    target = array;
    return true;
}

bool isBoundedText (const juce::String& text, size_t maxBytes, bool allowEmpty)
{
    // Counts UTF-8 bytes, not characters: "é" takes 2 bytes, so a 256-byte limit admits 128 of
    // them.
    if (text.getNumBytesAsUTF8() > maxBytes)
        return false;

    // With allowEmpty false, a string of only white space fails, yet the text that passes is
    // stored untrimmed.
    return allowEmpty || text.trim().isNotEmpty();
}
} // namespace lyr
