/*
 * Turns presets and sample-mapping JSON text into objects and back. Both readers run the text
 * through parseStrict, which checks the size, a null buffer, the strict preflight, UTF-8 validity
 * and then JUCE's parser. Only the resulting var reaches readPresetJson or readSampleMappingJson.
 * The juce::String overloads hand their UTF-8 bytes to the pointer forms, and the writers
 * serialise each object's var form.
 */
#include "presets/PresetJsonText.h"

#include "shared/PresetJson.h"

namespace lyr
{
const StrictJsonMessages presetJsonMessages {
    "Cancelled while preflighting presets JSON",
    "Presets JSON contains an embedded NUL byte",
    "Presets JSON has data after the root object",
    "Presets JSON root must be a strict JSON object",
    "Presets JSON must use double-quoted JSON strings",
    "Presets JSON exceeds the JSON nesting-depth limit",
    "Presets JSON has mismatched JSON delimiters",
    "Presets JSON is truncated or has unbalanced JSON",
    "Presets JSON has an integer literal outside the signed 64-bit range",
    "Presets JSON has a malformed or oversized number literal"
};

namespace
{
// Size, encoding, preflight and parse: everything before the object reader.
juce::String parseStrict (const void* utf8, size_t numBytes, juce::var& parsed)
{
    // The size cap is checked first, so an oversized buffer is turned away before anything scans
    // it.
    if (numBytes > maxPresetJsonBytes)
        return "Presets JSON exceeds its size limit";

    // A null pointer passes this check only with a byte count of zero.
    if (utf8 == nullptr && numBytes != 0)
        return "Presets JSON is missing";

    // The preflight runs before the UTF-8 check, so its structural messages are the ones reported
    // for text that fails both.
    const auto preflight = preflightStrictJson (utf8, (uint64_t) numBytes, nullptr, presetJsonMessages);

    if (preflight.failed())
        return preflight.getErrorMessage();

    const auto* chars = static_cast<const char*> (utf8);

    // The size cap keeps numBytes far below INT_MAX (16 MiB), so this cast and the ones below fit
    // in an int.
    if (! juce::CharPointer_UTF8::isValidString (chars, (int) numBytes))
        return "Presets JSON is not valid UTF-8";

    juce::var result;
    // The explicit length means the input need not be NUL-terminated.
    const auto parse = juce::JSON::parse (juce::String::fromUTF8 (chars, (int) numBytes), result);

    if (parse.failed())
        return "Presets JSON could not be parsed: " + parse.getErrorMessage();

    // `parsed` is written only here, after every check has passed.
    parsed = std::move (result);
    return {};
}

// The count excludes the trailing NUL, so the pointer overloads see exactly the text's bytes.
size_t byteCount (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}
} // namespace

juce::String readPresetJsonText (const void* utf8, size_t numBytes, Preset& preset)
{
    juce::var parsed;

    // A non-empty text is the first failure; `preset` is left as it was.
    if (auto error = parseStrict (utf8, numBytes, parsed); error.isNotEmpty())
        return error;

    return readPresetJson (parsed, preset);
}

juce::String readPresetJsonText (const juce::String& text, Preset& preset)
{
    return readPresetJsonText (text.toRawUTF8(), byteCount (text), preset);
}

juce::String readSampleMappingJsonText (const void* utf8, size_t numBytes, SampleMapping& mapping)
{
    juce::var parsed;

    if (auto error = parseStrict (utf8, numBytes, parsed); error.isNotEmpty())
        return error;

    return readSampleMappingJson (parsed, mapping);
}

juce::String readSampleMappingJsonText (const juce::String& text, SampleMapping& mapping)
{
    return readSampleMappingJsonText (text.toRawUTF8(), byteCount (text), mapping);
}

juce::String presetToJsonText (const Preset& preset)
{
    return juce::JSON::toString (preset.toVar(), true);
}

juce::String sampleMappingToJsonText (const SampleMapping& mapping)
{
    return juce::JSON::toString (mapping.toVar(), true);
}
} // namespace lyr
