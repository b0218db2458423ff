/*
 * Reads the catalog keys of a parsed project root into a ProjectCatalog. readProjectCatalogKeys
 * checks the scalar keys and the model, fetches the presets and impulse-response arrays, and reads
 * presets, sample groups and IR records into locals. It then cross-checks the speaker ids and the
 * current preset, and writes the catalog only after all of this passes. indexOfSpeakerIrRecord
 * turns a speaker id into the index a preset stores, which crossCheckPresets uses to compare both
 * speaker ids of each preset with their stored indices.
 */
#include "library/ProjectCatalogReader.h"

#include "library/ProjectFieldReaders.h"
#include "library/ProjectFormat.h"
#include "shared/PresetJson.h"

#include <set>

namespace lyr
{
namespace
{
// Byte bounds passed to readProjectString for the comboEncoding and currentPresetId keys.
constexpr size_t comboEncodingBytes = 64;
constexpr size_t presetIdBytes = 256;
// The only accepted value of comboEncoding; any other value is refused after being read within its
// byte bound.
const char* const supportedComboEncoding = "ewmc-v1";

// Parses each element into a pre-sized vector and stops at the first invalid preset or repeated
// id. The caller's vector is replaced only when every element passes. An empty array would yield
// an empty vector here, but readProjectCatalogKeys refuses that earlier.
juce::String readPresets (const juce::Array<juce::var>& elements, std::vector<Preset>& presets)
{
    std::vector<Preset> result ((size_t) elements.size());
    std::set<juce::String> ids;

    for (int i = 0; i < elements.size(); ++i)
    {
        auto& preset = result[(size_t) i];

        if (auto failure = readPresetJson (elements.getReference (i), preset); failure.isNotEmpty())
            return prefixProjectError ("invalid project preset: " + failure);

        if (! ids.insert (preset.id).second)
            return prefixProjectError ("project contains duplicate preset ids");
    }

    presets = std::move (result);
    return {};
}

// Minor versions after 0 must carry a sampleGroups array. Its elements are read, then validated
// against the presets, and groups is written only after both steps pass.
juce::String readSampleGroups (const juce::DynamicObject& root, uint16_t formatMinor, const ProjectLimits& limits,
                               const std::vector<Preset>& presets, std::vector<SampleGroup>& groups)
{
    // Projects of the first minor version carry no groups; they follow from the mappings.
    if (formatMinor == 0)
        return classifySampleGroups (presets, groups, limits.maxSampleGroups);

    const juce::Array<juce::var>* elements = nullptr;
    juce::String error;

    if (! requireProjectArray (root, "sampleGroups", elements, error))
        return error;

    std::vector<SampleGroup> result;

    if (auto failure = readSampleGroupsJson (*elements, limits, result); failure.isNotEmpty())
        return failure;

    if (auto failure = validateSampleGroups (result, presets, limits.maxSampleGroups); failure.isNotEmpty())
        return failure;

    groups = std::move (result);
    return {};
}

// For each preset, both speaker ids must resolve and equal the stored indices. With records [a,
// b], for example, speakerIrId b resolves to 2 and passes only when irIndex is 2. The current
// preset id must name at least one preset, and this is checked after the loop, so a bad speaker id
// on any preset is reported first.
juce::String crossCheckPresets (const std::vector<Preset>& presets, const std::vector<ImpulseResponseRecord>& records,
                                const juce::String& currentPresetId)
{
    bool currentFound = false;

    for (const auto& preset : presets)
    {
        const auto nearIndex = indexOfSpeakerIrRecord (records, preset.speakerIrId);

        if (nearIndex < 0 || nearIndex != preset.audio.irIndex)
            return prefixProjectError ("preset speakerIrId is unresolved or disagrees with irIndex");

        const auto farIndex = indexOfSpeakerIrRecord (records, preset.farSpeakerIrId);

        if (farIndex < 0 || farIndex != preset.audio.farIrIndex)
            return prefixProjectError ("preset farSpeakerIrId is unresolved or disagrees with farIrIndex");

        currentFound = currentFound || preset.id == currentPresetId;
    }

    if (! currentFound)
        return prefixProjectError ("currentPresetId does not resolve to a project preset");

    return {};
}
} // namespace

// Identity is tested before the records, so a record carrying the identity id would never be
// found; readImpulseResponseRecords refuses such records.
int indexOfSpeakerIrRecord (const std::vector<ImpulseResponseRecord>& records, const juce::String& id)
{
    if (id == identitySpeakerIrId)
        return 0;

    for (size_t k = 0; k < records.size(); ++k)
        if (records[k].id == id)
            return (int) k + 1;

    return -1;
}

juce::String readProjectCatalogKeys (const juce::DynamicObject& root, uint16_t formatMinor,
                                     const ProjectLimits& limits, ProjectCatalog& catalog)
{
    juce::String error;
    int64_t schemaVersion = 0;
    juce::String comboEncoding, currentPresetId;

    // schemaVersion must be exactly 1.
    if (! readProjectInteger (root, "schemaVersion", 1, 1, schemaVersion, error))
        return error;

    if (! readProjectString (root, "comboEncoding", comboEncodingBytes, false, comboEncoding, error))
        return error;

    if (comboEncoding != supportedComboEncoding)
        return prefixProjectError ("embedded Combo encoding is unsupported");

    if (! readProjectString (root, "currentPresetId", presetIdBytes, false, currentPresetId, error))
        return error;

    // A missing model key, or a value that is not an object, gives a null object and is refused.
    const auto* modelObject = root.getProperty ("model").getDynamicObject();

    if (modelObject == nullptr)
        return prefixProjectError ("model must be an object");

    ProjectModel model;

    // The model is read and then validated against the limits before any preset is examined.
    if (auto failure = readProjectModel (*modelObject, model, limits); failure.isNotEmpty())
        return failure;

    if (auto failure = validateProjectModel (model, limits); failure.isNotEmpty())
        return failure;

    // Both are fetched before either is judged.
    const juce::Array<juce::var>* presetElements = nullptr;
    const juce::Array<juce::var>* irElements = nullptr;
    const bool presetsAreArray = requireProjectArray (root, "presets", presetElements, error);
    const bool irsAreArray = requireProjectArray (root, "impulseResponses", irElements, error);

    if (! presetsAreArray || ! irsAreArray)
        return error;

    // A project needs at least one preset. The IR cap of 15 leaves speaker indices 1 to 15 once
    // identity takes 0.
    if (presetElements->isEmpty() || (uint64_t) presetElements->size() > limits.maxPresets
        || (size_t) irElements->size() > maxProjectImpulseResponses)
        return prefixProjectError ("preset or IR count exceeds its limit");

    std::vector<Preset> presets;
    std::vector<SampleGroup> groups;
    std::vector<ImpulseResponseRecord> records;

    if (auto failure = readPresets (*presetElements, presets); failure.isNotEmpty())
        return failure;

    // Sample groups come after the presets, because minor version 0 derives them from the presets
    // and later versions are validated against them.
    if (auto failure = readSampleGroups (root, formatMinor, limits, presets, groups); failure.isNotEmpty())
        return failure;

    // catalog.irBlockSize is an input here, set by the caller before this call.
    if (auto failure = readImpulseResponseRecords (*irElements, catalog.irBlockSize, records); failure.isNotEmpty())
        return failure;

    if (auto failure = crossCheckPresets (presets, records, currentPresetId); failure.isNotEmpty())
        return failure;

    // The catalog is written only here, so after any failure above it still holds what it arrived
    // with.
    catalog.schemaVersion = (int32_t) schemaVersion;
    catalog.currentPresetId = currentPresetId;
    catalog.model = std::move (model);
    catalog.presets = std::move (presets);
    catalog.sampleGroups = std::move (groups);
    catalog.impulseResponses = std::move (records);
    return {};
}
} // namespace lyr
