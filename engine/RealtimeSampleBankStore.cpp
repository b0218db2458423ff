/*
 * Keeps every sample bank the instance holds alive in liveBanks, under the mutex, while the audio
 * thread reaches the bank it plays through the atomic currentBank and per-bank reference counts.
 * Banks enter by staging, which leaves them counted but not current and hands back a
 * SampleBankReference, or by publishing, which makes them current at once. Being current holds one
 * count, which is dropped when the bank is swapped out. Collections free banks that are neither
 * current nor counted, but only when no reader is mid-acquire and no swap happens during the pass;
 * the longest tail only rises between collections, which recompute it.
 */
#include "engine/RealtimeSampleBankStore.h"

#include <algorithm>
#include <new>

namespace lyr
{
namespace
{
const char* const budgetExceededMessage = "sample-bank instance resident memory budget exceeded";
}

SampleBank* RealtimeSampleBankStore::acquireCurrentBank() noexcept
{
    // While this thread is between reading the pointer and counting its reference,
    // acquiringReaders keeps every collection from freeing anything.
    acquiringReaders.fetch_add (1);
    SampleBank* bank = currentBank.load();

    // The count taken here is the caller's; it keeps the bank alive after it stops being current.
    if (bank != nullptr)
        bank->referenceCount.fetch_add (1);

    acquiringReaders.fetch_sub (1);
    return bank;
}

void RealtimeSampleBankStore::exchangeCurrentBank (SampleBank* bank) noexcept
{
    // The new bank arrives already counted by its caller; the count the previous bank held for
    // being current is dropped below.
    SampleBank* previous = currentBank.exchange (bank);

    // Between the exchange and the old bank's last count drop, so that a collection
    // which sees the old bank unreferenced also sees that the current bank changed.
    currentBankSwaps.fetch_add (1);

    if (previous != nullptr)
        previous->referenceCount.fetch_sub (1);
}

void RealtimeSampleBankStore::raiseLongestTail (double seconds) noexcept
{
    double held = longestBankTailSeconds.load();

    // On failure compare_exchange_weak reloads held, so the loop ends once the stored value is at
    // least seconds: it only ever raises.
    while (seconds > held && ! longestBankTailSeconds.compare_exchange_weak (held, seconds))
    {
    }
}

bool RealtimeSampleBankStore::isBudgetExceeded (const SampleBank& incoming, ResidentBudget budget) const
{
    if (! budget.enforce)
        return false;

    // The total covers the incoming bank plus every live bank, retired or not; an unknown estimate
    // or an overflowing sum leaves total empty, which counts as exceeded.
    auto total = SampleBank::estimateResidentBytes (incoming);

    for (const auto& bank : liveBanks)
    {
        if (! total.has_value())
            break;

        const auto estimate = SampleBank::estimateResidentBytes (*bank);
        uint64_t sum = 0;

        if (! estimate.has_value() || __builtin_add_overflow (*total, *estimate, &sum))
            total.reset();
        else
            total = sum;
    }

    return ! total.has_value() || *total > budget.budgetBytes;
}

void RealtimeSampleBankStore::removeRetiredBanksLocked()
{
    // Read before the reader test, so that a swap anywhere from here to the end of the pass is
    // caught.
    const uint64_t swapsBefore = currentBankSwaps.load();

    if (acquiringReaders.load() != 0)
        return;

    // Each bank is judged once: retired banks move to the tail, the others keep their
    // order in front of them.
    const SampleBank* current = currentBank.load();
    size_t kept = 0;

    for (size_t i = 0; i < liveBanks.size(); ++i)
    {
        const bool retired = liveBanks[i].get() != current && liveBanks[i]->referenceCount.load() == 0;

        if (! retired)
            std::swap (liveBanks[kept++], liveBanks[i]);
    }

    // A bank that stopped being current after the reader test might still be on its
    // way to a reader's count; leave everything for a later collection then.
    if (kept == liveBanks.size() || currentBankSwaps.load() != swapsBefore)
        return;

    // Shrinking the list destroys the retired banks through their unique_ptrs.
    liveBanks.resize (kept);
}

void RealtimeSampleBankStore::recomputeLongestTailLocked()
{
    const SampleBank* current = currentBank.load();
    double longest = 0.0;

    // Banks still listed but no longer in use stop counting here, so unlike raiseLongestTail this
    // can lower the value.
    for (const auto& bank : liveBanks)
        if (bank.get() == current || bank->referenceCount.load() != 0)
            longest = std::max (longest, bank->tailSeconds);

    longestBankTailSeconds.store (longest);
}

bool RealtimeSampleBankStore::stageBank (juce::String& result, std::unique_ptr<SampleBank> bank,
                                         SampleBankReference& reference, ResidentBudget budget)
{
    result.clear();
    reference.release();

    if (bank == nullptr)
    {
        result = "cannot stage a null sample bank";
        return false;
    }

    if (! bank->preparedForRealtime)
    {
        result = "sample bank was not prepared for realtime use";
        return false;
    }

    // Counted before it joins the list, so no collection can judge it retired; this is the count
    // the reference carries.
    bank->referenceCount.fetch_add (1);
    std::lock_guard<std::mutex> lock (mutex);

    if (isBudgetExceeded (*bank, budget))
    {
        // Here and on the failure below, the bank is freed when its unique_ptr goes out of scope.
        bank->referenceCount.fetch_sub (1);
        result = budgetExceededMessage;
        return false;
    }

    try
    {
        liveBanks.push_back (nullptr);
    }
    catch (const std::bad_alloc&)
    {
        bank->referenceCount.fetch_sub (1);
        result = "out of memory while staging the sample bank";
        return false;
    }

    reference.store = this;
    reference.bank = bank.get();
    // Staging leaves currentBank as it was; the bank plays only after the reference's makeCurrent.
    liveBanks.back() = std::move (bank);
    return true;
}

bool RealtimeSampleBankStore::publishBank (juce::String& result, std::unique_ptr<SampleBank> bank)
{
    result.clear();

    if (bank != nullptr && ! SampleBank::prepareForRealtime (*bank, result))
        return false;

    return publishPreparedBank (result, std::move (bank), { processorBudgetBytes, true }, nullptr, true);
}

bool RealtimeSampleBankStore::publishPreparedBank (juce::String& result, std::unique_ptr<SampleBank> bank,
                                                   ResidentBudget budget, bool* budgetExceeded, bool collect)
{
    result.clear();

    if (bank == nullptr)
    {
        result = "cannot publish a null sample bank";
        return false;
    }

    if (budgetExceeded != nullptr)
        *budgetExceeded = false;

    std::lock_guard<std::mutex> lock (mutex);

    // Collecting first frees retired banks, so they do not count against the budget check.
    if (collect)
    {
        removeRetiredBanksLocked();
        recomputeLongestTailLocked();
    }

    if (isBudgetExceeded (*bank, budget))
    {
        if (budgetExceeded != nullptr)
            *budgetExceeded = true;

        result = budgetExceededMessage;
        return false;
    }

    // The slot is reserved first so that nothing is reachable before the list owns it.
    liveBanks.push_back (nullptr);
    SampleBank* published = bank.get();
    liveBanks.back() = std::move (bank);

    // This is the count held by being current; exchangeCurrentBank drops the previous bank's
    // count.
    published->referenceCount.fetch_add (1);
    raiseLongestTail (published->tailSeconds);
    exchangeCurrentBank (published);

    if (collect)
    {
        // Collecting again may free the bank just replaced, if nothing else counts it.
        removeRetiredBanksLocked();
        recomputeLongestTailLocked();
    }

    return true;
}

void RealtimeSampleBankStore::collectRetiredBanks()
{
    std::lock_guard<std::mutex> lock (mutex);
    removeRetiredBanksLocked();
    recomputeLongestTailLocked();
}

bool RealtimeSampleBankStore::hasRetiredBanks() const
{
    std::lock_guard<std::mutex> lock (mutex);
    const SampleBank* current = currentBank.load();
    // Any bank that is not current counts, including staged banks and banks still counted by
    // readers, not only those a collection could free.
    return std::any_of (liveBanks.begin(), liveBanks.end(), [current] (const auto& bank) { return bank.get() != current; });
}

void RealtimeSampleBankStore::makeCurrent (SampleBank* bank) noexcept
{
    if (bank == nullptr)
        return;

    // When called from SampleBankReference, the count taken at staging becomes the one the bank
    // holds for being current, so no count is added.
    raiseLongestTail (bank->tailSeconds);
    exchangeCurrentBank (bank);
}

void RealtimeSampleBankStore::releaseBank (SampleBank* bank)
{
    SampleBank::releaseRealtimeReference (bank);
    collectRetiredBanks();
}

juce::String RealtimeSampleBankStore::getLoadedBankId() const
{
    std::lock_guard<std::mutex> lock (mutex);
    const SampleBank* current = currentBank.load();
    return current != nullptr ? current->bankId : juce::String();
}

std::optional<uint64_t> RealtimeSampleBankStore::getResidentBytes() const
{
    std::lock_guard<std::mutex> lock (mutex);
    uint64_t total = 0;

    for (const auto& bank : liveBanks)
    {
        const auto estimate = SampleBank::estimateResidentBytes (*bank);

        // Any unknown estimate, or any overflow, gives no total at all.
        if (! estimate.has_value() || __builtin_add_overflow (total, *estimate, &total))
            return std::nullopt;
    }

    return total;
}

SampleBankReference::SampleBankReference (SampleBankReference&& other) noexcept
    : store (std::exchange (other.store, nullptr)), bank (std::exchange (other.bank, nullptr))
{
}

SampleBankReference& SampleBankReference::operator= (SampleBankReference&& other) noexcept
{
    // A self-move does nothing; otherwise whatever this held is released before it takes the
    // other's, and the other is left empty.
    if (this != &other)
    {
        release();
        store = std::exchange (other.store, nullptr);
        bank = std::exchange (other.bank, nullptr);
    }

    return *this;
}

void SampleBankReference::makeCurrent() noexcept
{
    if (store != nullptr && bank != nullptr)
        store->makeCurrent (bank);

    // Cleared without releasing, because the count now belongs to currentBank.
    store = nullptr;
    bank = nullptr;
}

void SampleBankReference::release()
{
    // Both fields are emptied before releasing, so the reference ends up empty however releaseBank
    // ends.
    auto* owner = std::exchange (store, nullptr);
    auto* held = std::exchange (bank, nullptr);

    if (owner != nullptr && held != nullptr)
        owner->releaseBank (held);
}
} // namespace lyr
