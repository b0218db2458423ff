/*
 * Builds a project's catalog as a juce::var tree of DynamicObjects and arrays, ready to be written
 * as JSON, with no I/O. Small helpers turn one resource, sample group or impulse-response asset
 * into an object. ProjectModel::toVar and writeProjectCatalog then gather those objects into
 * arrays under a root object. Each impulse-response record joins a decoded asset with the layout
 * entry that locates its payload, so the layout must already exist when the catalog is written.
 * The order of the setProperty calls is the key order in the output, because DynamicObject keeps
 * properties in insertion order.
 */
#include "library/ProjectCatalogWriter.h"

namespace lyr
{
namespace
{
using Object = juce::DynamicObject;

// Routes 64-bit offsets, sizes and CRCs through juce::int64, the widest integer a var holds, so
// they are written as JSON integers rather than doubles.
juce::var integer (uint64_t value) { return juce::var (static_cast<juce::int64> (value)); }

// Copies each string into a var array in input order; an empty vector gives an empty array, not a
// void var.
juce::var textArray (const std::vector<juce::String>& texts)
{
    juce::Array<juce::var> array;
    array.ensureStorageAllocated ((int) texts.size());

    for (const auto& text : texts)
        array.add (text);

    return array;
}

juce::var resourceToVar (const ModelResource& resource)
{
    // The var built from the raw pointer takes reference-counted ownership of the new object, so
    // neither this builder nor the others delete it.
    auto* object = new Object();
    object->setProperty ("id", resource.id);
    object->setProperty ("kind", resource.kind);
    object->setProperty ("uri", resource.uri);
    object->setProperty ("mediaType", resource.mediaType);
    object->setProperty ("sha256Hex", resource.sha256Hex);
    return juce::var (object);
}

juce::var groupToVar (const SampleGroup& group)
{
    auto* object = new Object();
    object->setProperty ("id", group.id);
    object->setProperty ("displayName", group.displayName);
    object->setProperty ("mapping", group.mapping.toVar());
    object->setProperty ("presetIds", textArray (group.presetIds));
    return juce::var (object);
}

juce::var impulseResponseToVar (const ImpulseResponseAsset& asset, const ImpulseResponseLayoutEntry& entry)
{
    auto* object = new Object();
    object->setProperty ("id", asset.id);
    object->setProperty ("displayName", asset.displayName);
    object->setProperty ("sourceSampleRate", asset.sourceSampleRate);
    // Channel and frame counts come from the decoded buffer itself, so they agree with the payload
    // size: for example, 2 channels × 4 bytes × 48000 frames = 384000 payload bytes.
    object->setProperty ("channels", asset.samples.getNumChannels());
    object->setProperty ("frames", asset.samples.getNumSamples());
    object->setProperty ("payloadOffset", integer (entry.payloadOffset));
    object->setProperty ("payloadBytes", integer (entry.payloadBytes));
    object->setProperty ("crc32", integer (entry.crc32));
    object->setProperty ("sourceUri", asset.sourceUri);
    object->setProperty ("licenseSpdx", asset.licenseSpdx);
    object->setProperty ("copyrightNotice", asset.copyrightNotice);
    return juce::var (object);
}
} // namespace

juce::var ProjectModel::toVar() const
{
    juce::Array<juce::var> resourceArray;
    resourceArray.ensureStorageAllocated ((int) resources.size());

    for (const auto& resource : resources)
        resourceArray.add (resourceToVar (resource));

    auto* object = new Object();
    object->setProperty ("projectId", projectId);
    object->setProperty ("displayName", displayName);
    object->setProperty ("manufacturer", manufacturer);
    object->setProperty ("modelName", modelName);
    object->setProperty ("hardwareRevision", hardwareRevision);
    object->setProperty ("description", description);
    object->setProperty ("notes", notes);
    object->setProperty ("modelImageAssetId", modelImageAssetId);
    object->setProperty ("tags", textArray (tags));
    object->setProperty ("resources", resourceArray);
    return juce::var (object);
}

juce::var writeProjectCatalog (const ProjectDocument& document, const std::vector<ImpulseResponseLayoutEntry>& layout,
                               const std::vector<SampleGroup>& groups)
{
    juce::Array<juce::var> presets, groupArray, records;
    presets.ensureStorageAllocated ((int) document.presets.size());
    groupArray.ensureStorageAllocated ((int) groups.size());
    records.ensureStorageAllocated ((int) document.impulseResponses.size());

    for (const auto& preset : document.presets)
        presets.add (preset.toVar());

    for (const auto& group : groups)
        groupArray.add (groupToVar (group));

    // Pairs asset k with layout entry k. The loop stops at the shorter of the two vectors, so
    // entries past that point in either vector produce no record.
    for (size_t k = 0; k < document.impulseResponses.size() && k < layout.size(); ++k)
        records.add (impulseResponseToVar (document.impulseResponses[k], layout[k]));

    auto* root = new Object();
    root->setProperty ("schemaVersion", document.schemaVersion);
    root->setProperty ("comboEncoding", "ewmc-v1");
    root->setProperty ("currentPresetId", document.currentPresetId);
    root->setProperty ("model", document.model.toVar());
    root->setProperty ("presets", presets);
    root->setProperty ("sampleGroups", groupArray);
    root->setProperty ("impulseResponses", records);
    return juce::var (root);
}
} // namespace lyr
