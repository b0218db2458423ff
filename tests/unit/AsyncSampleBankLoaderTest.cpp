/*
 * Tests the asynchronous sample-bank loader against a store seeded with a silent placeholder bank,
 * using either a scripted decoder or the real container decoder. Each test starts a loader, sends
 * requests through requestLoad or cancelAllRequests, and polls finished-load counts, the store's
 * current bank and its resident bytes with ten-second deadlines instead of timing assertions. The
 * checks cover request validation before any decode, bank validation and budget checks before
 * publication, how decoder failures and exceptions turn into result codes, supersession and
 * cancellation of running loads, deferred freeing of retired banks, and shutdown during a decode.
 */
#include "library/AsyncSampleBankLoader.h"
#include "engine/RealtimeSampleBankStore.h"
#include "library/DecoderKey.h"
#include "library/WmcEwmcSampleDecoder.h"
#include "support/WmcFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Builds a minimal valid bank: one sample of `frames` frames of 0.25 in channel 0 and one region
// covering keys 0–127 at velocities 1–127. Two banks with the same frame count and equal-length
// ids give equal estimates, which later tests rely on when they compare resident bytes.
std::unique_ptr<lyr::SampleBank> makeBank (const juce::String& id, size_t frames = 64)
{
    auto bank = lyr::createEmptySampleBank();
    bank->bankId = id;
    bank->displayName = "Test bank";
    lyr::BankSample sample;
    sample.id = "s";
    sample.channelData[0].assign (frames, 0.25f);
    bank->samples.push_back (std::move (sample));
    lyr::BankRegion region;
    region.keyLow = 0;
    region.keyHigh = 127;
    region.velocityLow = 1;
    region.velocityHigh = 127;
    bank->regions.push_back (region);
    return bank;
}

// Unwraps the optional estimate directly, so callers expect every bank built here to produce one.
uint64_t estimateOf (const lyr::SampleBank& bank) { return *lyr::SampleBank::estimateResidentBytes (bank); }

// A decoder whose behaviour each test scripts: it records every call, can hold a
// call until the test opens its gate (optionally also until the loader cancels),
// and then answers through `answer`.
class ScriptedDecoder final : public lyr::IEncryptedSampleDecoder
{
public:
    // Called after the hold loop and outside the lock, so an answer that throws leaves the mutex
    // free and the exception reaches the loader.
    std::function<void (lyr::SampleBankDecodeResult&, const lyr::SampleBankDecodeRequest&)> answer;
    // Reported as the major part of {apiMajor, 1, 0}; setting it to 2 makes the loader refuse the
    // decoder before decodeBank is called.
    uint16_t apiMajor = 1;
    bool holdUntilOpened = false;
    bool holdUntilCancelled = false;

    void getApiVersion (lyr::DecoderApiVersion& version) const noexcept override { version = { apiMajor, 1, 0 }; }

    void decodeBank (lyr::SampleBankDecodeResult& result, const lyr::SampleBankDecodeRequest& request,
                     const std::atomic<uint8_t>* cancelFlag) const override
    {
        {
            // The call is recorded and `entered` is signalled before any hold, so waitForCalls
            // returns while the decoder is still parked. residentSeen keeps the resident-byte
            // figure the loader put in the request.
            std::unique_lock<std::mutex> l (mutex);
            calls.push_back (request.bankId);
            residentSeen = request.residentBytes;
            entered.notify_all();

            // Polls the flag the way a decoder does between pieces of work.
            while ((holdUntilOpened && ! open) || (holdUntilCancelled && cancelFlag->load() == 0))
                changed.wait_for (l, 1ms);

            // Read after the hold, so it shows whether cancellation had arrived by the time the
            // decode would have gone on.
            sawCancel = cancelFlag->load() != 0;
        }

        if (answer)
            answer (result, request);
    }

    // Releases a decoder held by holdUntilOpened; the hold loop rechecks within about 1 ms even
    // without the notify.
    void openGate()
    {
        const std::lock_guard<std::mutex> l (mutex);
        open = true;
        changed.notify_all();
    }

    // Waits until the decoder has been entered `count` times.
    bool waitForCalls (size_t count) const
    {
        std::unique_lock<std::mutex> l (mutex);
        // Gives up after ten seconds and returns false, which the tests turn into an ASSERT
        // failure instead of a hang.
        return entered.wait_for (l, 10s, [&] { return calls.size() >= count; });
    }

    std::vector<juce::String> getCalls() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return calls;
    }

    bool cancelWasSeen() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return sawCancel;
    }

    uint64_t getResidentSeen() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return residentSeen;
    }

private:
    // Mutable because decodeBank and the getters are const yet record and read call state; `open`
    // is written only by the non-const openGate.
    mutable std::mutex mutex;
    mutable std::condition_variable entered, changed;
    mutable std::vector<juce::String> calls;
    mutable bool sawCancel = false;
    mutable uint64_t residentSeen = 0;
    bool open = false;
};

// Wraps a bank factory as a decoder answer that reports status 0 with the factory's bank, so the
// tests differ only in what the bank looks like.
auto succeedWith (std::function<std::unique_ptr<lyr::SampleBank> (const lyr::SampleBankDecodeRequest&)> make)
{
    return [make] (lyr::SampleBankDecodeResult& result, const lyr::SampleBankDecodeRequest& request) {
        result.status = 0;
        result.message = "decoded";
        result.bank = make (request);
    };
}

// The default budget is 64u << 20 = 67,108,864 bytes, far above the small test banks, with no
// reserve.
lyr::SampleBankDecodeRequest requestFor (const juce::String& bankId, uint64_t budget = 64u << 20, uint64_t reserve = 0)
{
    lyr::SampleBankDecodeRequest request;
    request.bankId = bankId;
    request.memoryBudgetBytes = budget;
    request.safetyReserveBytes = reserve;
    return request;
}

// Each test gets its own store; SetUp publishes the silent placeholder and records its resident
// bytes, which budget arithmetic in the tests adds on top.
class AsyncSampleBankLoaderConcurrencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (store.publishBank (error, lyr::SampleBank::createSilentPlaceholder())) << error;
        silentEstimate = *store.getResidentBytes();
    }

    // Waits (with a generous deadline, not a timing assertion) until the loader has
    // finished `count` loads, and returns the last result.
    lyr::ProcessorStatus waitForResult (lyr::AsyncSampleBankLoader& loader, uint64_t count = 1)
    {
        // Finished-load counts add up over a loader's lifetime, so a second load on the same
        // loader waits for count 2.
        const auto deadline = std::chrono::steady_clock::now() + 10s;

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (loader.getFinishedLoadCount() >= count)
                return std::move (*loader.getLastResult());

            std::this_thread::sleep_for (1ms);
        }

        ADD_FAILURE() << "no load result within the deadline";
        return {};
    }

    juce::String currentBankId()
    {
        // Each acquire is paired with a release so the test does not keep a bank alive and skew
        // later resident-byte checks.
        auto* bank = store.acquireCurrentBank();
        const auto id = bank != nullptr ? bank->bankId : juce::String();
        lyr::SampleBank::releaseRealtimeReference (bank);
        return id;
    }

    bool waitForResident (uint64_t expected)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;

        while (std::chrono::steady_clock::now() < deadline)
        {
            // Compares against an engaged optional, so a store that reports no figure never
            // matches.
            if (store.getResidentBytes() == std::optional<uint64_t> (expected))
                return true;

            std::this_thread::sleep_for (5ms);
        }

        return false;
    }

    lyr::RealtimeSampleBankStore store;
    uint64_t silentEstimate = 0;
};

TEST_F (AsyncSampleBankLoaderConcurrencyTest, threadCarriesItsName)
{
    auto decoder = std::make_shared<ScriptedDecoder>();
    lyr::AsyncSampleBankLoader loader (decoder, store);
    // The loader's worker thread starts in the constructor and has no result before any request.
    EXPECT_EQ (loader.getThreadName(), "LYR encrypted sample loader");
    EXPECT_TRUE (loader.isThreadRunning());
    EXPECT_FALSE (loader.getLastResult().has_value());
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, containerFileIsDecodedAndPublishedAsTheCurrentBank)
{
    ASSERT_TRUE (lyr::test::WmcFixtures::get().isReady());
    auto decoder = std::make_shared<lyr::WmcEwmcSampleDecoder> (lyr::decoderKey, lyr::WmcReadLimits {});
    lyr::AsyncSampleBankLoader loader (decoder, store);

    auto request = requestFor ("fixture.bank");
    // The fixture's container decodes to a bank of five samples; the expected message comes from
    // the real decoder.
    request.containerFile = lyr::test::WmcFixtures::get().file ("valid_enciphered.ewmc");
    loader.requestLoad (std::move (request));

    const auto result = waitForResult (loader);
    EXPECT_EQ (result.code, 0) << result.message;
    EXPECT_EQ (result.message, "WMC/EWMC bank decoded");
    EXPECT_EQ (currentBankId(), "fixture.bank");

    auto* bank = store.acquireCurrentBank();
    ASSERT_NE (bank, nullptr);
    EXPECT_TRUE (bank->preparedForRealtime);
    EXPECT_EQ (bank->samples.size(), 5u);
    lyr::SampleBank::releaseRealtimeReference (bank);

    // The silent bank was retired by the publication and collected with it.
    EXPECT_TRUE (waitForResident (estimateOf (*bank)));
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, requestsAreCheckedBeforeTheDecoderRuns)
{
    struct Case
    {
        juce::String bankId;
        // For example, with reserve 4096 and -1: budget = silentEstimate + 4096 - 1, so budget -
        // reserve is silentEstimate - 1, one byte less than the placeholder already holds.
        uint64_t budgetAboveResident; // budget - reserve - resident; negative values wrap on purpose
        uint64_t reserve;
        uint16_t apiMajor;
        int code;
        const char* message;
    };

    // The first four cases never reach the decoder, so getCalls stays empty and the placeholder
    // stays current.
    const auto exhaust = "Existing sample banks and the safety reserve exhaust the instance memory budget";
    const Case cases[] = {
        { "", 1000, 0, 1, 4, "Requested bankId is empty or exceeds 256 UTF-8 bytes" },
        { juce::String::repeatedString ("b", 257), 1000, 0, 1, 4, "Requested bankId is empty or exceeds 256 UTF-8 bytes" },
        { "bank", (uint64_t) -1, 0, 1, 5, exhaust },    // one byte short of what the banks hold
        { "bank", (uint64_t) -1, 4096, 1, 5, exhaust }, // the reserve takes the rest
        { "bank", 1000, 0, 2, 2, "Encrypted-sample decoder major API version is incompatible" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto decoder = std::make_shared<ScriptedDecoder>();
        decoder->apiMajor = c.apiMajor;
        decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId); });
        lyr::AsyncSampleBankLoader loader (decoder, store);

        // Budget = silentEstimate + reserve + budgetAboveResident; for the cases with 1000 this
        // leaves 1000 bytes free above the resident bank.
        loader.requestLoad (requestFor (c.bankId, silentEstimate + c.reserve + c.budgetAboveResident, c.reserve));
        const auto result = waitForResult (loader);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        EXPECT_TRUE (decoder->getCalls().empty());
        EXPECT_EQ (currentBankId(), "unassigned.silent");
    }

    // A reserve larger than the budget.
    auto decoder = std::make_shared<ScriptedDecoder>();
    lyr::AsyncSampleBankLoader loader (decoder, store);
    // Reserve 101 over budget 100 gives the same exhaustion message as a budget taken up by
    // resident banks.
    loader.requestLoad (requestFor ("bank", 100, 101));
    EXPECT_EQ (waitForResult (loader).message, exhaust);
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, decodedBanksAreCheckedBeforePublication)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<lyr::SampleBank> (const lyr::SampleBankDecodeRequest&)> make;
        int code;
        juce::String message;
    };

    // 20000 frames make `big` much larger than the silent estimate, so the budget cases below
    // separate clearly.
    const auto bigBank = makeBank ("bank", 20000);
    const auto big = estimateOf (*bigBank);

    const Case cases[] = {
        { "no bank", [] (auto&) { return std::unique_ptr<lyr::SampleBank>(); }, 4,
          "Decoder returned success without a sample bank" },
        { "id differs in case", [] (auto&) { return makeBank ("Bank"); }, 4,
          "Decoded bankId does not match the requested bankId" },
        { "invalid region", [] (auto& r) { auto b = makeBank (r.bankId); b->regions[0].keyLow = 100; b->regions[0].keyHigh = 99; return b; }, 4,
          "Decoded bank failed validation: invalid sample region" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto decoder = std::make_shared<ScriptedDecoder>();
        decoder->answer = succeedWith (c.make);
        lyr::AsyncSampleBankLoader loader (decoder, store);
        loader.requestLoad (requestFor ("bank"));
        const auto result = waitForResult (loader);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (currentBankId(), "unassigned.silent");
    }

    // The decoded bank alone exceeds budget - reserve.
    {
        auto decoder = std::make_shared<ScriptedDecoder>();
        decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId, 20000); });
        lyr::AsyncSampleBankLoader loader (decoder, store);
        // budget - reserve = (big - 1 + 512) - 512 = big - 1, one byte under the decoded bank's
        // own estimate, so the loader rejects it before the store sees it.
        loader.requestLoad (requestFor ("bank", big - 1 + 512, 512));
        const auto result = waitForResult (loader);
        EXPECT_EQ (result.code, 5);
        EXPECT_EQ (result.message, "Decoded bank exceeds the configured PCM memory budget");
    }

    // It fits on its own, but not next to the current (silent) bank: the store refuses.
    {
        auto decoder = std::make_shared<ScriptedDecoder>();
        decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId, 20000); });
        lyr::AsyncSampleBankLoader loader (decoder, store);
        // big alone fits under big + silentEstimate - 1, but the store, still holding the
        // placeholder, needs big + silentEstimate and refuses by one byte.
        loader.requestLoad (requestFor ("bank", big + silentEstimate - 1));
        const auto result = waitForResult (loader);
        EXPECT_EQ (result.code, 5);
        EXPECT_EQ (result.message, "Decoded bank publication failed: sample-bank instance resident memory budget exceeded");
        // The request reached the decoder with the placeholder's bytes as the resident figure, so
        // the loader filled it in from the store.
        EXPECT_EQ (decoder->getResidentSeen(), silentEstimate);
        EXPECT_EQ (currentBankId(), "unassigned.silent");
    }

    // Exactly at the budget: published.
    {
        auto decoder = std::make_shared<ScriptedDecoder>();
        decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId, 20000); });
        lyr::AsyncSampleBankLoader loader (decoder, store);
        // At exactly big + silentEstimate the sum equals the budget, so the limit is inclusive.
        loader.requestLoad (requestFor ("bank", big + silentEstimate));
        const auto result = waitForResult (loader);
        EXPECT_EQ (result.code, 0) << result.message;
        EXPECT_EQ (currentBankId(), "bank");
    }
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, decoderFailuresKeepTheirStatusAndExceptionsCarryAMessage)
{
    struct Case
    {
        const char* name;
        std::function<void (lyr::SampleBankDecodeResult&, const lyr::SampleBankDecodeRequest&)> answer;
        int code;
        const char* message;
    };

    // A non-zero decoder status and its message pass through unchanged; any exception becomes code
    // 8, with bad_alloc given its own message.
    const Case cases[] = {
        { "I/O", [] (auto& r, auto&) { r.status = 6; r.message = "WMC/EWMC file does not exist"; }, 6,
          "WMC/EWMC file does not exist" },
        { "throws", [] (auto&, auto&) { throw std::runtime_error ("boom"); }, 8,
          "Unexpected failure while loading the sample bank" },
        { "out of memory", [] (auto&, auto&) { throw std::bad_alloc(); }, 8,
          "Out of memory while loading the sample bank" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto decoder = std::make_shared<ScriptedDecoder>();
        decoder->answer = c.answer;
        lyr::AsyncSampleBankLoader loader (decoder, store);
        loader.requestLoad (requestFor ("failing"));
        const auto result = waitForResult (loader);
        EXPECT_EQ (result.code, c.code);
        EXPECT_EQ (result.message, c.message);
        EXPECT_NE (currentBankId(), "failing");

        // The thread survived and takes the next request.
        decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId); });
        // The case name is used as the next bank id, so each round publishes a different bank and
        // currentBankId tells them apart.
        loader.requestLoad (requestFor (c.name));
        EXPECT_EQ (waitForResult (loader, 2).code, 0);
        EXPECT_EQ (currentBankId(), c.name);
    }
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, aNewerRequestSupersedesARunningLoadWhoseBankIsDropped)
{
    auto decoder = std::make_shared<ScriptedDecoder>();
    decoder->holdUntilOpened = true;
    decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId); });
    lyr::AsyncSampleBankLoader loader (decoder, store);

    // With holdUntilOpened, "first" stays parked in the decoder while the next two requests queue.
    loader.requestLoad (requestFor ("first"));
    ASSERT_TRUE (decoder->waitForCalls (1));
    loader.requestLoad (requestFor ("second"));
    loader.requestLoad (requestFor ("third")); // replaces "second" in the slot before it starts

    // The first load finishes regardless (a decoder that ignores the flag), yet the
    // loader must not publish it.
    decoder->openGate();
    // Only two decodes run, so the second finished load is the one for "third"; the dropped
    // "first" also counts as finished.
    const auto result = waitForResult (loader, 2);
    EXPECT_EQ (result.code, 0) << result.message;
    EXPECT_EQ (currentBankId(), "third");
    EXPECT_EQ (decoder->getCalls(), (std::vector<juce::String> { "first", "third" }));

    // Neither the silent bank nor "first" is held any more.
    EXPECT_TRUE (waitForResident (estimateOf (*makeBank ("third"))));
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, cancellingARunningLoadDropsItsResult)
{
    // holdUntilCancelled keeps the decoder looping on the cancel flag, so the load can end only
    // through cancelAllRequests.
    auto decoder = std::make_shared<ScriptedDecoder>();
    decoder->holdUntilCancelled = true;
    decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId); });
    lyr::AsyncSampleBankLoader loader (decoder, store);

    loader.requestLoad (requestFor ("bank"));
    ASSERT_TRUE (decoder->waitForCalls (1));
    loader.cancelAllRequests();

    const auto result = waitForResult (loader);
    EXPECT_EQ (result.code, 1);
    EXPECT_EQ (result.message, "Sample-bank load was superseded or cancelled");
    EXPECT_TRUE (decoder->cancelWasSeen());
    EXPECT_EQ (currentBankId(), "unassigned.silent");
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, cancellingBeforeTheThreadTakesARequestDropsIt)
{
    auto decoder = std::make_shared<ScriptedDecoder>();
    decoder->holdUntilOpened = true;
    decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId); });
    lyr::AsyncSampleBankLoader loader (decoder, store);

    loader.requestLoad (requestFor ("first"));
    ASSERT_TRUE (decoder->waitForCalls (1));
    loader.requestLoad (requestFor ("pending"));
    // "first" is still held by the gate at this point, so the cancellation is in place before the
    // decoder is allowed to go on.
    loader.cancelAllRequests(); // drops "pending" and cancels "first"
    decoder->openGate();

    const auto result = waitForResult (loader);
    EXPECT_EQ (result.code, 1);
    // Gives the worker time to start "pending" if it still held it, before the call list is
    // checked.
    std::this_thread::sleep_for (50ms);
    EXPECT_EQ (decoder->getCalls(), std::vector<juce::String> { "first" });
    EXPECT_EQ (currentBankId(), "unassigned.silent");
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, banksReleasedByTheAudioThreadAreFreedByTheIdleWake)
{
    auto decoder = std::make_shared<ScriptedDecoder>();
    decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId); });
    lyr::AsyncSampleBankLoader loader (decoder, store);

    loader.requestLoad (requestFor ("old"));
    ASSERT_EQ (waitForResult (loader).code, 0);

    // The audio thread holds the old bank while the new one is published.
    auto* held = store.acquireCurrentBank();
    ASSERT_EQ (held->bankId, "old");
    // "old" and "new" have equal estimates, so two of them account for all resident bytes once the
    // placeholder has gone.
    const auto oldEstimate = estimateOf (*held);

    loader.requestLoad (requestFor ("new"));
    ASSERT_EQ (waitForResult (loader, 2).code, 0);
    EXPECT_EQ (currentBankId(), "new");
    // The retired "old" still counts because the audio-side reference keeps it alive.
    EXPECT_EQ (store.getResidentBytes(), std::optional<uint64_t> (2 * oldEstimate));

    // Its last release frees nothing on the audio thread; the loader's next idle
    // wake (every 500 ms, no request needed) does.
    lyr::SampleBank::releaseRealtimeReference (held);
    // Right after the last release the bytes are unchanged; freeing waits for the loader thread.
    EXPECT_EQ (store.getResidentBytes(), std::optional<uint64_t> (2 * oldEstimate));
    EXPECT_TRUE (waitForResident (oldEstimate));
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, destroyingTheLoaderDuringADecodeWaitsForItAndPublishesNothing)
{
    auto decoder = std::make_shared<ScriptedDecoder>();
    decoder->holdUntilCancelled = true;
    decoder->answer = succeedWith ([] (auto& r) { return makeBank (r.bankId); });

    {
        // Leaving this scope destroys the loader while the decoder loops on the cancel flag; the
        // destructor has to raise the flag and wait for the decode to end.
        lyr::AsyncSampleBankLoader loader (decoder, store);
        loader.requestLoad (requestFor ("bank"));
        ASSERT_TRUE (decoder->waitForCalls (1));
    }

    EXPECT_TRUE (decoder->cancelWasSeen());
    EXPECT_EQ (currentBankId(), "unassigned.silent");
    // Only the test's own pointer remains, so the loader and its thread released the decoder.
    EXPECT_EQ (decoder.use_count(), 1); // the loader let go of its share
}

TEST_F (AsyncSampleBankLoaderConcurrencyTest, realDecoderStopsAtItsNextCancelPointWhenSuperseded)
{
    ASSERT_TRUE (lyr::test::WmcFixtures::get().isReady());
    // The real decoder checks the cancel flag at its own points inside the decode, unlike the
    // scripted one.
    auto decoder = std::make_shared<lyr::WmcEwmcSampleDecoder> (lyr::decoderKey, lyr::WmcReadLimits {});

    // Many rounds of request-then-supersede at whatever point the first load has
    // reached: every round ends with the second bank current and nothing else held.
    lyr::AsyncSampleBankLoader loader (decoder, store);

    for (int round = 0; round < 20; ++round)
    {
        auto first = requestFor ("fixture.bank");
        // The large container makes the first decode long enough for the second request to land
        // partway through.
        first.containerFile = lyr::test::WmcFixtures::get().file ("valid_catalog_1mib.ewmc");
        // Overrides the id set by requestFor so it matches the bank this container holds.
        first.bankId = "fixture.big";
        auto second = requestFor ("fixture.tiny");
        second.containerFile = lyr::test::WmcFixtures::get().file ("budget_one_sample.ewmc");

        loader.requestLoad (std::move (first));
        // The delay grows by 150 microseconds each round, from 0 to 2850, so the supersede lands
        // at a different stage of the first decode each time.
        std::this_thread::sleep_for (std::chrono::microseconds (round * 150));
        loader.requestLoad (std::move (second));

        const auto deadline = std::chrono::steady_clock::now() + 10s;

        // Waits until the loader is idle and the small bank is current, so a late publication of
        // the large bank would show up at the assertion.
        while ((loader.isLoading() || currentBankId() != "fixture.tiny") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (1ms);

        ASSERT_EQ (currentBankId(), "fixture.tiny") << "round " << round;
    }
}
} // namespace
