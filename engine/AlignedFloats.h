#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace lyr
{
// Storage on 64-byte boundaries: what an FFTW plan made for aligned arrays needs of every
// array it later runs on, and a whole cache line for the vector loops over it.
template <typename T>
struct CacheLineAllocator
{
    using value_type = T;
    static constexpr std::size_t alignment = 64;

    CacheLineAllocator() noexcept = default;
    template <typename U>
    CacheLineAllocator (const CacheLineAllocator<U>&) noexcept
    {
    }

    T* allocate (std::size_t count)
    {
        const std::size_t bytes = (count * sizeof (T) + alignment - 1) / alignment * alignment;

        if (auto* p = std::aligned_alloc (alignment, bytes == 0 ? alignment : bytes))
            return static_cast<T*> (p);

        throw std::bad_alloc();
    }

    void deallocate (T* p, std::size_t) noexcept { std::free (p); }

    template <typename U>
    bool operator== (const CacheLineAllocator<U>&) const noexcept
    {
        return true;
    }

    template <typename U>
    bool operator!= (const CacheLineAllocator<U>&) const noexcept
    {
        return false;
    }
};

using AlignedFloats = std::vector<float, CacheLineAllocator<float>>;
} // namespace lyr
