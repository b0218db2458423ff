// The compact binary form of a project index: one record after the other in a fixed
// order, numbers in this build's own byte order, texts as a byte count and UTF-8 bytes,
// lists as a count and their items. The records without padding (bank region, rate
// segment) are stored as their bytes, so the form belongs to the build that wrote it:
// the header names the layout it was written with and the reader refuses any other.

#include "library/ProjectIndex.h"

#include "shared/ParameterTable.h"

#include <cstring>
#include <type_traits>

namespace lyr
{
namespace
{
// These four bytes open every index that writeProjectIndex makes; readProjectIndex refuses bytes
// that do not start with them before reading anything else.
constexpr char indexMagic[4] = { 'L', 'Y', 'R', 'X' };
// Compared exactly on reading; layoutWord reflects only the sizes of the records stored as bytes,
// so a change in the order or set of fields the visit functions below walk is told apart only by
// this number.
constexpr uint32_t indexVersion = 1;

// A record read or written field by field must gain its new fields here too: its size
// changing fails the build until it has.
static_assert (sizeof (SampleMappingRegion) == 96 && sizeof (SampleMapping) == 32 && sizeof (Preset) == 352,
               "a preset record changed: store its new fields in the project index");
static_assert (sizeof (ProjectModel) == 112 && sizeof (ModelResource) == 40 && sizeof (SampleGroup) == 72,
               "a project record changed: store its new fields in the project index");
static_assert (sizeof (ImpulseResponseRecord) == 80 && sizeof (ProjectCatalog) == 240 && sizeof (ProjectLimits) == 72,
               "a project record changed: store its new fields in the project index");
static_assert (sizeof (BankSample) == 104 && sizeof (WmcCatalogSample) == 136 && sizeof (WmcCatalogContent) == 336,
               "a container record changed: store its new fields in the project index");
static_assert (sizeof (ToneParameters) == 268 && numToneParameters == 66,
               "the tone record changed: store its new fields in the project index");
static_assert (std::is_trivially_copyable_v<BankRegion> && sizeof (BankRegion) == 17 * sizeof (int32_t)
                   && std::is_trivially_copyable_v<RateSegment> && sizeof (RateSegment) == 6 * sizeof (double),
               "records stored as their bytes must stay plain and without padding");

// The layout the plain records were stored with.
constexpr uint32_t layoutWord = (uint32_t) (sizeof (ToneParameters) << 16 | sizeof (BankRegion) << 8 | sizeof (RateSegment));

// Collects the whole index in one memory block; each value is appended at the end, so the output
// is exactly the sequence of calls the visit functions make.
class Writer
{
public:
    // Appends the value's object bytes as they lie in memory, in this build's byte order and with
    // any padding the type has.
    template <typename Plain>
    void raw (const Plain& value)
    {
        static_assert (std::is_trivially_copyable_v<Plain>);
        block.append (&value, sizeof (Plain));
    }

    void value (const int32_t& v) { raw (v); }
    void value (const int64_t& v) { raw (v); }
    void value (const uint32_t& v) { raw (v); }
    void value (const uint64_t& v) { raw (v); }
    void value (const float& v) { raw (v); }
    void value (const double& v) { raw (v); }
    // A bool goes out as one byte, 0 or 1, so its width does not depend on sizeof (bool); Reader
    // refuses any other byte.
    void value (const bool& v) { raw ((uint8_t) (v ? 1 : 0)); }

    // Stores the UTF-8 byte count as a 32-bit number and then the bytes, with no terminator; an
    // empty string is the four count bytes alone.
    void value (const juce::String& text)
    {
        const auto bytes = text.getNumBytesAsUTF8();
        raw ((uint32_t) bytes);
        block.append (text.toRawUTF8(), bytes);
    }

    // The count goes first so that Reader can size the vector before reading the items.
    template <typename Item, typename Visit>
    void list (const std::vector<Item>& items, Visit&& visit)
    {
        raw ((uint32_t) items.size());

        for (const auto& item : items)
            visit (item);
    }

    juce::MemoryBlock block;
};

// Reads what Writer wrote; every read is checked against the bytes left, and the first
// failure stops the rest.
class Reader
{
public:
    // A null pointer reads as zero bytes, so every read fails instead of touching memory.
    Reader (const void* bytes, size_t size) : at (static_cast<const uint8_t*> (bytes)), left (bytes != nullptr ? size : 0) {}

    template <typename Plain>
    void raw (Plain& value)
    {
        static_assert (std::is_trivially_copyable_v<Plain>);

        // On a short read the value keeps what it held and failed stays set, so the caller sees
        // the failure only through failed or finishedExactly.
        if (! take (sizeof (Plain)))
            return;

        std::memcpy (&value, at - sizeof (Plain), sizeof (Plain));
    }

    void value (int32_t& v) { raw (v); }
    void value (int64_t& v) { raw (v); }
    void value (uint32_t& v) { raw (v); }
    void value (uint64_t& v) { raw (v); }
    void value (float& v) { raw (v); }
    void value (double& v) { raw (v); }

    void value (bool& v)
    {
        uint8_t byte = 0;
        raw (byte);
        // Any byte other than 0 or 1 marks the whole read as failed; the bool still receives false
        // in that case.
        failed = failed || byte > 1;
        v = byte == 1;
    }

    void value (juce::String& text)
    {
        uint32_t bytes = 0;
        raw (bytes);

        // The text's bytes are consumed first and then copied from just behind the cursor; a count
        // longer than the bytes left fails before any string is built.
        if (! take (bytes))
            return;

        text = juce::String::fromUTF8 (reinterpret_cast<const char*> (at - bytes), (int) bytes);
    }

    template <typename Item, typename Visit>
    void list (std::vector<Item>& items, Visit&& visit)
    {
        uint32_t count = 0;
        raw (count);

        // Every item takes at least one byte: a count beyond the bytes left is a lie.
        if (failed || count > left)
        {
            failed = true;
            return;
        }

        // Because count is at most the bytes left, the vector never gets more than one item per
        // remaining input byte: 10 bytes left cannot ask for more than 10 items, whatever count
        // they store. Items not reached after a failure stay default-constructed; the caller
        // discards the whole result then.
        items.resize (count);

        for (auto& item : items)
        {
            if (failed)
                return;

            visit (item);
        }
    }

    // The single place the cursor moves: once failed is set it stays set and no later call
    // advances, so every read after the first failure does nothing.
    bool take (size_t bytes)
    {
        if (failed || bytes > left)
        {
            failed = true;
            return false;
        }

        at += bytes;
        left -= bytes;
        return true;
    }

    // Trailing bytes after the last record count as malformed, as does any failure on the way.
    bool finishedExactly() const noexcept { return ! failed && left == 0; }

    bool failed = false;

private:
    const uint8_t* at;
    size_t left;
};

// One visit per record, for both directions: Io is Writer (with const records) or
// Reader.
template <typename Io, typename Region>
void visitRegion (Io& io, Region& r)
{
    // The order of these calls is the stored order; Writer and Reader run the same template, so
    // both directions agree on it.
    io.value (r.encryptedObjectId);
    io.value (r.releaseObjectId);
    io.value (r.keyLow);
    io.value (r.keyHigh);
    io.value (r.velocityLow);
    io.value (r.velocityHigh);
    io.value (r.rootMidiNote);
    io.value (r.coarseTuneSemitones);
    io.value (r.tuneCents);
    io.value (r.gainDb);
    io.value (r.loopEnabled);
    io.value (r.loopStartFrame);
    io.value (r.loopEndFrame);
    io.value (r.loopCrossfadeFrames);
    io.value (r.volumeEnvelopeAttackMultiplier);
    io.value (r.volumeEnvelopeDecayMultiplier);
    io.value (r.volumeEnvelopeSustainMultiplier);
    io.value (r.volumeEnvelopeReleaseMultiplier);
    io.value (r.filterEnvelopeAttackMultiplier);
    io.value (r.filterEnvelopeDecayMultiplier);
    io.value (r.filterEnvelopeSustainMultiplier);
    io.value (r.filterEnvelopeReleaseMultiplier);
}

template <typename Io, typename Mapping>
void visitMapping (Io& io, Mapping& m)
{
    io.value (m.encryptedBankId);
    io.list (m.regions, [&io] (auto& region) { visitRegion (io, region); });
}

// The sixty-six parameters and the derived standard-pitch offset, field by field: the
// record has padding, whose bytes are not the record's.
template <typename Io, typename Tone>
void visitTone (Io& io, Tone& tone)
{
    // Walks the shared parameter table in its order; each entry contributes the first of its
    // float, int or bool member pointers that is set, and an entry with none of them contributes
    // nothing.
    for (const auto& spec : toneParameterTable())
    {
        if (spec.floatField != nullptr)
            io.value (tone.*spec.floatField);
        else if (spec.intField != nullptr)
            io.value (tone.*spec.intField);
        else if (spec.boolField != nullptr)
            io.value (tone.*spec.boolField);
    }

    io.value (tone.standardPitchOffsetCents);
}

template <typename Io, typename PresetRecord>
void visitPreset (Io& io, PresetRecord& p)
{
    io.value (p.schemaVersion);
    io.value (p.id);
    io.value (p.displayName);
    io.value (p.origin);
    io.value (p.speakerIrId);
    io.value (p.farSpeakerIrId);
    visitMapping (io, p.sampleMapping);
    visitTone (io, p.audio);
    io.value (p.reducerSampleRateFollowsHost);
}

template <typename Io, typename Text>
void visitText (Io& io, Text& text)
{
    io.value (text);
}

template <typename Io, typename Model>
void visitModel (Io& io, Model& m)
{
    io.value (m.projectId);
    io.value (m.displayName);
    io.value (m.manufacturer);
    io.value (m.modelName);
    io.value (m.hardwareRevision);
    io.value (m.description);
    io.value (m.notes);
    io.value (m.modelImageAssetId);
    io.list (m.tags, [&io] (auto& tag) { visitText (io, tag); });
    io.list (m.resources, [&io] (auto& r) {
        io.value (r.id);
        io.value (r.kind);
        io.value (r.uri);
        io.value (r.mediaType);
        io.value (r.sha256Hex);
    });
}

template <typename Io, typename Record>
void visitImpulseResponse (Io& io, Record& r)
{
    io.value (r.id);
    io.value (r.displayName);
    io.value (r.sourceSampleRate);
    io.value (r.channels);
    io.value (r.frames);
    io.value (r.payloadOffset);
    io.value (r.payloadBytes);
    io.value (r.crc32);
    io.value (r.sourceUri);
    io.value (r.licenseSpdx);
    io.value (r.copyrightNotice);
}

template <typename Io, typename Catalog>
void visitCatalog (Io& io, Catalog& c)
{
    io.value (c.schemaVersion);
    visitModel (io, c.model);
    io.list (c.impulseResponses, [&io] (auto& r) { visitImpulseResponse (io, r); });
    io.list (c.presets, [&io] (auto& p) { visitPreset (io, p); });
    io.list (c.sampleGroups, [&io] (auto& g) {
        io.value (g.id);
        io.value (g.displayName);
        visitMapping (io, g.mapping);
        io.list (g.presetIds, [&io] (auto& id) { visitText (io, id); });
    });
    io.value (c.currentPresetId);
    io.value (c.fileSize);
    io.value (c.catalogSize);
    io.value (c.comboSize);
    io.value (c.irBlockSize);
    io.value (c.headerFingerprint);
}

template <typename Io, typename Entry>
void visitContainerSample (Io& io, Entry& e)
{
    auto& s = e.attributes;
    io.value (s.id);
    io.value (s.sourceSampleRate);
    io.value (s.rootMidiNote);
    io.value (s.storageBitDepth);
    io.value (s.numChannels);
    io.value (s.loopEnabled);
    io.value (s.loopStartFrame);
    io.value (s.loopEndFrame);
    io.value (s.loopCrossfadeFrames);
    // Each rate segment is copied as its raw bytes, which the assert above permits by pinning it
    // as trivially copyable with no padding.
    io.list (s.rateSegments, [&io] (auto& segment) { io.raw (segment); });
    io.value (e.frameCount);
    io.value (e.payloadOffset);
    io.value (e.payloadBytes);
    io.value (e.plainCrc32);
}

template <typename Io, typename Limits>
void visitLimits (Io& io, Limits& l)
{
    io.value (l.maxFileBytes);
    io.value (l.maxCatalogBytes);
    io.value (l.maxComboBytes);
    io.value (l.maxDecodedComboBytes);
    io.value (l.maxIrBlockBytes);
    io.value (l.maxDecodeWorkingSetBytes);
    io.value (l.maxPresets);
    io.value (l.maxSampleGroups);
    io.value (l.maxModelResources);
}

template <typename Io, typename Index>
void visitIndex (Io& io, Index& index)
{
    // Body order: the image's size and header fingerprint, the limits, the checked flag, the
    // project catalog, then the container's tone, bank id, name, samples and regions.
    io.value (index.imageSize);
    io.value (index.headerFingerprint);
    visitLimits (io, index.limits);
    io.value (index.everyProgramChecked);
    visitCatalog (io, index.catalog);

    auto& container = index.container;
    visitTone (io, container.tone);
    io.value (container.bankId);
    io.value (container.displayName);
    io.list (container.samples, [&io] (auto& entry) { visitContainerSample (io, entry); });
    // Bank regions are stored as raw bytes like rate segments, under the same assert.
    io.list (container.regions, [&io] (auto& region) { io.raw (region); });
}
} // namespace

// The result is 4 magic bytes, a 4-byte version and a 4-byte layout word, then the body; only a
// build whose indexVersion and layoutWord match can read it back.
juce::MemoryBlock writeProjectIndex (const ProjectIndex& index)
{
    Writer writer;
    writer.block.append (indexMagic, sizeof (indexMagic));
    writer.raw (indexVersion);
    // With the asserted sizes, 268 << 16 | 68 << 8 | 48 gives 0x010C4430; a build where any of the
    // three records has another size writes a different word, and its reader refuses this one.
    writer.raw (layoutWord);
    visitIndex (writer, index);
    return std::move (writer.block);
}

juce::String readProjectIndex (const void* bytes, size_t size, ProjectIndex& index)
{
    try
    {
        Reader reader (bytes, size);

        // The magic is compared on the raw bytes before the Reader consumes any, so a short or
        // foreign buffer gets the plainer message.
        if (size < sizeof (indexMagic) || bytes == nullptr || std::memcmp (bytes, indexMagic, sizeof (indexMagic)) != 0)
            return "LYR project index: not an index";

        // Moves the cursor past the magic already compared; this cannot fail, since at least four
        // bytes were just seen.
        reader.take (sizeof (indexMagic));
        uint32_t version = 0, layout = 0;
        reader.raw (version);
        reader.raw (layout);

        // A header cut short also lands here, since failed is set when version or layout could not
        // be read.
        if (reader.failed || version != indexVersion || layout != layoutWord)
            return "LYR project index: written by another build";

        // Read into a fresh value so that the caller's index stays as it was on every failure
        // path.
        ProjectIndex read;
        visitIndex (reader, read);

        // Covers a record cut short, a bool byte above 1, a list count beyond the bytes left and
        // bytes left over after the last record.
        if (! reader.finishedExactly())
            return "LYR project index: truncated or malformed";

        index = std::move (read);
        return {};
    }
    catch (...)
    {
        // Allocations in a list resize or in building a string may throw; any exception ends here,
        // and the caller's index is still unchanged.
        return "LYR project index: out of memory while reading";
    }
}
} // namespace lyr
