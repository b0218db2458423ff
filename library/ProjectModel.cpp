/*
 * Reads the catalog's model object from parsed JSON and checks a model however it was built.
 * readProjectModel fills a local model field by field, stops at the first failing field with that
 * field's message, and hands the result over only when every key read. validateProjectModel
 * repeats the length and count limits on an existing model and adds checks that reading leaves
 * out: lowercase hexadecimal digests, unique resource ids and an image asset id that names a
 * resource. Both return an empty text on success.
 */
#include "library/ProjectModel.h"

#include "library/ProjectFieldReaders.h"
#include "library/ProjectFormat.h"

#include <set>

namespace lyr
{
namespace
{
namespace limit = projectModelLimits;

juce::String readResource (const juce::var& element, ModelResource& resource)
{
    const auto* object = element.getDynamicObject();

    if (object == nullptr)
        return prefixProjectError ("resources must contain objects");

    juce::String error;

    if (readProjectString (*object, "id", limit::idBytes, false, resource.id, error)
        && readProjectString (*object, "kind", limit::nameBytes, false, resource.kind, error)
        && readProjectString (*object, "uri", limit::uriBytes, true, resource.uri, error)
        && readProjectString (*object, "mediaType", limit::nameBytes, true, resource.mediaType, error)
        && readProjectString (*object, "sha256Hex", limit::sha256HexBytes, true, resource.sha256Hex, error))
        return {};

    return error;
}

// An empty digest is accepted, as the field may be empty; otherwise it must be exactly 64
// characters from 0-9 and a-f, so an uppercase digest fails.
bool isLowercaseSha256Hex (const juce::String& text)
{
    if (text.isEmpty())
        return true;

    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}
} // namespace

juce::String readProjectModel (const juce::DynamicObject& object, ProjectModel& model, const ProjectLimits& limits)
{
    ProjectModel result;
    juce::String error;

    const bool textsRead =
        readProjectString (object, "projectId", limit::idBytes, false, result.projectId, error)
        && readProjectString (object, "displayName", limit::nameBytes, false, result.displayName, error)
        && readProjectString (object, "manufacturer", limit::nameBytes, true, result.manufacturer, error)
        && readProjectString (object, "modelName", limit::nameBytes, true, result.modelName, error)
        && readProjectString (object, "hardwareRevision", limit::nameBytes, true, result.hardwareRevision, error)
        && readProjectString (object, "description", limit::longTextBytes, true, result.description, error)
        && readProjectString (object, "notes", limit::longTextBytes, true, result.notes, error)
        && readProjectString (object, "modelImageAssetId", limit::idBytes, true, result.modelImageAssetId, error);

    const juce::Array<juce::var>* tags = nullptr;
    const juce::Array<juce::var>* resources = nullptr;

    if (! textsRead
        || ! requireProjectArray (object, "tags", tags, error)
        || ! requireProjectArray (object, "resources", resources, error))
        return error;

    // Counts are checked before reserve and resize, so an oversized array is refused without
    // allocating for it; tags have a fixed cap, resources the caller's limit.
    if ((size_t) tags->size() > limit::maxTags || (uint64_t) resources->size() > limits.maxModelResources)
        return prefixProjectError ("model tag or resource count exceeds its limit");

    result.tags.reserve ((size_t) tags->size());

    for (const auto& tag : *tags)
    {
        if (! tag.isString() || ! isBoundedText (tag.toString(), limit::nameBytes, false))
            return prefixProjectError ("tags must contain bounded non-empty strings");

        result.tags.push_back (tag.toString());
    }

    // Sized up front so each element is read in place; on a failure the partly filled result is
    // discarded and model is untouched.
    result.resources.resize ((size_t) resources->size());

    for (int i = 0; i < resources->size(); ++i)
        if (auto failure = readResource (resources->getReference (i), result.resources[(size_t) i]); failure.isNotEmpty())
            return failure;

    model = std::move (result);
    return {};
}

juce::String validateProjectModel (const ProjectModel& model, const ProjectLimits& limits)
{
    // The same bounds reading applies, repeated because a model assembled in memory never passed
    // through readProjectModel.
    const bool metadataFits =
        isBoundedText (model.projectId, limit::idBytes, false)
        && isBoundedText (model.displayName, limit::nameBytes, false)
        && isBoundedText (model.manufacturer, limit::nameBytes, true)
        && isBoundedText (model.modelName, limit::nameBytes, true)
        && isBoundedText (model.hardwareRevision, limit::nameBytes, true)
        && isBoundedText (model.description, limit::longTextBytes, true)
        && isBoundedText (model.notes, limit::longTextBytes, true)
        && isBoundedText (model.modelImageAssetId, limit::idBytes, true)
        && model.tags.size() <= limit::maxTags
        && (uint64_t) model.resources.size() <= limits.maxModelResources;

    if (! metadataFits)
        return prefixProjectError ("model metadata is missing required fields or exceeds a limit");

    for (const auto& tag : model.tags)
        if (! isBoundedText (tag, limit::nameBytes, false))
            return prefixProjectError ("model tag is empty or too long");

    std::set<juce::String> resourceIds;

    for (const auto& resource : model.resources)
    {
        const bool fieldsFit =
            isBoundedText (resource.id, limit::idBytes, false)
            && isBoundedText (resource.kind, limit::nameBytes, false)
            && isBoundedText (resource.uri, limit::uriBytes, true)
            && isBoundedText (resource.mediaType, limit::nameBytes, true)
            && isBoundedText (resource.sha256Hex, limit::sha256HexBytes, true);

        if (! fieldsFit)
            return prefixProjectError ("future resource reference is invalid");

        if (! isLowercaseSha256Hex (resource.sha256Hex))
            return prefixProjectError ("resource sha256Hex must be 64 lowercase hexadecimal characters");

        // insert reports false for an id already seen, so the second of two equal ids is the one
        // refused.
        if (! resourceIds.insert (resource.id).second)
            return prefixProjectError ("resource ids must be unique");
    }

    // An id of only whitespace counts as no image; otherwise the id as stored, untrimmed, must
    // equal one of the resource ids collected above.
    if (model.modelImageAssetId.trim().isNotEmpty() && resourceIds.count (model.modelImageAssetId) == 0)
        return prefixProjectError ("modelImageAssetId does not resolve to a resource reference");

    return {};
}
} // namespace lyr
