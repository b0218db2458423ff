#pragma once

#include "engine/SpeakerIrConvolver.h"
#include "presets/ProgramHost.h"

#include <atomic>
#include <memory>

namespace lyr
{
// The speaker stage the audio thread plays, the one an activation installed for it,
// and the one it switched away from. The audio thread keeps playing its stage while it
// fades the output out for a program switch, and switches only once the output is
// silent; a stage is never freed on the audio thread.
//
// Threads:
//  - install runs on the thread that serves host requests, with JUCE's audio callback
//    lock held (so never during a block);
//  - adoptInstalled and playing run on the audio thread;
//  - settle and playing also run in prepareToPlay / releaseResources, while no block runs.
// The two hand-over slots are atomic; playing belongs to whoever may process.
class SpeakerStageSlots
{
public:
    explicit SpeakerStageSlots (std::unique_ptr<SpeakerIrConvolver> first) noexcept : current (std::move (first)) {}

    ~SpeakerStageSlots()
    {
        delete installed.exchange (nullptr);
        delete replaced.exchange (nullptr);
    }

    SpeakerStageSlots (const SpeakerStageSlots&) = delete;
    SpeakerStageSlots& operator= (const SpeakerStageSlots&) = delete;

    SpeakerIrConvolver& playing() noexcept { return *current; }

    // Collects what was replaced before offering the new stage, so the audio thread
    // never finds the replaced slot taken when it switches.
    RetiredSpeakerStages install (std::unique_ptr<SpeakerIrConvolver> stage) noexcept
    {
        RetiredSpeakerStages retired;
        retired.replaced.reset (replaced.exchange (nullptr, std::memory_order_acq_rel));
        retired.unplayed.reset (installed.exchange (stage.release(), std::memory_order_acq_rel));
        return retired;
    }

    // Switches to the installed stage, if there is one; the old stage waits in the
    // replaced slot for the serving thread. False when nothing was switched.
    bool adoptInstalled() noexcept
    {
        if (replaced.load (std::memory_order_acquire) != nullptr)
            return false;

        auto* next = installed.exchange (nullptr, std::memory_order_acq_rel);

        if (next == nullptr)
            return false;

        replaced.store (current.release(), std::memory_order_release);
        current.reset (next);
        return true;
    }

    // While no block runs: plays the newest stage from now on and hands back the rest.
    RetiredSpeakerStages settle() noexcept
    {
        RetiredSpeakerStages retired;
        retired.replaced.reset (replaced.exchange (nullptr, std::memory_order_acq_rel));

        if (auto* next = installed.exchange (nullptr, std::memory_order_acq_rel); next != nullptr)
        {
            retired.unplayed = std::move (current);
            current.reset (next);
        }

        return retired;
    }

private:
    std::unique_ptr<SpeakerIrConvolver> current;
    std::atomic<SpeakerIrConvolver*> installed { nullptr };
    std::atomic<SpeakerIrConvolver*> replaced { nullptr };
};
} // namespace lyr
