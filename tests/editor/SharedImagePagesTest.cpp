// Putting in a shared memory segment's pages at once: every page of a segment attached
// for writing is resident, and zeroed, before anything touches it.

#include "editor/window/SharedImagePages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace
{
// A private segment of `bytes`, attached for writing and removed when the last attach
// goes; detached at the end.
struct Segment
{
    explicit Segment (size_t bytes) : id (::shmget (IPC_PRIVATE, bytes, IPC_CREAT | 0600)), size (bytes)
    {
        if (id >= 0)
        {
            address = ::shmat (id, nullptr, 0);
            ::shmctl (id, IPC_RMID, nullptr);
        }
    }

    ~Segment()
    {
        if (attached())
            ::shmdt (address);
    }

    Segment (const Segment&) = delete;
    Segment& operator= (const Segment&) = delete;

    bool attached() const { return id >= 0 && address != reinterpret_cast<void*> (-1); }

    size_t residentPages() const
    {
        const auto pageSize = (size_t)::sysconf (_SC_PAGESIZE);
        std::vector<unsigned char> resident ((size + pageSize - 1) / pageSize);

        if (::mincore (address, size, resident.data()) != 0)
            return 0;

        size_t count = 0;

        for (const auto page : resident)
            count += (page & 1u) != 0 ? 1 : 0;

        return count;
    }

    size_t pages() const { return (size + (size_t)::sysconf (_SC_PAGESIZE) - 1) / (size_t)::sysconf (_SC_PAGESIZE); }

    int id;
    size_t size;
    void* address = reinterpret_cast<void*> (-1);
};
} // namespace

TEST (SharedImagePages, aSegmentAttachedForWritingIsResidentBeforeItIsTouched)
{
    // As JUCE's image for a window of 1000 x 660: 1024 x 672 pixels of four bytes.
    Segment fresh (1024 * 672 * 4);
    Segment pagedIn (1024 * 672 * 4);

    if (! fresh.attached() || ! pagedIn.attached())
        GTEST_SKIP() << "no System V shared memory here";

    lyr::pageInAttachedSegment (pagedIn.id, pagedIn.address);

    EXPECT_EQ (fresh.residentPages(), 0u) << "a fresh segment's pages come in on first touch";
    EXPECT_EQ (pagedIn.residentPages(), pagedIn.pages());
    EXPECT_EQ (static_cast<const unsigned char*> (pagedIn.address)[pagedIn.size - 1], 0) << "the pages are zeroed";
}
