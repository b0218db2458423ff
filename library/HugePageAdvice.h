#pragma once

#include <cstddef>

namespace lyr
{
// Asks the kernel to back the 2 MiB-aligned part of a freshly reserved, not yet
// touched range with transparent huge pages. Decoded banks run to hundreds of MiB;
// with 4 KiB pages the first write to each page is a fault, and those faults, not the
// decoding, set the speed of a load. Advice only: ignored where unsupported, for
// small ranges, and when the system has huge pages switched off. Any thread.
void adviseHugePages (void* start, size_t bytes) noexcept;
} // namespace lyr
