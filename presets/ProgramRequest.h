#pragma once

#include <atomic>
#include <cstdint>

namespace lyr
{
// The lock-free program request: one 64-bit word holding (generation << 32) or the
// library index, 0 when nothing is pending. Any thread may post (the host's, the
// audio thread); the thread that serves host requests takes it. Generations order
// requests: a is newer than b when the wrapped 32-bit difference a - b is above 0.
struct ProgramRequestSlot
{
    std::atomic<std::uint64_t> pending { 0 };
    std::atomic<std::uint32_t> generation { 0 };

    static bool isNewer (std::uint32_t a, std::uint32_t b) noexcept { return (std::int32_t) (a - b) > 0; }

    static std::uint64_t pack (std::uint32_t generation, std::int32_t libraryIndex) noexcept
    {
        return ((std::uint64_t) generation << 32) | (std::uint32_t) libraryIndex;
    }

    static std::uint32_t generationOf (std::uint64_t word) noexcept { return (std::uint32_t) (word >> 32); }
    static std::int32_t indexOf (std::uint64_t word) noexcept { return (std::int32_t) (std::uint32_t) word; }

    // A new generation: the counter's value after its increment.
    std::uint32_t nextGeneration() noexcept { return generation.fetch_add (1, std::memory_order_acq_rel) + 1u; }

    std::uint32_t currentGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    // Stores the request unless an equal or newer one is already pending.
    void post (std::uint32_t g, std::int32_t libraryIndex) noexcept
    {
        const auto want = pack (g, libraryIndex);
        auto cur = pending.load (std::memory_order_acquire);

        for (;;)
        {
            if (cur != 0 && ! isNewer (g, generationOf (cur)))
                return;

            if (pending.compare_exchange_weak (cur, want, std::memory_order_acq_rel, std::memory_order_acquire))
                return;
        }
    }

    // A new generation that voids every request posted before it.
    std::uint32_t supersede() noexcept
    {
        const auto g = nextGeneration();
        auto cur = pending.load (std::memory_order_acquire);

        while (cur != 0 && ! isNewer (generationOf (cur), g))
            if (pending.compare_exchange_weak (cur, 0, std::memory_order_acq_rel, std::memory_order_acquire))
                break;

        return g;
    }

    std::uint64_t take() noexcept { return pending.exchange (0, std::memory_order_acq_rel); }
    bool hasPending() const noexcept { return pending.load (std::memory_order_acquire) != 0; }
};
} // namespace lyr
