#pragma once

#include "shared/Budgets.h"

#include <cstdint>

namespace lyr
{
// The two limits of one container read: the largest container image accepted, and
// the ceiling for the decoded bank's budget charges. A plain value.
struct WmcReadLimits
{
    uint64_t maxContainerBytes = budgets::largestImageBytes;
    uint64_t maxDecodedBytes = 268435456u; // 256 MiB
};
} // namespace lyr
