// JUCE's timer thread goes while no timer runs and comes back with the next one; an
// instance made and left alone leaves no timer running.

#include "processor/IdleTimerThread.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "support/ThreadSamples.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct CountingTimer final : public juce::Timer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

bool pumpUntil (const std::function<bool()>& done, int limitMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

int countTimerThreads()
{
    int count = 0;

    for (const auto& entry : lyr::test::sampleThreads())
        count += entry.second.name == "JUCE Timer" ? 1 : 0;

    return count;
}

// JUCE's threads are detached: stopping one waits for its function to return, and the
// kernel lists the thread until it has finished exiting, a moment later.
bool timerThreadsEnd()
{
    return pumpUntil ([] { return countTimerThreads() == 0; });
}

// Clears whatever an earlier test of this process left.
void releaseEverything()
{
    lyr::releaseTimerThreadIfIdle();
    ASSERT_FALSE (lyr::isTimerThreadAlive()) << "a timer of an earlier test still runs";
}

class IdleTimerThreadPeriods : public ::testing::TestWithParam<int>
{
};
} // namespace

// Any timer, whatever its period (the longest there is included, which JUCE queues
// beside the probe that counts the others), keeps the thread; once stopped, the thread
// goes, and the next timer brings it back and is called.
TEST_P (IdleTimerThreadPeriods, aRunningTimerKeepsTheThreadAndTheNextOneBringsItBack)
{
    releaseEverything();

    CountingTimer running;
    running.startTimer (GetParam());
    ASSERT_TRUE (lyr::isTimerThreadAlive());
    EXPECT_FALSE (lyr::releaseTimerThreadIfIdle());
    EXPECT_TRUE (lyr::isTimerThreadAlive());
    EXPECT_TRUE (running.isTimerRunning());

    running.stopTimer();
    EXPECT_TRUE (lyr::releaseTimerThreadIfIdle());
    EXPECT_FALSE (lyr::isTimerThreadAlive());
    EXPECT_TRUE (timerThreadsEnd());

    CountingTimer next;
    next.startTimer (5);
    EXPECT_TRUE (pumpUntil ([&] { return next.calls >= 3; })) << "no timer was called after the thread went";
    EXPECT_EQ (countTimerThreads(), 1);

    // A timer started and stopped while the thread was gone left nothing behind.
    running.startTimer (GetParam());
    running.stopTimer();
    next.stopTimer();
    EXPECT_TRUE (lyr::releaseTimerThreadIfIdle());
    EXPECT_TRUE (timerThreadsEnd());
}

INSTANTIATE_TEST_SUITE_P (Periods, IdleTimerThreadPeriods,
                          ::testing::Values (1, 100, 1000, std::numeric_limits<int>::max()));

TEST (IdleTimerThread, aTimerStoppedWhileTheThreadIsGoneDoesNotReachTheNextThread)
{
    releaseEverything();

    // Two timers: the first is stopped and the thread let go, the second started
    // again later; JUCE's queue of the new thread holds the second alone.
    CountingTimer first, second;
    first.startTimer (3);
    second.startTimer (7);
    first.stopTimer();
    second.stopTimer();
    ASSERT_TRUE (lyr::releaseTimerThreadIfIdle());

    second.startTimer (4);
    first.startTimer (6);
    second.stopTimer();
    EXPECT_TRUE (pumpUntil ([&] { return first.calls >= 3; }));
    EXPECT_EQ (second.calls, 0);
    EXPECT_FALSE (lyr::releaseTimerThreadIfIdle());
    first.stopTimer();
    EXPECT_TRUE (lyr::releaseTimerThreadIfIdle());
}

TEST (IdleTimerThread, anInstanceLeftAloneLeavesNoTimerThread)
{
    releaseEverything();

    VeloranOpalKeysAudioProcessor processor;
    EXPECT_TRUE (pumpUntil ([] { return ! lyr::isTimerThreadAlive(); }))
        << "a timer of the instance keeps JUCE's timer thread";
    EXPECT_TRUE (timerThreadsEnd());

    // Its state still carries the parameters' values of the moment.
    auto* attack = processor.getParameterTree().getParameter ("attackMs");
    ASSERT_NE (attack, nullptr);
    attack->setValueNotifyingHost (0.25f);
    const auto saved = processor.getParameterTree().copyState();
    const auto node = saved.getChildWithProperty ("id", "attackMs");
    ASSERT_TRUE (node.isValid());
    EXPECT_NEAR (attack->convertTo0to1 ((float) node.getProperty ("value")), attack->getValue(), 1.0e-6f);
}
