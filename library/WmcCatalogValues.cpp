/*
 * Implements the catalog value readers declared in the header. Each public reader finds its key
 * through findProperty, checks the type inline or hands the value to the shared float or integer
 * check, and reports every failure through fail, which builds "prefix + key" and returns false.
 * The integer check compares JSON integers exactly and sends only doubles through a rounded bounds
 * test, which it then settles with an exact int64 comparison. The optional readers differ only in
 * accepting an absent key (and, for floats and ints, a void value) as success with the target
 * unchanged.
 */
#include "library/WmcCatalogValues.h"

#include <cmath>
#include <limits>

namespace lyr
{
namespace
{
// The pointer refers into the object's own property set, so it is valid only while `object` lives
// unchanged; a var that holds no DynamicObject (an array, a string, void) gives null, which
// callers report as missing.
const juce::var* findProperty (const juce::var& object, const char* key)
{
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperties().getVarPointer (juce::Identifier (key));

    return nullptr;
}

// Booleans and strings fail here even though a var could convert them to a number.
bool isJsonNumber (const juce::var& value) noexcept
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

// Returns false in every case so that each failure path is a single `return fail (...)`.
bool fail (juce::String& error, const char* prefix, const char* key)
{
    error = juce::String (prefix) + key;
    return false;
}

constexpr const char* missingNumber = "Missing numeric catalog property: ";
constexpr const char* invalidNumber = "Invalid numeric catalog property: ";
constexpr const char* notInteger = "Catalog property must be an integer: ";

// 2^63 exactly: the first double that no signed 64-bit integer can hold.
constexpr double twoPow63 = 9223372036854775808.0;

// The range is checked twice: in double before narrowing, then on the rounded float. With a
// maximum of 1.0f, an input of 1.00000001 rounds to 1.0f and passes.
bool readFloatValue (const juce::var& value, const char* key, float minimum, float maximum,
                     float& target, juce::String& error)
{
    if (! isJsonNumber (value))
        return fail (error, invalidNumber, key);

    const auto number = static_cast<double> (value);

    // The magnitude guard keeps the double-to-float conversion defined, so 1e300 fails here
    // instead of being narrowed; FLT_MAX itself still passes.
    if (! std::isfinite (number) || std::abs (number) > static_cast<double> (std::numeric_limits<float>::max()))
        return fail (error, invalidNumber, key);

    const auto rounded = static_cast<float> (number);

    // The bounds are tested on the rounded float, so the value stored is the one that was checked.
    if (! std::isfinite (rounded) || rounded < minimum || rounded > maximum)
        return fail (error, invalidNumber, key);

    target = rounded;
    return true;
}

bool readIntValue (const juce::var& value, const char* key, int64_t minimum, int64_t maximum,
                   int64_t& target, juce::String& error, const char* notIntegerMessage)
{
    // JSON integers are compared in int64 and lose nothing; 9007199254740993 keeps its exact value
    // here, where a double could not hold it.
    if (value.isInt() || value.isInt64())
    {
        const auto number = static_cast<juce::int64> (value);

        if (number < minimum || number > maximum)
            return fail (error, invalidNumber, key);

        target = number;
        return true;
    }

    // A string, boolean, void or object is reported as invalid, never as "not an integer".
    if (! value.isDouble())
        return fail (error, invalidNumber, key);

    const auto number = static_cast<double> (value);

    // NaN and infinities fail before trunc is reached. Converting the bounds to double can round
    // them, so this is only a first filter.
    if (! std::isfinite (number) || number < static_cast<double> (minimum) || number > static_cast<double> (maximum))
        return fail (error, invalidNumber, key);

    // 2.5 stops here while 3.0 goes on. A given notIntegerMessage replaces the whole message, with
    // no key appended.
    if (number != std::trunc (number))
    {
        if (notIntegerMessage != nullptr)
        {
            error = notIntegerMessage;
            return false;
        }

        return fail (error, notInteger, key);
    }

    // The double comparison above rounds the bounds; settle the edges exactly.
    if (number >= twoPow63 || number < -twoPow63)
        return fail (error, invalidNumber, key);

    // At this point number is integral and lies in [-2^63, 2^63), so the conversion is exact and
    // defined.
    const auto integral = static_cast<int64_t> (number);

    // This catches bounds that rounded in double. A minimum of 2^53+1 becomes 2^53 as a double, so
    // 9007199254740992.0 passes the earlier test but is rejected here.
    if (integral < minimum || integral > maximum)
        return fail (error, invalidNumber, key);

    target = integral;
    return true;
}
} // namespace

// There is no integer check: JSON integers are converted to double, so values above 2^53 can lose
// precision before the range test.
bool readCatalogNumber (const juce::var& object, const char* key, double minimum, double maximum,
                        double& target, juce::String& error)
{
    const auto* value = findProperty (object, key);

    if (value == nullptr)
        return fail (error, missingNumber, key);

    if (! isJsonNumber (*value))
        return fail (error, invalidNumber, key);

    const auto number = static_cast<double> (*value);

    if (! std::isfinite (number) || number < minimum || number > maximum)
        return fail (error, invalidNumber, key);

    target = number;
    return true;
}

bool readCatalogInt (const juce::var& object, const char* key, int64_t minimum, int64_t maximum,
                     int64_t& target, juce::String& error, const char* notIntegerMessage)
{
    const auto* value = findProperty (object, key);

    if (value == nullptr)
        return fail (error, missingNumber, key);

    return readIntValue (*value, key, minimum, maximum, target, error, notIntegerMessage);
}

bool readCatalogFloat (const juce::var& object, const char* key, float minimum, float maximum,
                       float& target, juce::String& error)
{
    const auto* value = findProperty (object, key);

    if (value == nullptr)
        return fail (error, missingNumber, key);

    return readFloatValue (*value, key, minimum, maximum, target, error);
}

bool readOptionalCatalogFloat (const juce::var& object, const char* key, float minimum, float maximum,
                               float& target, juce::String& error)
{
    const auto* value = findProperty (object, key);

    // A present key that holds any other non-number, such as a string, still fails in
    // readFloatValue.
    if (value == nullptr || value->isVoid())
        return true;

    return readFloatValue (*value, key, minimum, maximum, target, error);
}

bool readOptionalCatalogInt (const juce::var& object, const char* key, int64_t minimum, int64_t maximum,
                             int64_t& target, juce::String& error)
{
    const auto* value = findProperty (object, key);

    if (value == nullptr || value->isVoid())
        return true;

    return readIntValue (*value, key, minimum, maximum, target, error, nullptr);
}

bool readCatalogBool (const juce::var& object, const char* key, bool& target, juce::String& error)
{
    const auto* value = findProperty (object, key);

    if (value == nullptr || ! value->isBool())
        return fail (error, "Missing or invalid boolean catalog property: ", key);

    target = static_cast<bool> (*value);
    return true;
}

// Only absence returns early; a present key is looked up again by readCatalogBool, where a void
// value fails the isBool test.
bool readOptionalCatalogBool (const juce::var& object, const char* key, bool& target, juce::String& error)
{
    if (findProperty (object, key) == nullptr)
        return true;

    return readCatalogBool (object, key, target, error);
}

bool readCatalogString (const juce::var& object, const char* key, size_t maxBytes,
                        juce::String& target, juce::String& error)
{
    const auto* value = findProperty (object, key);

    if (value == nullptr || ! value->isString())
        return fail (error, "Missing or invalid string catalog property: ", key);

    auto text = value->toString();
    // Counts UTF-8 bytes, not characters, so a three-byte character uses three of maxBytes.
    const auto bytes = text.getNumBytesAsUTF8();

    if (bytes == 0 || bytes > maxBytes)
        return fail (error, "Catalog string is empty or exceeds its limit: ", key);

    // `target` is written only on success, so a failed read leaves the caller's previous string in
    // place.
    target = std::move (text);
    return true;
}

bool requireCatalogObject (const juce::var& object, const char* key, juce::var& target, juce::String& error)
{
    const auto* value = findProperty (object, key);

    // An array fails here because it holds no DynamicObject; on success `target` is a var that
    // refers to the same reference-counted object.
    if (value == nullptr || value->getDynamicObject() == nullptr)
        return fail (error, "Missing catalog object: ", key);

    target = *value;
    return true;
}

bool requireCatalogArray (const juce::var& object, const char* key, const juce::Array<juce::var>*& target,
                          juce::String& error)
{
    const auto* value = findProperty (object, key);

    if (value == nullptr || ! value->isArray())
        return fail (error, "Missing catalog array: ", key);

    // The pointer refers to the array held inside `object`, so it stays usable only while the
    // parsed document is alive.
    target = value->getArray();
    return true;
}
} // namespace lyr
