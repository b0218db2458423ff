/*
 * Tests how RealtimeSampleBankStore publishes, stages, budgets and retires banks on a single
 * thread, counting references and resident bytes after each step. Publishing replaces the current
 * bank, and the old one stays counted until collectRetiredBanks finds nobody holding it. Staging
 * puts a prepared bank into a SampleBankReference without touching the current bank; makeCurrent
 * swaps it in, and dropping the reference releases it. Budget checks add the new bank's estimate
 * to the bytes already resident, including the bank it would replace.
 */
#include "engine/RealtimeSampleBankStore.h"
#include "support/SampleBankBuilders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using lyr::RealtimeSampleBankStore;
using lyr::ResidentBudget;
using lyr::SampleBank;
using lyr::SampleBankReference;
using namespace lyr::test;

// Exact result text expected when a stage or publish is refused for going over an enforced budget.
const juce::String budgetMessage = "sample-bank instance resident memory budget exceeded";

// Dereferences the optional estimate unchecked, so each bank these tests build must give an
// estimate.
uint64_t estimate (const SampleBank& bank) { return *SampleBank::estimateResidentBytes (bank); }

// Same unchecked dereference; every store in these tests must report a value.
uint64_t residentBytes (const RealtimeSampleBankStore& store) { return *store.getResidentBytes(); }

// A store whose current bank is the silent placeholder, as the processor builds it.
struct StoreWithPlaceholder
{
    StoreWithPlaceholder()
    {
        juce::String result;
        EXPECT_TRUE (store.publishBank (result, SampleBank::createSilentPlaceholder())) << result;
    }

    RealtimeSampleBankStore store;
    // Resident bytes of a store holding only the placeholder; the placeholder test checks it right
    // after construction.
    const uint64_t placeholderBytes = 65693;
};

TEST (RealtimeSampleBankStore, emptyStoreHasNoBank)
{
    RealtimeSampleBankStore store;
    EXPECT_EQ (store.acquireCurrentBank(), nullptr);
    EXPECT_EQ (store.getLoadedBankId(), "");
    // An empty store still reports a value, zero, not an empty optional.
    EXPECT_EQ (store.getResidentBytes(), std::optional<uint64_t> (0u));
    EXPECT_EQ (store.getLongestBankTailSeconds(), 0.0);
    store.collectRetiredBanks();
}

TEST (RealtimeSampleBankStore, placeholderBecomesCurrentAndAcquireCountsReferences)
{
    StoreWithPlaceholder s;
    EXPECT_EQ (s.store.getLoadedBankId(), "unassigned.silent");
    EXPECT_EQ (residentBytes (s.store), s.placeholderBytes);

    SampleBank* bank = s.store.acquireCurrentBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->referenceCount.load(), 2); // the current reference and ours
    // Cell -1 means no region covers key 60 at velocity 100, so the placeholder plays nothing.
    EXPECT_EQ (bank->regionTable[(size_t) SampleBank::regionTableCell (60, 100)], -1);

    SampleBank::releaseRealtimeReference (bank);
    // Only the store's current reference is left, so the bank stays alive.
    EXPECT_EQ (bank->referenceCount.load(), 1);
    EXPECT_EQ (s.store.getLongestBankTailSeconds(), 0.0);
}

TEST (RealtimeSampleBankStore, failedPublicationsLeaveTheStoreUnchanged)
{
    StoreWithPlaceholder s;
    // Two refusals: a null bank, and a bank whose first region has keyHigh 200, which the store
    // rejects as invalid.
    std::vector<std::pair<std::unique_ptr<SampleBank>, juce::String>> cases = [] {
        std::vector<std::pair<std::unique_ptr<SampleBank>, juce::String>> v;
        v.emplace_back (nullptr, "cannot publish a null sample bank");
        auto invalid = makeBank ("bank.invalid");
        invalid->regions[0].keyHigh = 200;
        v.emplace_back (std::move (invalid), "invalid sample region");
        return v;
    }();

    // Each refusal must leave both the current bank and the byte count exactly as before.
    for (auto& [bank, message] : cases)
    {
        juce::String result;
        EXPECT_FALSE (s.store.publishBank (result, std::move (bank)));
        EXPECT_EQ (result, message);
        EXPECT_EQ (s.store.getLoadedBankId(), "unassigned.silent");
        EXPECT_EQ (residentBytes (s.store), s.placeholderBytes);
    }
}

// A sum of estimates equal to the budget passes; one byte less of budget fails.
TEST (RealtimeSampleBankStore, budgetBoundaryForStageAndPublish)
{
    for (bool staging : { false, true })
        for (int64_t slack : { 0, -1, 1 })
        {
            StoreWithPlaceholder s;
            auto bank = makePreparedBank ("bank.budget", 1000);
            const uint64_t sum = s.placeholderBytes + estimate (*bank);
            // The check counts the placeholder plus the new bank even though publication would
            // retire the placeholder. With estimate E, a budget of 65693 + E passes and 65692 + E
            // is refused.
            const ResidentBudget budget { (uint64_t) ((int64_t) sum + slack), true };
            const bool shouldPass = slack >= 0;

            juce::String result;
            bool exceeded = false;
            bool passed = false;
            SampleBankReference reference;

            if (staging)
                passed = s.store.stageBank (result, std::move (bank), reference, budget);
            else
                passed = s.store.publishPreparedBank (result, std::move (bank), budget, &exceeded, false);

            const std::string label = std::string (staging ? "stage" : "publish") + " slack " + std::to_string (slack);
            EXPECT_EQ (passed, shouldPass) << label;
            EXPECT_EQ (result, shouldPass ? juce::String() : budgetMessage) << label;
            // On success with collect false the retired placeholder is still counted, and staging
            // keeps it current, so both give the sum.
            EXPECT_EQ (residentBytes (s.store), shouldPass ? sum : s.placeholderBytes) << label;

            // Only publishPreparedBank reports the exceeded flag through its pointer.
            if (! staging)
            {
                EXPECT_EQ (exceeded, ! shouldPass) << label;
            }
        }
}

TEST (RealtimeSampleBankStore, processorBudgetIs512MiB)
{
    EXPECT_EQ (RealtimeSampleBankStore::processorBudgetBytes, 536870912u);
}

TEST (RealtimeSampleBankStore, unenforcedBudgetIsNotTested)
{
    StoreWithPlaceholder s;
    juce::String result;
    // A one-byte budget would refuse any bank, so passing shows that a budget marked unenforced is
    // skipped.
    EXPECT_TRUE (s.store.publishPreparedBank (result, makePreparedBank ("bank.free"), { 1, false }, nullptr, true));
    EXPECT_EQ (s.store.getLoadedBankId(), "bank.free");
}

TEST (RealtimeSampleBankStore, publicationRetiresTheOldBankOnlyOnceNobodyHoldsIt)
{
    StoreWithPlaceholder s;
    juce::String result;
    ASSERT_TRUE (s.store.publishPreparedBank (result, makePreparedBank ("bank.a"), {}, nullptr, true));
    const uint64_t bytesA = residentBytes (s.store); // the placeholder went with this publication
    EXPECT_EQ (s.store.getLoadedBankId(), "bank.a");

    // The audio thread's reference makes bank.a's count 2 until the next publication.
    SampleBank* heldByAudio = s.store.acquireCurrentBank();
    ASSERT_TRUE (s.store.publishPreparedBank (result, makePreparedBank ("bank.b", 128), {}, nullptr, true));
    EXPECT_EQ (s.store.getLoadedBankId(), "bank.b");
    // The current reference moved to bank.b; only the audio thread's reference keeps bank.a.
    EXPECT_EQ (heldByAudio->referenceCount.load(), 1);

    // The audio thread's last release does not free the bank; the store still counts it.
    const uint64_t bothBanks = residentBytes (s.store);
    SampleBank::releaseRealtimeReference (heldByAudio);
    EXPECT_EQ (residentBytes (s.store), bothBanks);

    s.store.collectRetiredBanks();
    EXPECT_LT (residentBytes (s.store), bothBanks);
    // Collection frees exactly bank.a's bytes, leaving bank.b's.
    EXPECT_EQ (residentBytes (s.store), bothBanks - bytesA);
}

TEST (RealtimeSampleBankStore, publicationWithoutCollectionKeepsRetiredBanks)
{
    StoreWithPlaceholder s;
    juce::String result;
    // Collect false: the placeholder is retired but still counted and not freed.
    ASSERT_TRUE (s.store.publishPreparedBank (result, makePreparedBank ("bank.a"), {}, nullptr, false));
    const uint64_t withPlaceholder = residentBytes (s.store);
    EXPECT_GT (withPlaceholder, s.placeholderBytes);

    s.store.collectRetiredBanks();
    // Collection frees exactly the placeholder's bytes.
    EXPECT_EQ (residentBytes (s.store), withPlaceholder - s.placeholderBytes);
}

TEST (RealtimeSampleBankStore, stagingRefusals)
{
    StoreWithPlaceholder s;
    juce::String result;
    SampleBankReference reference;

    EXPECT_FALSE (s.store.stageBank (result, nullptr, reference, {}));
    EXPECT_EQ (result, "cannot stage a null sample bank");

    EXPECT_FALSE (s.store.stageBank (result, makeBank ("bank.unprepared"), reference, {}));
    EXPECT_EQ (result, "sample bank was not prepared for realtime use");
    // A refused stage leaves the reference empty and nothing new resident.
    EXPECT_FALSE (reference);
    EXPECT_EQ (residentBytes (s.store), s.placeholderBytes);
}

TEST (RealtimeSampleBankStore, stagedBankBecomesCurrentBetweenBlocks)
{
    StoreWithPlaceholder s;
    juce::String result;
    SampleBankReference reference;

    // Staged under the enforced processor budget, which the placeholder plus one small bank fits
    // under.
    ASSERT_TRUE (s.store.stageBank (result, makePreparedBank ("bank.staged"), reference, { lyr::RealtimeSampleBankStore::processorBudgetBytes, true }));
    ASSERT_TRUE (reference);
    SampleBank* staged = reference.get();
    EXPECT_EQ (staged->referenceCount.load(), 1);
    EXPECT_EQ (s.store.getLoadedBankId(), "unassigned.silent") << "staging never changes the current bank";

    // Staging never collects, and a collection keeps the staged bank.
    s.store.collectRetiredBanks();
    const uint64_t both = residentBytes (s.store);
    EXPECT_EQ (both, s.placeholderBytes + estimate (*staged));

    // Transfers the staged reference into the current slot and empties the reference object.
    reference.makeCurrent();
    EXPECT_FALSE (reference);
    EXPECT_EQ (s.store.getLoadedBankId(), "bank.staged");
    EXPECT_EQ (staged->referenceCount.load(), 1) << "the staged reference became the current one";

    s.store.collectRetiredBanks();
    // Collection frees the placeholder that makeCurrent retired, so only the staged bank remains.
    EXPECT_EQ (residentBytes (s.store), estimate (*staged));
}

TEST (RealtimeSampleBankStore, releasedStagedBankIsCollected)
{
    StoreWithPlaceholder s;
    juce::String result;

    {
        SampleBankReference reference;
        ASSERT_TRUE (s.store.stageBank (result, makePreparedBank ("bank.dropped"), reference, {}));
        // Moving leaves the source empty and hands the single reference to the new object.
        SampleBankReference moved (std::move (reference));
        EXPECT_FALSE (reference);
        EXPECT_TRUE (moved);
        EXPECT_GT (residentBytes (s.store), s.placeholderBytes);
    } // dropping the reference releases it and collects

    // Once the moved reference is gone, the staged bank's bytes are gone and the current bank is
    // untouched.
    EXPECT_EQ (residentBytes (s.store), s.placeholderBytes);
    EXPECT_EQ (s.store.getLoadedBankId(), "unassigned.silent");
}

TEST (RealtimeSampleBankStore, stagingIntoAHeldReferenceDropsTheOldOne)
{
    StoreWithPlaceholder s;
    juce::String result;
    SampleBankReference reference;

    ASSERT_TRUE (s.store.stageBank (result, makePreparedBank ("bank.first"), reference, {}));
    // Staging into a reference that already holds a bank drops that bank first.
    ASSERT_TRUE (s.store.stageBank (result, makePreparedBank ("bank.second"), reference, {}));
    EXPECT_EQ (reference.get()->bankId, "bank.second");
    // The first staged bank's bytes no longer count; only the placeholder and the second bank do.
    EXPECT_EQ (residentBytes (s.store), s.placeholderBytes + estimate (*reference.get()));
}
} // namespace
