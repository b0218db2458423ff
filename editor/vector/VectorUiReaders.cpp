/*
 * Reads typed values out of the parsed JSON tree of a vector document. Each falls back to a
 * default when the object or property is absent or of another type. Colours take a fast byte scan
 * for the common hex form before the general text rule, and withAlphaFactor scales a colour's
 * alpha.
 */
#include "editor/vector/VectorUiReaders.h"
#include "editor/vector/VectorKeys.h"

#include <cmath>
#include <optional>

namespace lyr
{
float readNumber (const juce::var& object, const juce::Identifier& key, float fallback)
{
    const auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr)
        return fallback;

    const auto& value = dynamicObject->getProperty (key);

    // An int64 is converted through double, so very large integers lose precision before the float
    // narrowing.
    if (value.isInt() || value.isInt64() || value.isDouble())
        return static_cast<float> (static_cast<double> (value));

    return fallback;
}

bool readBool (const juce::var& object, const juce::Identifier& key, bool fallback)
{
    const auto* dynamicObject = object.getDynamicObject();

    if (dynamicObject == nullptr)
        return fallback;

    const auto& value = dynamicObject->getProperty (key);
    return value.isBool() ? static_cast<bool> (value) : fallback;
}

juce::DynamicObject* readObject (const juce::var& object, const juce::Identifier& key)
{
    const auto* dynamicObject = object.getDynamicObject();
    return dynamicObject == nullptr ? nullptr : dynamicObject->getProperty (key).getDynamicObject();
}

juce::String readText (const juce::var& object, const juce::Identifier& key)
{
    const auto* dynamicObject = object.getDynamicObject();
    return dynamicObject == nullptr ? juce::String() : dynamicObject->getProperty (key).toString();
}

namespace
{
// The form the documents store, "#" and six or eight hex digits, read straight from the
// bytes: painting reads thousands of colours a frame, and the general rule below, which
// gives the same for this form, builds three strings for each.
std::optional<juce::uint32> plainHexColour (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();

    if (*bytes == '#')
        ++bytes;

    juce::uint32 value = 0;
    int digits = 0;

    for (; *bytes != 0; ++bytes, ++digits)
    {
        // Each byte is widened through unsigned char, so a UTF-8 byte above 0x7f stays positive
        // and is rejected as a non-digit.
        const int digit = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (static_cast<unsigned char> (*bytes)));

        // A ninth digit stops the scan before value can shift out its top digit.
        if (digit < 0 || digits == 8)
            return std::nullopt;

        value = (value << 4) | static_cast<juce::uint32> (digit);
    }

    // Six digits gain an opaque alpha, "#1a2b3c" giving 0xff1a2b3c, and eight are taken as ARGB.
    // Any other count, "#fff" or an empty text for example, goes to the general rule.
    if (digits == 6)
        return 0xff000000u | value;

    return digits == 8 ? std::optional<juce::uint32> (value) : std::nullopt;
}
} // namespace

juce::Colour colourFromText (const juce::String& text, juce::Colour fallback)
{
    if (const auto plain = plainHexColour (text))
        return juce::Colour (*plain);

    auto digits = text.trim();

    if (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    // Reached only when the fast scan rejected the text: blanks around it, non-hex characters or
    // another digit count.
    if (digits.isEmpty())
        return fallback;

    if (digits.length() == 6)
        digits = "ff" + digits;

    return juce::Colour (static_cast<juce::uint32> (digits.getHexValue32()));
}

juce::Colour readColour (const juce::var& object, const juce::Identifier& key, juce::Colour fallback)
{
    return colourFromText (readText (object, key), fallback);
}

juce::Rectangle<float> readGeometry (const juce::var& element)
{
    if (! element.isObject())
        return {};

    const auto& geometry = element.getDynamicObject()->getProperty (vectorKeys().geometry);

    if (! geometry.isObject())
        return {};

    return { readNumber (geometry, vectorKeys().x, 0.0f), readNumber (geometry, vectorKeys().y, 0.0f), readNumber (geometry, vectorKeys().width, 1.0f),
             readNumber (geometry, vectorKeys().height, 1.0f) };
}

juce::Colour withAlphaFactor (juce::Colour colour, float factor)
{
    // nearbyint rounds half to even in the default rounding mode, which nothing here changes.
    const float alpha = std::nearbyint (static_cast<float> (colour.getAlpha()) * factor);
    // 255 times 0.5 is 127.5, which rounds to 128. A factor above 1 is held at 255, a negative one
    // at 0, and a NaN alpha becomes 0 before the cast.
    return colour.withAlpha (static_cast<juce::uint8> (juce::jlimit (0.0f, 255.0f, std::isnan (alpha) ? 0.0f : alpha)));
}
} // namespace lyr
