#pragma once

#include "library/ProjectCatalog.h"
#include "library/ProjectLimits.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace lyr
{
// The catalog keys of a project, read from its parsed JSON root once the header,
// the section layout, the catalog CRC and the preflight have passed. Every function
// returns an empty text or a "LYR project: " message and writes its output only on
// success. No state, no lock; any thread.

// Reads every key, in order, and ends with the cross-checks of speaker ids and the
// current preset. `catalog` arrives holding the section sizes and the header
// fingerprint; `formatMinor` 0 derives the sample groups instead of reading them.
[[nodiscard]] juce::String readProjectCatalogKeys (const juce::DynamicObject& root, uint16_t formatMinor,
                                                   const ProjectLimits& limits, ProjectCatalog& catalog);

// The elements of "sampleGroups", each read and bounded; validation is left to the caller.
[[nodiscard]] juce::String readSampleGroupsJson (const juce::Array<juce::var>& elements, const ProjectLimits& limits,
                                                 std::vector<SampleGroup>& groups);

// The elements of "impulseResponses", whose payloads must lie back to back from the
// start of the block and cover it exactly.
[[nodiscard]] juce::String readImpulseResponseRecords (const juce::Array<juce::var>& elements, uint64_t irBlockSize,
                                                       std::vector<ImpulseResponseRecord>& records);
} // namespace lyr
