#pragma once

#include "shared/Preset.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace lyr
{
// The presets of a project that share one sample mapping, and so one projection of
// the project's shared bank. A plain value.
struct SampleGroup
{
    juce::String id;
    juce::String displayName;
    SampleMapping mapping;
    std::vector<juce::String> presetIds;
};

// Text limits of a group, in UTF-8 bytes.
namespace sampleGroupLimits
{
constexpr size_t idBytes = 256;
constexpr size_t nameBytes = 1024;
} // namespace sampleGroupLimits

// True for a text that is non-empty after trimming and at most 256 UTF-8 bytes.
bool isBoundedStableId (const juce::String& text);

// Derives the groups from the presets: one group per distinct mapping, in the order
// of the presets that first use each, named "sample-group.<n>". `groups` receives the
// result only on success. Returns an empty text or a "LYR project: " message.
[[nodiscard]] juce::String classifySampleGroups (const std::vector<Preset>& presets, std::vector<SampleGroup>& groups,
                                                 uint64_t maxSampleGroups);

// Checks that the groups are bounded, uniquely named, hold valid mappings and
// partition the presets, each preset's mapping equal to its group's.
[[nodiscard]] juce::String validateSampleGroups (const std::vector<SampleGroup>& groups, const std::vector<Preset>& presets,
                                                 uint64_t maxSampleGroups);
} // namespace lyr
