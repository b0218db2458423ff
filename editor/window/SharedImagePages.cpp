#include "editor/window/SharedImagePages.h"

#include <sys/mman.h>
#include <sys/shm.h>

#include <cstdint>

namespace lyr
{
void pageInAttachedSegment (int segment, void* attached)
{
    // shmat() answers a failure with (void*) -1.
    if (attached == nullptr || reinterpret_cast<std::intptr_t> (attached) == -1)
        return;

    shmid_ds info {};

    // A failure leaves the pages to come in one fault at a time, as without this call.
    if (::shmctl (segment, IPC_STAT, &info) == 0 && info.shm_segsz > 0)
        ::madvise (attached, info.shm_segsz, MADV_POPULATE_WRITE);
}
} // namespace lyr
