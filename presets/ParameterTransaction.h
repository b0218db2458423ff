#pragma once

#include "engine/SharedToneBlock.h"

#include <atomic>

namespace lyr
{
// Ends a parameter transaction exactly once: the shared tone block's version goes back
// to even, then the busy flag clears. Only the thread that serves host requests (the
// host's UI thread) writes; the audio thread only reads the version.
class ParameterBlockWriteGuard
{
public:
    ParameterBlockWriteGuard (SharedToneBlock& block, std::atomic<bool>& busy) noexcept : tone (&block), flag (&busy) {}
    ~ParameterBlockWriteGuard() { release(); }

    ParameterBlockWriteGuard (const ParameterBlockWriteGuard&) = delete;
    ParameterBlockWriteGuard& operator= (const ParameterBlockWriteGuard&) = delete;

    // Takes the busy flag by compare-and-swap and makes the version odd. False when
    // another transaction runs; nothing is changed then.
    bool begin() noexcept
    {
        bool expected = false;

        if (! flag->compare_exchange_strong (expected, true, std::memory_order_acq_rel))
            return false;

        tone->addToVersion (1);
        armed = true;
        return true;
    }

    void release() noexcept
    {
        if (! armed)
            return;

        tone->addToVersion (1);
        flag->store (false, std::memory_order_release);
        armed = false;
    }

    bool isArmed() const noexcept { return armed; }

private:
    SharedToneBlock* tone;
    std::atomic<bool>* flag;
    bool armed = false;
};
} // namespace lyr
