#pragma once

#include "shared/BankPublisher.h"
#include "shared/Budgets.h"
#include "shared/SampleBank.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace lyr
{
class RealtimeSampleBankStore;

// One reference on a bank that has been staged but is not current yet. Move-only;
// dropping it releases the reference.
//
// Threads: the thread that activates a preset (the host's UI thread), under the
// program controller's state lock. makeCurrent runs while the
// activation holds the host's audio callback lock, so the switch falls between two
// audio blocks.
class SampleBankReference
{
public:
    SampleBankReference() noexcept = default;
    ~SampleBankReference() { release(); }

    SampleBankReference (SampleBankReference&& other) noexcept;
    SampleBankReference& operator= (SampleBankReference&& other) noexcept;
    SampleBankReference (const SampleBankReference&) = delete;
    SampleBankReference& operator= (const SampleBankReference&) = delete;

    SampleBank* get() const noexcept { return bank; }
    explicit operator bool() const noexcept { return bank != nullptr; }

    // The staged bank becomes the store's current bank; this reference becomes the
    // current reference and forgets the bank. Takes no lock and allocates nothing.
    void makeCurrent() noexcept;

    // Drops the reference and lets the store collect what has retired.
    void release();

private:
    friend class RealtimeSampleBankStore;

    RealtimeSampleBankStore* store = nullptr;
    SampleBank* bank = nullptr;
};

// Holds the decoded banks of one processor instance, names one of them current, and
// lets the audio thread take and drop references without a lock, without allocating
// and without ever freeing memory.
//
// Threads:
// - audio thread (processBlock) and prepareToPlay: acquireCurrentBank, and
//   SampleBank::releaseRealtimeReference on what they acquired; getLongestBankTailSeconds.
// - the host's UI thread and the bank-request step (which may run on JUCE's private
//   thread), one at a time under the program controller's state lock: publishBank
//   (constructor, status reset), stageBank and the SampleBankReference calls
//   (activation), collectRetiredBanks, getLoadedBankId.
// - loader thread: publishPreparedBank, collectRetiredBanks (every wake), getResidentBytes.
// The mutex serialises everything but acquire, release and makeCurrent. Banks are
// freed only under the mutex, never on the audio thread. The destructor runs after
// every other thread has stopped using the store.
class RealtimeSampleBankStore final : public IBankPublisher
{
public:
    // The budget of publications made by the processor itself.
    static constexpr uint64_t processorBudgetBytes = budgets::instanceBankBytes;

    RealtimeSampleBankStore() = default;
    ~RealtimeSampleBankStore() override = default;
    RealtimeSampleBankStore (const RealtimeSampleBankStore&) = delete;
    RealtimeSampleBankStore& operator= (const RealtimeSampleBankStore&) = delete;

    // Takes one reference on the current bank and returns it (null before the first
    // publication). Never blocks, never allocates, never frees.
    SampleBank* acquireCurrentBank() noexcept;

    // Adds a prepared bank without making it current and hands one reference on it to
    // `reference` (which first drops any bank it held). Returns false with `result`
    // holding the reason; the offered bank is then freed. Never collects.
    [[nodiscard]] bool stageBank (juce::String& result, std::unique_ptr<SampleBank> bank,
                                  SampleBankReference& reference, ResidentBudget budget);

    // Prepares the bank, then publishes it with the processor's enforced budget and
    // collection on.
    [[nodiscard]] bool publishBank (juce::String& result, std::unique_ptr<SampleBank> bank);

    // Adds a bank the caller has prepared and makes it current in one step.
    // `budgetExceeded` (may be null) tells a budget refusal apart from other failures.
    [[nodiscard]] bool publishPreparedBank (juce::String& result, std::unique_ptr<SampleBank> bank,
                                            ResidentBudget budget, bool* budgetExceeded, bool collect) override;

    // Frees every bank that is neither current nor referenced, unless a reader is
    // inside acquireCurrentBank or the current bank changes meanwhile (then a later
    // collection frees them).
    void collectRetiredBanks() override;

    bool hasRetiredBanks() const override;

    // The id of the current bank, empty when there is none.
    juce::String getLoadedBankId() const;

    // Sum of the resident estimates of every live bank; empty on overflow.
    std::optional<uint64_t> getResidentBytes() const override;

    // Largest tail of the current bank and of every referenced live bank.
    double getLongestBankTailSeconds() const noexcept { return longestBankTailSeconds.load(); }

private:
    friend class SampleBankReference;

    void makeCurrent (SampleBank* bank) noexcept;
    void releaseBank (SampleBank* bank);

    void exchangeCurrentBank (SampleBank* bank) noexcept;
    void raiseLongestTail (double seconds) noexcept;
    bool isBudgetExceeded (const SampleBank& incoming, ResidentBudget budget) const;
    void removeRetiredBanksLocked();
    void recomputeLongestTailLocked();

    std::atomic<SampleBank*> currentBank { nullptr };
    std::atomic<int32_t> acquiringReaders { 0 };
    std::atomic<double> longestBankTailSeconds { 0.0 };

    // Bumped after every exchange of currentBank and before the old bank's count drops,
    // so a collection can tell that the current bank changed while it looked.
    std::atomic<uint64_t> currentBankSwaps { 0 };

    mutable std::mutex mutex;
    std::vector<std::unique_ptr<SampleBank>> liveBanks;
};
} // namespace lyr
