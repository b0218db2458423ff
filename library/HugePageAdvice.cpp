/*
 * Trims a range inward to 2 MiB boundaries and passes that part to madvise on Linux; elsewhere it
 * does nothing.
 */
#include "library/HugePageAdvice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace lyr
{
void adviseHugePages (void* start, size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t hugePage = uintptr_t { 2 } << 20;

    if (start == nullptr || bytes < 2 * hugePage)
        return;

    // Begin rounds up and end rounds down: 5 MiB starting at 1 MiB advises 2 to 6 MiB.
    const auto begin = (reinterpret_cast<uintptr_t> (start) + hugePage - 1) & ~(hugePage - 1);
    const auto end = (reinterpret_cast<uintptr_t> (start) + bytes) & ~(hugePage - 1);

    if (end > begin)
        ::madvise (reinterpret_cast<void*> (begin), end - begin, MADV_HUGEPAGE); // NOLINT(performance-no-int-to-ptr): a page-aligned address
#else
    (void) start;
    (void) bytes;
#endif
}
} // namespace lyr
