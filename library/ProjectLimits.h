#pragma once

#include <cstdint>

namespace lyr
{
// The size and count limits of project reading, decoding, validation and writing.
// A plain value that every caller passes down; nothing keeps a copy between calls.
struct ProjectLimits
{
    uint64_t maxFileBytes = 0x20000000u;             // 512 MiB: the whole image
    uint64_t maxCatalogBytes = 0x100000u;            // 1 MiB: the catalog text
    uint64_t maxComboBytes = 0x18000000u;            // 384 MiB: the embedded container image
    uint64_t maxDecodedComboBytes = 0x10000000u;     // 256 MiB: the decoded bank's budget
    uint64_t maxIrBlockBytes = 0x4000000u;           // 64 MiB: the impulse-response block
    uint64_t maxDecodeWorkingSetBytes = 0x30000000u; // 768 MiB: what one decode or write may hold
    uint64_t maxPresets = 256;
    uint64_t maxSampleGroups = 256;
    uint64_t maxModelResources = 256;
};
} // namespace lyr
