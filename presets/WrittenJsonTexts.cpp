/*
 * Keeps, for the whole process, the JSON texts last written for presets, for preset texts combined
 * with a tone, and for sample mappings. A kept text is returned instead of writing again when the
 * value matches bit for bit. Each kind has its own Kept list of at most sixteen key/text pairs
 * behind its own mutex. A lookup and an insertion each take the lock briefly, and the JSON writing
 * between them runs without it. presetTextWithTone also searches the preset list by text, so a
 * text that presetText produced can be rewritten from its preset.
 */
#include "presets/WrittenJsonTexts.h"

#include "shared/DirectJsonText.h"
#include "shared/ParameterTable.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace lyr::writtenJson
{
namespace
{
// A handful per kind: one per program in use is plenty.
constexpr size_t textsKept = 16;

// Comparing these bits tells 0.0f from -0.0f and lets a NaN equal the identical NaN, which ==
// would not.
uint32_t bitsOf (float value) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

bool sameBits (float a, float b) noexcept
{
    return bitsOf (a) == bitsOf (b);
}

// Two strings sharing one buffer are equal without a character compare; otherwise the full
// comparison runs.
bool sameText (const juce::String& a, const juce::String& b) noexcept
{
    return a.getCharPointer().getAddress() == b.getCharPointer().getAddress() || a == b;
}

// Every field the JSON forms are written from (the tone parameters, not the derived
// standard-pitch offset).
bool sameToneBits (const ToneParameters& a, const ToneParameters& b) noexcept
{
    // Walks the same parameter table the JSON forms are written from, checking each entry through
    // whichever member pointers it has set.
    for (const auto& spec : toneParameterTable())
    {
        if (spec.floatField != nullptr && ! sameBits (a.*spec.floatField, b.*spec.floatField))
            return false;

        if (spec.intField != nullptr && a.*spec.intField != b.*spec.intField)
            return false;

        if (spec.boolField != nullptr && a.*spec.boolField != b.*spec.boolField)
            return false;
    }

    return true;
}

// Floats are compared by their bits, integers and flags by value, and ids by sameText.
bool sameRegionBits (const SampleMappingRegion& a, const SampleMappingRegion& b) noexcept
{
    return sameText (a.encryptedObjectId, b.encryptedObjectId) && sameText (a.releaseObjectId, b.releaseObjectId)
        && a.keyLow == b.keyLow && a.keyHigh == b.keyHigh && a.velocityLow == b.velocityLow
        && a.velocityHigh == b.velocityHigh && a.rootMidiNote == b.rootMidiNote
        && a.coarseTuneSemitones == b.coarseTuneSemitones && sameBits (a.tuneCents, b.tuneCents)
        && sameBits (a.gainDb, b.gainDb) && a.loopEnabled == b.loopEnabled && a.loopStartFrame == b.loopStartFrame
        && a.loopEndFrame == b.loopEndFrame && a.loopCrossfadeFrames == b.loopCrossfadeFrames
        && sameBits (a.volumeEnvelopeAttackMultiplier, b.volumeEnvelopeAttackMultiplier)
        && sameBits (a.volumeEnvelopeDecayMultiplier, b.volumeEnvelopeDecayMultiplier)
        && sameBits (a.volumeEnvelopeSustainMultiplier, b.volumeEnvelopeSustainMultiplier)
        && sameBits (a.volumeEnvelopeReleaseMultiplier, b.volumeEnvelopeReleaseMultiplier)
        && sameBits (a.filterEnvelopeAttackMultiplier, b.filterEnvelopeAttackMultiplier)
        && sameBits (a.filterEnvelopeDecayMultiplier, b.filterEnvelopeDecayMultiplier)
        && sameBits (a.filterEnvelopeSustainMultiplier, b.filterEnvelopeSustainMultiplier)
        && sameBits (a.filterEnvelopeReleaseMultiplier, b.filterEnvelopeReleaseMultiplier);
}

bool sameMappingBits (const SampleMapping& a, const SampleMapping& b) noexcept
{
    if (! sameText (a.encryptedBankId, b.encryptedBankId) || a.regions.size() != b.regions.size())
        return false;

    for (size_t i = 0; i < a.regions.size(); ++i)
        if (! sameRegionBits (a.regions[i], b.regions[i]))
            return false;

    return true;
}

bool samePresetBits (const Preset& a, const Preset& b) noexcept
{
    return a.schemaVersion == b.schemaVersion && a.origin == b.origin
        && a.reducerSampleRateFollowsHost == b.reducerSampleRateFollowsHost && sameText (a.id, b.id)
        && sameText (a.displayName, b.displayName) && sameText (a.speakerIrId, b.speakerIrId)
        && sameText (a.farSpeakerIrId, b.farSpeakerIrId) && sameToneBits (a.audio, b.audio)
        && sameMappingBits (a.sampleMapping, b.sampleMapping);
}

// The last texts written for one kind of value, newest last.
template <typename Key>
class Kept
{
public:
    // Scans from the oldest entry to the newest and copies out the first text whose key `same`
    // accepts. The predicate runs under the lock, so one that used the same list would block on
    // the non-recursive std::mutex.
    template <typename Same>
    bool find (Same&& same, juce::String& text) const
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (const auto& entry : entries)
            if (same (entry.first))
            {
                text = entry.second;
                return true;
            }

        return false;
    }

    // A copy of the key of the first text `same` accepts.
    template <typename Same>
    std::optional<Key> findKey (Same&& same) const
    {
        const std::lock_guard<std::mutex> guard (lock);

        for (const auto& entry : entries)
            if (same (entry.second))
                return entry.first;

        return std::nullopt;
    }

    void keep (Key key, const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (lock);

        // Once sixteen texts are held, the oldest is dropped before the new pair is appended, so
        // the list never exceeds textsKept.
        if (entries.size() >= textsKept)
            entries.pop_front();

        entries.emplace_back (std::move (key), text);
    }

private:
    mutable std::mutex lock;
    std::deque<std::pair<Key, juce::String>> entries;
};

struct TextAndTone
{
    juce::String text;
    ToneParameters tone;
};

// Shared by presetText and presetTextWithTone, which reads its texts back through findKey; the
// function-local static is built on first use.
Kept<Preset>& keptPresets()
{
    static Kept<Preset> kept;
    return kept;
}
} // namespace

juce::String presetText (const Preset& preset)
{
    auto& kept = keptPresets();
    juce::String text;

    // On a miss the text is written outside the lock, then kept with a copy of the preset as its
    // key.
    if (kept.find ([&preset] (const Preset& written) { return samePresetBits (written, preset); }, text))
        return text;

    text = presetJsonText (preset);
    kept.keep (preset, text);
    return text;
}

juce::String presetTextWithTone (const juce::String& presetJson, const ToneParameters& tone,
                                 const std::function<juce::String()>& write)
{
    static Kept<TextAndTone> kept;
    juce::String text;

    // A hit needs both the same tone bits and the same preset text; the text is compared by buffer
    // first, which is cheap when the caller passes back a string returned here.
    if (kept.find ([&] (const TextAndTone& written) {
            return sameToneBits (written.tone, tone) && sameText (written.text, presetJson);
        },
                   text))
        return text;

    // A text this process wrote for a preset is that preset's direct text, so the
    // preset can be written again with the tone instead of parsing the text.
    if (const auto preset = keptPresets().findKey ([&presetJson] (const juce::String& written) {
            return sameText (written, presetJson);
        }))
        text = presetJsonTextWithTone (*preset, tone);

    // write runs when no kept preset has this text, and also when the direct writer returns an
    // empty text.
    if (text.isEmpty())
        text = write();

    // The result is kept under the caller's text and tone, whichever way it was made.
    kept.keep ({ presetJson, tone }, text);
    return text;
}

juce::String mappingText (const SampleMapping& mapping)
{
    // A list separate from the presets, so mappings and presets do not push each other out.
    static Kept<SampleMapping> kept;
    juce::String text;

    if (kept.find ([&mapping] (const SampleMapping& written) { return sameMappingBits (written, mapping); }, text))
        return text;

    text = sampleMappingJsonText (mapping);
    kept.keep (mapping, text);
    return text;
}
} // namespace lyr::writtenJson
