/*
 * Keeps one record per built-in project resource, keyed by its data pointer and size, and serves
 * the catalog, the decoded project and per-preset notes from it. forResource finds or makes the
 * record. getCatalog and copyForPreset both go through readCatalogLocked, which uses a build index
 * that describes the bytes when one exists and otherwise reads the catalog with full checks.
 * copyForPreset decodes once under the lock, then copies outside it and applies any remembered
 * mapping. noteMapped and noteChecked add the records that later copies consult.
 */
#include "presets/SharedBuiltInProject.h"

#include "library/ProjectDecoder.h"
#include "library/ProjectReader.h"

#include <cstring>

namespace lyr
{
namespace
{
// Every limit must match. One differing field means the index was built under other limits, so it
// cannot vouch for this instance's checks.
bool sameLimits (const ProjectLimits& a, const ProjectLimits& b) noexcept
{
    return a.maxFileBytes == b.maxFileBytes && a.maxCatalogBytes == b.maxCatalogBytes
        && a.maxComboBytes == b.maxComboBytes && a.maxDecodedComboBytes == b.maxDecodedComboBytes
        && a.maxIrBlockBytes == b.maxIrBlockBytes && a.maxDecodeWorkingSetBytes == b.maxDecodeWorkingSetBytes
        && a.maxPresets == b.maxPresets && a.maxSampleGroups == b.maxSampleGroups
        && a.maxModelResources == b.maxModelResources;
}

// The build's index of the resource, when there is one that describes its bytes.
std::shared_ptr<const ProjectIndex> indexOf (const BuiltInResourceDescriptor& resource)
{
    // A resource without a name never has an index.
    if (resource.name == nullptr)
        return nullptr;

    for (const auto& entry : getBuiltInProjectIndexes())
    {
        // Scanning goes on past an entry of the same name that fails to read or does not describe
        // these bytes, so a later entry of that name can still match.
        if (entry.name == nullptr || std::strcmp (entry.name, resource.name) != 0)
            continue;

        auto index = std::make_shared<ProjectIndex>();

        if (readProjectIndex (entry.data, entry.size, *index).isEmpty()
            && indexDescribes (*index, resource.data, resource.size))
            return index;
    }

    return nullptr;
}
} // namespace

std::shared_ptr<SharedBuiltInProject> SharedBuiltInProject::forResource (const BuiltInResourceDescriptor& descriptor)
{
    // Never destroyed before the module unloads: a scan's probe instance and the first
    // real instance are often created one after the other, with no instance between.
    static std::mutex registryLock;
    // operator[] inserts a null pointer for a new key, and the record is made in its place under
    // the registry lock. Concurrent callers with the same data and size therefore get the same
    // object.
    static std::map<std::pair<const uint8_t*, size_t>, std::shared_ptr<SharedBuiltInProject>> registry;

    const std::lock_guard<std::mutex> guard (registryLock);
    auto& project = registry[{ descriptor.data, descriptor.size }];

    if (project == nullptr)
        project = std::make_shared<SharedBuiltInProject> (descriptor);

    return project;
}

SharedBuiltInProject::SharedBuiltInProject (const BuiltInResourceDescriptor& descriptor)
    : resource (descriptor)
{
}

// The caller holds `lock`. A catalog already set means nothing is read again. A failed read leaves
// `catalog` null, so the next call retries.
juce::String SharedBuiltInProject::readCatalogLocked (const ProjectLimits& limits)
{
    if (catalog != nullptr)
        return {};

    if (auto found = indexOf (resource); found != nullptr)
    {
        // With an index, `limits` only decides vouchedFor; the catalog itself comes from the index
        // unchecked against them.
        vouchedFor = found->everyProgramChecked && sameLimits (found->limits, limits);
        index = found;
        // An aliasing pointer into the index's catalog member, so holding the catalog keeps the
        // whole index alive.
        catalog = std::shared_ptr<const ProjectCatalog> (found, &found->catalog);
        return {};
    }

    auto read = std::make_shared<ProjectCatalog>();

    if (auto error = readProjectCatalog (resource.data, resource.size, *read, limits); error.isNotEmpty())
        return error;

    catalog = std::move (read);
    return {};
}

juce::String SharedBuiltInProject::getCatalog (const ProjectLimits& limits, std::shared_ptr<const ProjectCatalog>& out)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (auto error = readCatalogLocked (limits); error.isNotEmpty())
        return error;

    out = catalog;
    return {};
}

juce::String SharedBuiltInProject::copyForPreset (const ProjectLimits& limits, const juce::String& presetId,
                                                  std::unique_ptr<ProjectDocument>& copy, bool& mapped, bool& checked)
{
    mapped = checked = false;
    std::shared_ptr<const ProjectDocument> source;
    std::shared_ptr<const DecodedProjectCache::MappedBank> mapping;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (decoded == nullptr)
        {
            if (auto error = readCatalogLocked (limits); error.isNotEmpty())
                return error;

            auto document = std::make_shared<ProjectDocument>();
            // The index path decodes without reading catalogs; without an index the project is
            // read with `limits` and every check.
            auto error = index != nullptr
                ? decodeIndexedProject (resource.data, resource.size, *index, *document)
                : readProjectView (resource.data, resource.size, *document, limits);

            if (error.isNotEmpty())
                return error;

            decoded = std::move (document);
            // Counts only successful decodes; a failure leaves `decoded` null and is retried on
            // the next call.
            ++decodes;
        }

        source = decoded;

        if (const auto found = mappedBanks.find (presetId); found != mappedBanks.end())
            mapping = found->second;

        // Either the index vouched for every program, or an earlier activation of this preset
        // passed its checks.
        checked = vouchedFor || checkedPresets.count (presetId) != 0;
    }

    // Copied outside the lock; `source` keeps the decoded document alive meanwhile.
    copy = copyProjectDocument (*source);

    // The remembered mapping is applied only when the copy's bank has the same sample count as the
    // bank it was recorded from; otherwise `mapped` stays false and the caller maps it itself.
    if (mapping != nullptr && copy->combo.sampleBank != nullptr
        && copy->combo.sampleBank->samples.size() == mapping->samples.size())
    {
        mapping->applyTo (*copy->combo.sampleBank);
        mapped = true;
    }

    return {};
}

void SharedBuiltInProject::noteMapped (const juce::String& presetId, const SampleBank& bank)
{
    // Built before the lock is taken. emplace keeps an existing entry, so the first record for a
    // preset wins.
    auto mapped = std::make_shared<const DecodedProjectCache::MappedBank> (DecodedProjectCache::MappedBank::of (bank));
    const std::lock_guard<std::mutex> guard (lock);
    mappedBanks.emplace (presetId, std::move (mapped));
}

void SharedBuiltInProject::noteChecked (const juce::String& presetId)
{
    const std::lock_guard<std::mutex> guard (lock);
    // Inserting a preset id twice has no further effect.
    checkedPresets.insert (presetId);
}

uint64_t SharedBuiltInProject::getDecodeCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return decodes;
}

bool SharedBuiltInProject::isVouchedForByIndex() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return vouchedFor;
}
} // namespace lyr
