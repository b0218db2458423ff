// An idle instance sleeps: with no editor open, the plug-in's message thread (JUCE's
// private one, which the plug-in runs on a loop that waits in poll()) wakes only for
// messages, a few a second, where JUCE's own loop looked a thousand times a second.
// The same after an editor was opened and closed: JUCE's client stops its thread while
// the host's run loop is attached and starts it anew when the view goes.
//
// What is counted: the times each thread went to sleep and woke again (voluntary
// context switches) over a second, summed over every thread of the process but the
// host's main thread (which sleeps meanwhile) and JUCE's timer threads (the host's and
// the plug-in's, named alike, each of which wakes ten times a second by JUCE's own
// design whatever happens). The bound is generous: what is left wakes a few times a
// second, a polling loop hundreds of times, however loaded the machine.
//
// Threads: the test's main thread is the host's message thread; it sleeps while the
// other threads are counted.

#include "e2e/HostedSession.h"
#include "host/HostedEditorWindow.h"
#include "support/ScopedConfigHome.h"
#include "support/ThreadSamples.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace
{
using namespace lyr::e2e;

constexpr int wakeUpLimitPerSecond = 100;

struct Sleepers
{
    std::uint64_t sleeps = 0;
    juce::String who;
};

// Wake-ups over a second of every thread but the main one and JUCE's timer threads.
Sleepers countWakeUpsOverASecond()
{
    const auto start = lyr::test::sampleThreads();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    const auto end = lyr::test::sampleThreads();

    Sleepers counted;
    const int mainThread = (int) ::getpid();

    for (const auto& [id, delta] : lyr::test::difference (start, end))
    {
        if (id == mainThread || delta.name == "JUCE Timer")
            continue;

        counted.sleeps += delta.sleeps;
        counted.who << delta.name << " (" << id << ") " << (int) delta.sleeps << "; ";
    }

    return counted;
}

// Settled: the first program switched in, and the plug-in's parameter timer (which
// backs off from ten calls a second to two) slowed down.
void settle (juce::AudioPluginInstance& instance)
{
    ASSERT_TRUE (waitForSettledProgram (instance, 0)) << "the first factory program never became active";
    pump (3000);
}
} // namespace

TEST (HostedIdle, withoutAnEditorThePluginsThreadsSleepUntilThereIsWork)
{
    lyr::test::ScopedConfigHome configHome;
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    lyr::host::prepareStereo (*instance, sampleRate, blockSize);
    settle (*instance);

    const auto counted = countWakeUpsOverASecond();
    EXPECT_LT (counted.sleeps, (std::uint64_t) wakeUpLimitPerSecond) << counted.who;

    // And it still answers: a program chosen by the host is switched in.
    instance->setCurrentProgram (3);
    EXPECT_TRUE (waitForActiveProgram (*instance, 3));
    instance->releaseResources();
}

TEST (HostedIdle, afterTheEditorClosedThePluginsThreadsSleepAgain)
{
    lyr::test::ScopedConfigHome configHome;
    lyr::host::XServerConnection server;

    if (! server.isOpen())
        GTEST_SKIP() << "The editor needs an X display (scripts/test.sh starts Xvfb): " << server.describe();

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    lyr::host::prepareStereo (*instance, sampleRate, blockSize);
    settle (*instance);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("editor opened and closed " + juce::String (round + 1) + " times");

        {
            lyr::host::HostedEditorWindow window (*instance, server);
            ASSERT_TRUE (window.isOpen()) << window.getError();
            pump (500);
        }

        // JUCE's client has started its message thread again; the plug-in's loop takes
        // it over at its first message.
        pump (1000);
        const auto counted = countWakeUpsOverASecond();
        EXPECT_LT (counted.sleeps, (std::uint64_t) wakeUpLimitPerSecond) << counted.who;
    }

    instance->setCurrentProgram (5);
    EXPECT_TRUE (waitForActiveProgram (*instance, 5));
    instance->releaseResources();
}
