#pragma once

#include "shared/SampleBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace lyr
{
// A memory budget for the sum of the resident estimates of a store's banks.
struct ResidentBudget
{
    uint64_t budgetBytes = 0;
    bool enforce = false;
};

// Where the background loader puts the banks it decodes: the processor's realtime
// bank store. The loader sees only this, so the file formats need nothing of the DSP.
//
// Threads: the loader thread calls all three; implementations serialise them with
// their own lock against the other threads that use the store.
class IBankPublisher
{
public:
    virtual ~IBankPublisher() = default;

    // Adds a bank the caller has prepared and makes it current in one step.
    // `budgetExceeded` (may be null) tells a budget refusal apart from other failures.
    [[nodiscard]] virtual bool publishPreparedBank (juce::String& result, std::unique_ptr<SampleBank> bank, ResidentBudget budget,
                                                    bool* budgetExceeded, bool collect) = 0;

    // Frees every bank that is neither current nor referenced, when it safely can.
    virtual void collectRetiredBanks() = 0;

    // Whether a bank other than the current one is still alive (one a reader has not let
    // go of yet, or one a collection could not free).
    virtual bool hasRetiredBanks() const = 0;

    // Sum of the resident estimates of every live bank; empty on overflow.
    virtual std::optional<uint64_t> getResidentBytes() const = 0;
};
} // namespace lyr
