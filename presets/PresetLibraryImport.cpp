/*
 * Adds projects built into the module to the preset library. Both load paths check the descriptor
 * and read only the project header and catalog, either directly or through a reader shared by the
 * whole process. They then pass a catalog to importProjectUnguarded. That method checks the
 * catalog, builds one entry per program on a copy of the list under the lock, and publishes the
 * copy only after accountUnguarded confirms the resident source bytes stay within budget. Any
 * failure returns an error text and leaves both the list and the byte total as they were.
 */
#include "presets/PresetLibrary.h"

#include "library/ProjectReader.h"
#include "presets/SharedBuiltInProject.h"
#include "shared/FailureText.h"

#include <limits>
#include <unordered_set>

namespace lyr
{
namespace
{
// Hashes a string by its 64-bit hash code, narrowed to size_t, so juce::String can key the
// unordered_sets below.
struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hashCode64(); }
};
} // namespace

juce::String PresetLibrary::loadBuiltInProject (const BuiltInResourceDescriptor& descriptor)
{
    try
    {
        // A name that is blank after trimming, a null data pointer or a zero size is rejected
        // before any bytes are read.
        if (descriptor.name == nullptr || juce::String::fromUTF8 (descriptor.name).trim().isEmpty()
            || descriptor.data == nullptr || descriptor.size == 0)
            return prefixLibraryError ("built-in resource descriptor is incomplete");

        reachedStep (Step::indexingCatalog);

        // The header and catalog only: the embedded container waits for an activation.
        ProjectCatalog catalog;

        if (auto error = readProjectCatalog (descriptor.data, descriptor.size, catalog, readLimits()); error.isNotEmpty())
            return prefixLibraryError (error);

        return importProject (std::move (catalog), descriptor);
    }
    catch (...)
    {
        return prefixLibraryError (describeCurrentFailure ("indexing a built-in project catalog", FailureWording::clauseWithException));
    }
}

juce::String PresetLibrary::loadSharedBuiltInProject (const BuiltInResourceDescriptor& descriptor)
{
    try
    {
        if (descriptor.name == nullptr || juce::String::fromUTF8 (descriptor.name).trim().isEmpty()
            || descriptor.data == nullptr || descriptor.size == 0)
            return prefixLibraryError ("built-in resource descriptor is incomplete");

        reachedStep (Step::indexingCatalog);

        // Read once per process; each library imports its own copy of the records.
        auto shared = SharedBuiltInProject::forResource (descriptor);
        // The shared catalog is const and held for every library. importProjectUnguarded moves
        // presets out of the catalog it is given, so it gets a private copy instead.
        std::shared_ptr<const ProjectCatalog> catalog;

        if (auto error = shared->getCatalog (readLimits(), catalog); error.isNotEmpty())
            return prefixLibraryError (error);

        ProjectCatalog staged (*catalog);
        return importProjectUnguarded (staged, descriptor, shared);
    }
    catch (...)
    {
        return prefixLibraryError (describeCurrentFailure ("indexing a built-in project catalog", FailureWording::clauseWithException));
    }
}

juce::String PresetLibrary::importProject (ProjectCatalog&& catalog, const BuiltInResourceDescriptor& descriptor)
{
    try
    {
        ProjectCatalog staged (std::move (catalog));
        return importProjectUnguarded (staged, descriptor, nullptr);
    }
    catch (...)
    {
        return prefixLibraryError (describeCurrentFailure ("staging a built-in project catalog", FailureWording::clauseWithException));
    }
}

juce::String PresetLibrary::importProjectUnguarded (ProjectCatalog& catalog, const BuiltInResourceDescriptor& descriptor,
                                                    const std::shared_ptr<SharedBuiltInProject>& shared)
{
    const auto& projectId = catalog.model.projectId;

    // The size must match the descriptor's, so the catalog describes these exact bytes. A zero
    // fingerprint is refused because it becomes sourceRevision, and accountUnguarded treats
    // revision 0 as having no source.
    if (projectId.trim().isEmpty() || catalog.presets.empty() || catalog.fileSize != (uint64_t) descriptor.size
        || catalog.headerFingerprint == 0)
        return prefixLibraryError ("built-in project catalog is incomplete");

    std::vector<juce::String> speakerIrIds;
    speakerIrIds.reserve (catalog.impulseResponses.size() + 1);
    speakerIrIds.emplace_back (identitySpeakerIrId);

    for (const auto& record : catalog.impulseResponses)
        speakerIrIds.push_back (record.id);

    const auto sourceName = juce::String::fromUTF8 (descriptor.name != nullptr ? descriptor.name : "");

    // The id list is built before the lock is taken. Checks, staging and publishing all happen
    // under it.
    const std::lock_guard<std::mutex> guard (lock);
    reachedStep (Step::stagingCatalog);

    // All work happens on a copy, so every early return below leaves entries untouched.
    auto candidate = entries;
    std::unordered_set<juce::String, StringHash> existingIds;

    for (const auto& entry : candidate)
    {
        // Each project id can be imported once per library. Loading the same resource a second
        // time fails here rather than replacing the first.
        if (entry.projectId == projectId)
            return prefixLibraryError ("project id already belongs to an immutable or non-replaceable project: " + projectId);

        existingIds.insert (entry.preset.id);
    }

    std::unordered_set<juce::String, StringHash> catalogIds;

    for (const auto& preset : catalog.presets)
    {
        // insert reports false for an id already seen earlier in this same catalog.
        if (! catalogIds.insert (preset.id).second)
            return prefixLibraryError ("project contains duplicate program ids");

        if (existingIds.count (preset.id) != 0)
            return prefixLibraryError ("program id collides with another library entry: " + preset.id);
    }

    candidate.reserve (candidate.size() + catalog.presets.size());

    // Presets are moved out of the caller's catalog, which is left holding moved-from presets.
    for (auto& preset : catalog.presets)
    {
        PresetLibraryEntry entry;
        entry.preset = std::move (preset);
        entry.preset.origin = Preset::originBuiltIn;
        entry.projectId = projectId;
        entry.sourceName = sourceName;
        entry.builtInData = descriptor.data;
        entry.builtInSize = (uint64_t) descriptor.size;
        // Any nonzero fingerprint stays nonzero after the cast, which keeps the revision rule that
        // accountUnguarded enforces.
        entry.sourceRevision = (int64_t) catalog.headerFingerprint;
        entry.speakerIrIds = speakerIrIds;
        entry.sharedProject = shared;
        candidate.push_back (std::move (entry));
    }

    uint64_t total = 0;

    if (auto error = accountSourceImage (candidate, total); error.isNotEmpty())
        return error;

    // Publishing is a single swap. The byte total is updated under the same lock.
    entries.swap (candidate);
    residentSourceBytes = total;
    return {};
}

juce::String PresetLibrary::accountSourceImage (const std::vector<PresetLibraryEntry>& candidate, uint64_t& total)
{
    try
    {
        return accountUnguarded (candidate, total);
    }
    catch (...)
    {
        return prefixLibraryError (describeCurrentFailure ("accounting resident project sources", FailureWording::clauseWithException));
    }
}

juce::String PresetLibrary::accountUnguarded (const std::vector<PresetLibraryEntry>& candidate, uint64_t& total)
{
    reachedStep (Step::accountingSources);

    // A project counts once however many programs share its source.
    std::unordered_set<const ProjectSourceImage*> countedImages;
    std::unordered_set<const uint8_t*> countedBuiltIns;
    uint64_t sum = 0;

    // Headroom is checked before adding, so sum never wraps: with sum at max minus 10, adding 10
    // passes and 11 fails. The budget is checked after each addition, so the first source that
    // crosses it fails the whole list.
    const auto add = [&] (uint64_t bytes) -> juce::String {
        if (bytes > std::numeric_limits<uint64_t>::max() - sum)
            return prefixLibraryError ("resident source image accounting overflowed");

        sum += bytes;

        if (sum > residentBudgetBytes)
            return prefixLibraryError ("resident source image budget exceeded");

        return {};
    };

    for (const auto& entry : candidate)
    {
        if (entry.sourceImage != nullptr && entry.builtInData != nullptr)
            return prefixLibraryError ("a project record has two source images");

        // Per entry, a source exists exactly when the revision is nonzero. A built-in size without
        // built-in data is also invalid.
        if (entry.hasProjectSource() != (entry.sourceRevision != 0)
            || (entry.builtInData == nullptr && entry.builtInSize != 0))
            return prefixLibraryError ("a project record has inconsistent source revision metadata");

        // Each shared image or built-in pointer is counted the first time it is seen, so ten
        // programs sharing one 3 MB image add 3 MB once.
        if (entry.sourceImage != nullptr && countedImages.insert (entry.sourceImage.get()).second)
        {
            if (auto error = add ((uint64_t) entry.sourceImage->getSize()); error.isNotEmpty())
                return error;
        }
        else if (entry.builtInData != nullptr && countedBuiltIns.insert (entry.builtInData).second)
        {
            if (entry.builtInSize == 0)
                return prefixLibraryError ("a built-in project source is empty");

            if (auto error = add (entry.builtInSize); error.isNotEmpty())
                return error;
        }
    }

    total = sum;
    return {};
}
} // namespace lyr
