#include "shared/DirectJsonText.h"

#include "shared/EnvelopeMultipliers.h"
#include "shared/ParameterTable.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace lyr
{
namespace
{
// juce::OutputStream's default line break, which JSON::toString writes through.
constexpr const char* lineBreak = "\r\n";
constexpr int indentStep = 2;

// Lays a text out the way JUCE's JSONFormatter does, one value at a time.
class Writer
{
public:
    juce::String release() const { return juce::String (text.data(), text.size()); }

    void openObject()
    {
        text += '{';
        text += lineBreak;
        indent += indentStep;
        firstInContainer = true;
    }

    void closeObject()
    {
        text += lineBreak;
        indent -= indentStep;
        spaces();
        text += '}';
        firstInContainer = false;
    }

    // An empty array is "[]" in JUCE's layout.
    void openArray (bool empty)
    {
        text += '[';

        if (empty)
        {
            text += ']';
            firstInContainer = false;
            return;
        }

        text += lineBreak;
        indent += indentStep;
        firstInContainer = true;
    }

    void closeArray()
    {
        closeObject();
        text.back() = ']';
    }

    void arrayElement()
    {
        separate();
        spaces();
    }

    // Keys here are fixed ASCII names that need no escaping.
    void key (const char* name)
    {
        separate();
        spaces();
        text += '"';
        text += name;
        text += "\": ";
    }

    void string (const juce::String& value)
    {
        text += '"';
        const auto* utf8 = value.toRawUTF8();

        if (isPlain (utf8))
        {
            text += utf8;
        }
        else
        {
            rereadsAsWritten = rereadsAsWritten && escapesRereadAsWritten (value);
            text += juce::JSON::escapeString (value).toRawUTF8();
        }

        text += '"';
    }

    void integer (int value) { text += std::to_string (value); }

    void boolean (bool value) { text += value ? "true" : "false"; }

    // float32 values go out widened to double, as toVar writes them.
    void number (float value)
    {
        if (! std::isfinite (value))
        {
            text += "null";
            return;
        }

        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        auto found = numbers.find (bits);

        if (found == numbers.end())
        {
            const auto written = juce::var ((double) value).toString();
            rereadsAsWritten = rereadsAsWritten && numberRereadsAsWritten (written);
            found = numbers.emplace (bits, written.toStdString()).first;
        }

        text += found->second;
    }

    // Whether juce::JSON::parse and toString would give this text back unchanged:
    // every string holds only BMP characters and every double reads back to the value
    // that writes the same digits.
    bool rereadsAsWritten = true;

private:
    // As JUCE's JSON parser reads a number holding '.' or 'e': the sign apart, the
    // rest through CharacterFunctions::readDoubleValue.
    static bool numberRereadsAsWritten (const juce::String& written)
    {
        auto digits = written.getCharPointer();
        const bool negative = *digits == '-';

        if (negative)
            ++digits;

        if (! written.containsAnyOf (".eE"))
            return false;

        const auto read = juce::CharacterFunctions::readDoubleValue (digits);
        return juce::var (negative ? -read : read).toString() == written;
    }

    // JUCE's parser reads back every escape its formatter writes, \uXXXX included, but
    // a character beyond the BMP goes out as a surrogate pair it does not rejoin.
    static bool escapesRereadAsWritten (const juce::String& value) noexcept
    {
        for (auto t = value.getCharPointer(); ! t.isEmpty();)
        {
            const auto c = t.getAndAdvance();

            if (c >= 0xd800 && (c <= 0xdfff || c >= 0x10000))
                return false;
        }

        return true;
    }

    static bool isPlain (const char* utf8) noexcept
    {
        for (; *utf8 != 0; ++utf8)
        {
            const auto c = (unsigned char) *utf8;

            if (c < 32 || c >= 127 || c == '"' || c == '\\')
                return false;
        }

        return true;
    }

    void separate()
    {
        if (! firstInContainer)
        {
            text += ',';
            text += lineBreak;
        }

        firstInContainer = false;
    }

    void spaces() { text.append ((size_t) indent, ' '); }

    std::string text;
    int indent = 0;
    bool firstInContainer = true;
    // A mapping repeats a handful of values across thousands of regions, and JUCE's
    // double formatting is the costly part of each.
    std::unordered_map<uint32_t, std::string> numbers;
};

void writeRegion (Writer& out, const SampleMappingRegion& r)
{
    out.openObject();
    out.key ("encryptedObjectId");
    out.string (r.encryptedObjectId);
    out.key ("releaseObjectId");
    out.string (juce::String());
    out.key ("keyLow");
    out.integer (r.keyLow);
    out.key ("keyHigh");
    out.integer (r.keyHigh);
    out.key ("velocityLow");
    out.integer (r.velocityLow);
    out.key ("velocityHigh");
    out.integer (r.velocityHigh);
    out.key ("rootMidiNote");
    out.integer (r.rootMidiNote);
    out.key ("coarseTuneSemitones");
    out.integer (r.coarseTuneSemitones);
    out.key ("tuneCents");
    out.number (r.tuneCents);
    out.key ("gainDb");
    out.number (r.gainDb);

    for (const auto& field : envelopeMultiplierFields<SampleMappingRegion>())
    {
        out.key (field.key);
        out.number (r.*field.member);
    }

    out.key ("loopEnabled");
    out.boolean (r.loopEnabled);
    out.key ("loopStartFrame");
    out.integer (r.loopStartFrame);
    out.key ("loopEndFrame");
    out.integer (r.loopEndFrame);
    out.key ("loopCrossfadeFrames");
    out.integer (r.loopCrossfadeFrames);
    out.closeObject();
}

void writeMapping (Writer& out, const SampleMapping& mapping)
{
    out.openObject();
    out.key ("encryptedBankId");
    out.string (mapping.encryptedBankId);
    out.key ("regions");
    out.openArray (mapping.regions.empty());

    if (! mapping.regions.empty())
    {
        for (const auto& region : mapping.regions)
        {
            out.arrayElement();
            writeRegion (out, region);
        }

        out.closeArray();
    }

    out.closeObject();
}

void writeTone (Writer& out, const ToneParameters& tone)
{
    out.openObject();

    for (const auto& spec : toneParameterTable())
    {
        if (spec.floatField != nullptr)
        {
            out.key (spec.id);
            out.number (tone.*spec.floatField);
        }
        else if (spec.boolField != nullptr)
        {
            out.key (spec.id);
            out.boolean (tone.*spec.boolField);
        }
        else if (spec.intField != nullptr)
        {
            out.key (spec.id);
            out.integer (storedIntValue (tone, spec.intField));
        }
    }

    out.closeObject();
}
} // namespace

juce::String sampleMappingJsonText (const SampleMapping& mapping)
{
    Writer out;
    writeMapping (out, mapping);
    return out.release();
}

juce::String toneParametersJsonText (const ToneParameters& tone)
{
    Writer out;
    writeTone (out, tone);
    return out.release();
}

namespace
{
void writePreset (Writer& out, const Preset& preset, const ToneParameters& tone)
{
    out.openObject();
    out.key ("schemaVersion");
    out.integer (preset.schemaVersion);
    out.key ("id");
    out.string (preset.id);
    out.key ("displayName");
    out.string (preset.displayName);
    out.key ("origin");
    out.string (juce::String (preset.origin == Preset::originBuiltIn ? "builtIn" : "user"));
    out.key ("speakerIrId");
    out.string (preset.speakerIrId);
    out.key ("farSpeakerIrId");
    out.string (preset.farSpeakerIrId);
    out.key ("reducerSampleRateFollowsHost");
    out.boolean (preset.reducerSampleRateFollowsHost);
    out.key ("sampleMapping");
    writeMapping (out, preset.sampleMapping);
    out.key ("audio");
    writeTone (out, tone);
    out.closeObject();
}
} // namespace

juce::String presetJsonText (const Preset& preset)
{
    Writer out;
    writePreset (out, preset, preset.audio);
    return out.release();
}

juce::String presetJsonTextWithTone (const Preset& preset, const ToneParameters& tone)
{
    // The preset is not copied to change its tone: its mapping may hold thousands of
    // regions.
    Writer out;
    writePreset (out, preset, tone);
    return out.rereadsAsWritten ? out.release() : juce::String();
}
} // namespace lyr
