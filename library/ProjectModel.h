#pragma once

#include "library/ProjectLimits.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lyr
{
// A reference to an asset kept outside the project (a "future resource reference"):
// stored and validated, never fetched.
struct ModelResource
{
    juce::String id;
    juce::String kind;
    juce::String uri;
    juce::String mediaType;
    juce::String sha256Hex;
};

// The keyboard model a project describes. Plain values; owned by whoever reads them.
struct ProjectModel
{
    juce::String projectId;
    juce::String displayName;
    juce::String manufacturer;
    juce::String modelName;
    juce::String hardwareRevision;
    juce::String description;
    juce::String notes;
    juce::String modelImageAssetId;
    std::vector<juce::String> tags;
    std::vector<ModelResource> resources;

    // A new catalog "model" object, keys in their fixed order (defined with the
    // project catalog writer).
    juce::var toVar() const;
};

// Text limits of the model's fields, in UTF-8 bytes.
namespace projectModelLimits
{
constexpr size_t idBytes = 256;
constexpr size_t nameBytes = 1024;
constexpr size_t longTextBytes = 1048576;
constexpr size_t uriBytes = 4096;
constexpr size_t sha256HexBytes = 64;
constexpr size_t maxTags = 64;
} // namespace projectModelLimits

// Reads the catalog's "model" object (its ten keys, in order) into `model`, which
// receives the result only on success. Returns an empty text or a "LYR project: "
// message. Any thread; no state.
[[nodiscard]] juce::String readProjectModel (const juce::DynamicObject& object, ProjectModel& model, const ProjectLimits& limits);

// Checks a model built anywhere (read from a catalog or assembled in memory).
[[nodiscard]] juce::String validateProjectModel (const ProjectModel& model, const ProjectLimits& limits);
} // namespace lyr
