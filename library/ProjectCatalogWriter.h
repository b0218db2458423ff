#pragma once

#include "library/ProjectDocument.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace lyr
{
// Where one impulse-response asset's payload lies in the block a writer lays out.
struct ImpulseResponseLayoutEntry
{
    uint64_t payloadOffset = 0;
    uint64_t payloadBytes = 0;
    uint32_t crc32 = 0;
};

// The catalog object of a project being written: root keys, model, presets, sample
// groups and one impulse-response record per asset (taking offset, size and CRC from
// `layout`, one entry per asset), each object's keys in their fixed order, 64-bit
// values as JSON integers. Pure; any thread.
juce::var writeProjectCatalog (const ProjectDocument& document, const std::vector<ImpulseResponseLayoutEntry>& layout,
                               const std::vector<SampleGroup>& groups);
} // namespace lyr
