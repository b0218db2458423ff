/*
 * Reads the sample-group and impulse-response arrays of a project catalog. readSampleGroupsJson
 * and readImpulseResponseRecords each read element by element, through a per-element helper, into
 * a pre-sized vector, and replace the caller's vector only when every element passes. The IR
 * reader also checks that ids are unique. With overflow-checked arithmetic, it checks that each
 * payload is channels x frames x 4 bytes and starts where the previous one ended, so the records
 * tile the block exactly.
 */
#include "library/ProjectCatalogReader.h"

#include "library/ProjectFieldReaders.h"
#include "library/ProjectFormat.h"
#include "shared/ImpulseResponseLimits.h"
#include "shared/PresetJson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace lyr
{
namespace
{
using IrLimits = SpeakerImpulseResponseLimits;

// Caps the block size at the int64 maximum so it can serve as the upper bound for the signed
// integer reader; for example, 2^64 - 1 becomes 2^63 - 1.
int64_t clampToInt64 (uint64_t value)
{
    constexpr auto largest = (uint64_t) std::numeric_limits<int64_t>::max();
    return (int64_t) std::min (value, largest);
}

// Fills group field by field, so on failure it may be partly written; readSampleGroupsJson then
// discards the whole result.
juce::String readSampleGroup (const juce::var& element, const ProjectLimits& limits, SampleGroup& group)
{
    const auto* object = element.getDynamicObject();

    if (object == nullptr)
        return prefixProjectError ("sampleGroups must contain objects");

    juce::String error;

    if (! readProjectString (*object, "id", sampleGroupLimits::idBytes, false, group.id, error)
        || ! readProjectString (*object, "displayName", sampleGroupLimits::nameBytes, false, group.displayName, error))
        return error;

    // The mapping reader's message is kept and prefixed; when the mapping key is absent, the
    // reader receives a void var.
    if (auto failure = readSampleMappingJson (object->getProperty ("mapping"), group.mapping); failure.isNotEmpty())
        return prefixProjectError ("invalid sample group mapping: " + failure);

    const juce::Array<juce::var>* presetIds = nullptr;

    if (! requireProjectArray (*object, "presetIds", presetIds, error))
        return error;

    // Checked before reserving, so the reservation never exceeds the preset limit.
    if ((uint64_t) presetIds->size() > limits.maxPresets)
        return prefixProjectError ("sample group presetIds is invalid");

    group.presetIds.reserve ((size_t) presetIds->size());

    for (const auto& presetId : *presetIds)
    {
        // Ids are not matched against the presets or checked for repeats here; that is left to the
        // caller's validation.
        if (! presetId.isString() || ! isBoundedStableId (presetId.toString()))
            return prefixProjectError ("sample group presetIds must contain bounded stable ids");

        group.presetIds.push_back (presetId.toString());
    }

    return {};
}

juce::String readImpulseResponseRecord (const juce::var& element, uint64_t irBlockSize, ImpulseResponseRecord& record)
{
    const auto* object = element.getDynamicObject();

    if (object == nullptr)
        return prefixProjectError ("impulseResponses must contain objects");

    // payloadOffset and payloadBytes may not exceed the block size; the finer layout check happens
    // in readImpulseResponseRecords.
    const auto blockLimit = clampToInt64 (irBlockSize);
    int64_t channels = 0, frames = 0, payloadOffset = 0, payloadBytes = 0;
    // crc32 is read as a double bounded to the unsigned 32-bit range and then required to be
    // whole.
    double crc = 0.0;
    juce::String error;

    // The && chain stops at the first failing key and leaves that key's message in error; earlier
    // string and rate fields of record may already be written by then.
    const bool read =
        readProjectString (*object, "id", IrLimits::maxIdBytes, false, record.id, error)
        && readProjectString (*object, "displayName", IrLimits::maxNameBytes, false, record.displayName, error)
        && readProjectNumber (*object, "sourceSampleRate", 1000.0, 768000.0, record.sourceSampleRate, error)
        && readProjectInteger (*object, "channels", 1, 2, channels, error)
        && readProjectInteger (*object, "frames", 1, IrLimits::maxFrames, frames, error)
        && readProjectInteger (*object, "payloadOffset", 0, blockLimit, payloadOffset, error)
        && readProjectInteger (*object, "payloadBytes", 1, blockLimit, payloadBytes, error)
        && readProjectNumber (*object, "crc32", 0.0, 4294967295.0, crc, error);

    if (! read)
        return error;

    // Example: 12.5 is refused here, while 12.0 passes and is stored as 12 below.
    if (crc != std::trunc (crc))
        return prefixProjectError ("IR CRC32 must be an integer");

    if (! readProjectString (*object, "sourceUri", IrLimits::maxUriBytes, true, record.sourceUri, error)
        || ! readProjectString (*object, "licenseSpdx", IrLimits::maxLicenseBytes, true, record.licenseSpdx, error)
        || ! readProjectString (*object, "copyrightNotice", IrLimits::maxCopyrightBytes, true, record.copyrightNotice, error))
        return error;

    // Each cast takes a value the readers above have already bounded; the payload values are
    // non-negative, so converting them to uint64 keeps them unchanged.
    record.channels = (int32_t) channels;
    record.frames = (int32_t) frames;
    record.payloadOffset = (uint64_t) payloadOffset;
    record.payloadBytes = (uint64_t) payloadBytes;
    record.crc32 = (uint32_t) crc;
    return {};
}
} // namespace

juce::String readSampleGroupsJson (const juce::Array<juce::var>& elements, const ProjectLimits& limits,
                                   std::vector<SampleGroup>& groups)
{
    // An empty array is refused, so a project of a later minor version always carries at least one
    // group.
    if (elements.isEmpty() || (uint64_t) elements.size() > limits.maxSampleGroups)
        return prefixProjectError ("sample group count exceeds its limit");

    std::vector<SampleGroup> result ((size_t) elements.size());

    for (int i = 0; i < elements.size(); ++i)
        if (auto failure = readSampleGroup (elements.getReference (i), limits, result[(size_t) i]); failure.isNotEmpty())
            return failure;

    groups = std::move (result);
    return {};
}

juce::String readImpulseResponseRecords (const juce::Array<juce::var>& elements, uint64_t irBlockSize,
                                         std::vector<ImpulseResponseRecord>& records)
{
    // Zero elements are allowed; end then stays 0 and the block must be empty.
    std::vector<ImpulseResponseRecord> result ((size_t) elements.size());
    std::set<juce::String> ids;
    uint64_t end = 0;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto& record = result[(size_t) i];

        if (auto failure = readImpulseResponseRecord (elements.getReference (i), irBlockSize, record); failure.isNotEmpty())
            return failure;

        // The identity id is refused as a record id, because indexOfSpeakerIrRecord answers it
        // with 0 before looking at any record.
        if (record.id == identitySpeakerIrId || ! ids.insert (record.id).second)
            return prefixProjectError ("IR ids must be unique and must not shadow identity");

        uint64_t expectedBytes = 0, recordEnd = 0;
        // Example: 2 channels x 1000 frames gives 8000 expected bytes, and a record at offset 8000
        // with 8000 bytes ends at 16000. The builtins report overflow instead of wrapping around.
        const bool fits =
            ! __builtin_mul_overflow ((uint64_t) record.channels, (uint64_t) record.frames, &expectedBytes)
            && ! __builtin_mul_overflow (expectedBytes, uint64_t { 4 }, &expectedBytes)
            && ! __builtin_add_overflow (record.payloadOffset, record.payloadBytes, &recordEnd);

        // Records must appear in payload order with no gap or overlap: the first starts at 0 and
        // each later one starts exactly where the previous ended.
        if (! fits || expectedBytes != record.payloadBytes || record.payloadOffset != end || recordEnd > irBlockSize)
            return prefixProjectError ("IR payload layout is invalid");

        end = recordEnd;
    }

    // Catches bytes at the end of the block that no record covers.
    if (end != irBlockSize)
        return prefixProjectError ("IR records do not cover the payload exactly");

    records = std::move (result);
    return {};
}
} // namespace lyr
