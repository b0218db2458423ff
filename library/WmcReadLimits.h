#pragma once

#include <cstdint>

namespace lyr
{
// The two limits of one container read: the largest container image accepted, and
// the ceiling for the decoded bank's budget charges. A plain value.
struct WmcReadLimits
{
    uint64_t maxContainerBytes = 536870912u; // 512 MiB
    uint64_t maxDecodedBytes = 268435456u;   // 256 MiB
};
} // namespace lyr
