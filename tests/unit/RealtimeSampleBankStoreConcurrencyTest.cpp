#include "engine/RealtimeSampleBankStore.h"
#include "support/SampleBankBuilders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using lyr::RealtimeSampleBankStore;
using lyr::SampleBank;
using lyr::SampleBankReference;
using namespace lyr::test;

// Reads what a voice reads, so that a freed bank shows up under the sanitizers.
float touch (const SampleBank& bank)
{
    const int cell = bank.regionTable[(size_t) SampleBank::regionTableCell (60, 100)];

    if (cell < 0)
        return 0.0f;

    const auto& sample = bank.samples[(size_t) bank.regions[(size_t) cell].sampleIndex];
    return sample.channelData[0][(size_t) sample.getFrameCount() - 1];
}

// One thread acquires and releases as processBlock does (holding each block's bank
// until the next block, as the voice engine does), while another stages, switches,
// publishes and collects. Nothing may be freed while held, and at the end only the
// current bank is left.
TEST (RealtimeSampleBankStoreConcurrency, audioThreadAgainstPublisherAndCollector)
{
    RealtimeSampleBankStore store;
    juce::String result;
    ASSERT_TRUE (store.publishBank (result, SampleBank::createSilentPlaceholder()));

    std::atomic<bool> running { true };
    std::atomic<int64_t> blocks { 0 };
    float sink = 0.0f;

    std::thread audio ([&] {
        SampleBank* held = nullptr;

        while (running.load() || blocks.load() < 1000)
        {
            SampleBank* bank = store.acquireCurrentBank();

            if (bank != nullptr)
                sink += touch (*bank);

            SampleBank::releaseRealtimeReference (held);
            held = bank;
            blocks.fetch_add (1);
        }

        SampleBank::releaseRealtimeReference (held);
    });

    std::thread collector ([&] {
        while (running.load())
        {
            // The loader collects on each wake; a short pause keeps the mutex free for
            // the publisher most of the time, as in the plug-in.
            store.collectRetiredBanks();
            (void) store.getResidentBytes();
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    for (int i = 0; i < 2000; ++i)
    {
        const juce::String id = "bank." + juce::String (i);

        switch (i % 3)
        {
            case 0:
                ASSERT_TRUE (store.publishPreparedBank (result, makePreparedBank (id, 16), {}, nullptr, true)) << result;
                break;

            case 1:
            {
                SampleBankReference reference;
                ASSERT_TRUE (store.stageBank (result, makePreparedBank (id, 16), reference, {})) << result;
                reference.makeCurrent();
                break;
            }

            default:
            {
                SampleBankReference reference;
                ASSERT_TRUE (store.stageBank (result, makePreparedBank (id, 16), reference, {})) << result;
                reference.release();
                ASSERT_TRUE (store.publishPreparedBank (result, makePreparedBank (id + ".p", 16), {}, nullptr, false)) << result;
                break;
            }
        }
    }

    running = false;
    audio.join();
    collector.join();

    store.collectRetiredBanks();
    SampleBank* current = store.acquireCurrentBank();
    ASSERT_NE (current, nullptr);
    EXPECT_EQ (current->referenceCount.load(), 2);
    EXPECT_EQ (store.getResidentBytes(), SampleBank::estimateResidentBytes (*current));
    SampleBank::releaseRealtimeReference (current);
    EXPECT_TRUE (std::isfinite (sink));
}

// Several readers at once (audio thread and prepareToPlay) against publications.
TEST (RealtimeSampleBankStoreConcurrency, concurrentReadersNeverSeeAFreedBank)
{
    RealtimeSampleBankStore store;
    juce::String result;
    ASSERT_TRUE (store.publishBank (result, makeBank ("bank.start", 16)));

    std::atomic<bool> running { true };
    std::vector<std::thread> readers;

    for (int r = 0; r < 3; ++r)
        readers.emplace_back ([&] {
            float sink = 0.0f;

            while (running.load())
            {
                SampleBank* bank = store.acquireCurrentBank();
                sink += touch (*bank);
                SampleBank::releaseRealtimeReference (bank);
            }

            EXPECT_TRUE (std::isfinite (sink));
        });

    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE (store.publishPreparedBank (result, makePreparedBank ("bank." + juce::String (i), 16), {}, nullptr, true));

    running = false;

    for (auto& t : readers)
        t.join();

    store.collectRetiredBanks();
    EXPECT_EQ (store.getLoadedBankId(), "bank.999");
    EXPECT_EQ (store.getResidentBytes(), SampleBank::estimateResidentBytes (*makePreparedBank ("bank.999", 16)));
}
} // namespace
