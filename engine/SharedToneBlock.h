#pragma once

#include "shared/ToneParameters.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace lyr
{
// The one tone record the audio thread and preset activation both read, with its
// version word. The version is odd while a parameter transaction writes (message
// thread); the audio thread copies the record and checks the version around its own
// writes, never waiting. The words are relaxed atomics so that a copy racing a write
// is well defined (it may mix old and new values; the version tells which to trust).
class SharedToneBlock
{
public:
    SharedToneBlock() noexcept { store (ToneParameters {}); }

    ToneParameters load() const noexcept
    {
        std::array<std::uint32_t, numWords> raw;

        for (size_t i = 0; i < numWords; ++i)
            raw[i] = words[i].load (std::memory_order_relaxed);

        std::atomic_thread_fence (std::memory_order_acquire);
        ToneParameters tone;
        std::memcpy (static_cast<void*> (&tone), raw.data(), sizeof (ToneParameters));
        return tone;
    }

    void store (const ToneParameters& tone) noexcept
    {
        std::array<std::uint32_t, numWords> raw {};
        std::memcpy (raw.data(), &tone, sizeof (ToneParameters));
        std::atomic_thread_fence (std::memory_order_release);

        for (size_t i = 0; i < numWords; ++i)
            words[i].store (raw[i], std::memory_order_relaxed);
    }

    std::uint64_t version() const noexcept { return versionWord.load (std::memory_order_acquire); }
    std::uint64_t addToVersion (std::uint64_t amount) noexcept { return versionWord.fetch_add (amount, std::memory_order_acq_rel) + amount; }

private:
    static_assert (std::is_trivially_copyable_v<ToneParameters>);
    static constexpr size_t numWords = (sizeof (ToneParameters) + 3) / 4;

    std::array<std::atomic<std::uint32_t>, numWords> words;
    std::atomic<std::uint64_t> versionWord { 0 };
};
} // namespace lyr
