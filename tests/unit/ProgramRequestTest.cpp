#include "presets/ProgramRequest.h"
#include "presets/ParameterTransaction.h"

#include <gtest/gtest.h>

#include <thread>

using lyr::ProgramRequestSlot;

TEST (ProgramRequest, aNewerRequestReplacesAnOlderOneAndNeverTheReverse)
{
    ProgramRequestSlot slot;
    const auto first = slot.nextGeneration();
    const auto second = slot.nextGeneration();
    EXPECT_EQ (first, 1u);
    EXPECT_EQ (second, 2u);

    slot.post (second, 7);
    slot.post (first, 3); // older: ignored
    const auto word = slot.take();
    EXPECT_EQ (ProgramRequestSlot::generationOf (word), second);
    EXPECT_EQ (ProgramRequestSlot::indexOf (word), 7);
    EXPECT_FALSE (slot.hasPending());

    // The generation handed out equals the counter, so the request is current when served.
    slot.post (slot.nextGeneration(), 4);
    EXPECT_EQ (ProgramRequestSlot::generationOf (slot.take()), slot.currentGeneration());
}

TEST (ProgramRequest, generationsCompareAcrossTheThirtyTwoBitWrap)
{
    EXPECT_TRUE (ProgramRequestSlot::isNewer (0u, 0xffffffffu));
    EXPECT_TRUE (ProgramRequestSlot::isNewer (5u, 0xfffffff0u));
    EXPECT_FALSE (ProgramRequestSlot::isNewer (0xfffffff0u, 5u));
    EXPECT_FALSE (ProgramRequestSlot::isNewer (9u, 9u));

    ProgramRequestSlot slot;
    slot.generation = 0xfffffffeu;
    const auto before = slot.nextGeneration(); // 0xffffffff
    const auto after = slot.nextGeneration();  // wraps to 0
    EXPECT_EQ (after, 0u);
    slot.post (before, 1);
    slot.post (after, 2);
    EXPECT_EQ (ProgramRequestSlot::indexOf (slot.take()), 2);

    // After the wrap the next generation is 1 again: a request for index 0 is still a
    // non-zero word.
    slot.post (slot.nextGeneration(), 0);
    EXPECT_TRUE (slot.hasPending());
}

TEST (ProgramRequest, supersedingVoidsEveryEarlierRequest)
{
    ProgramRequestSlot slot;
    slot.post (slot.nextGeneration(), 5);
    const auto g = slot.supersede();
    EXPECT_FALSE (slot.hasPending());
    EXPECT_EQ (g, slot.currentGeneration());

    // A request posted after the supersession survives the next one only if newer.
    slot.post (slot.nextGeneration(), 6);
    EXPECT_TRUE (slot.hasPending());
}

TEST (ProgramRequestConcurrency, postersOnManyThreadsLeaveTheNewestRequest)
{
    ProgramRequestSlot slot;
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&slot, t] {
            for (int i = 0; i < 20000; ++i)
                slot.post (slot.nextGeneration(), t);
        });

    for (auto& thread : threads)
        thread.join();

    // Whatever interleaving happened, no pending request is older than one posted later
    // by the same slot: the survivor carries the highest generation that was posted.
    EXPECT_EQ (ProgramRequestSlot::generationOf (slot.take()), slot.currentGeneration());
}

TEST (ParameterTransaction, oneWriterAtATimeAndTheVersionIsOddWhileItWrites)
{
    lyr::SharedToneBlock block;
    std::atomic<bool> busy { false };

    {
        lyr::ParameterBlockWriteGuard first (block, busy);
        ASSERT_TRUE (first.begin());
        EXPECT_EQ (block.version() % 2, 1u);

        lyr::ParameterBlockWriteGuard second (block, busy);
        EXPECT_FALSE (second.begin());
        EXPECT_EQ (block.version(), 1u);
    } // released by the destructor

    EXPECT_EQ (block.version(), 2u);
    EXPECT_FALSE (busy.load());

    lyr::ParameterBlockWriteGuard again (block, busy);
    ASSERT_TRUE (again.begin());
    again.release();
    again.release(); // once only
    EXPECT_EQ (block.version(), 4u);
}
