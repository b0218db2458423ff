// Which thread calls into the host. VST3 allows performEdit, beginEdit, endEdit and
// restartComponent only on the host's UI thread, while the host holds the instance.
// JUCE's host reports each of them to its listeners on the thread that made it; a
// restart made elsewhere is queued and arrives later on the host's thread, outside
// any call the host made.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using namespace lyr::e2e;

// Counts what the plug-in tells the host, by where it comes from. The test marks each
// of its own calls into the instance; anything that arrives on another thread, or on
// the host's thread between calls, did not come from inside a host call.
class HostCallRecorder : public juce::AudioProcessorListener
{
public:
    struct Call
    {
        explicit Call (HostCallRecorder& r) : recorder (r) { ++recorder.depth; }
        ~Call() { --recorder.depth; }
        HostCallRecorder& recorder;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { note(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { note(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { note(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { note(); }

    std::atomic<int> insideCalls { 0 }, fromOtherThreads { 0 }, betweenCalls { 0 };

private:
    void note()
    {
        if (std::this_thread::get_id() != hostThread)
            ++fromOtherThreads;
        else if (depth.load() == 0)
            ++betweenCalls;
        else
            ++insideCalls;
    }

    const std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<int> depth { 0 };
};

// Creation and destruction are host calls too; the recorder listens in between.
std::unique_ptr<juce::AudioPluginInstance> createRecorded (HostCallRecorder& recorder)
{
    const HostCallRecorder::Call call (recorder);
    auto instance = createInstance();

    if (instance != nullptr)
        instance->addListener (&recorder);

    return instance;
}

void destroyRecorded (HostCallRecorder& recorder, std::unique_ptr<juce::AudioPluginInstance>& instance)
{
    const HostCallRecorder::Call call (recorder);
    instance->removeListener (&recorder);
    instance.reset();
}

void expectOnlyInsideHostCalls (const HostCallRecorder& recorder)
{
    // Inside the calls the recorder hears the host's own edits; what the plug-in must never
    // do is reach the host from another thread or after the call (the strict host checks
    // that it says nothing inside the calls either).
    EXPECT_GT (recorder.insideCalls.load(), 0) << "the recorder heard nothing at all";
    EXPECT_EQ (recorder.fromOtherThreads.load(), 0) << "the plug-in called the host from a thread of its own";
    EXPECT_EQ (recorder.betweenCalls.load(), 0) << "a call into the host was queued and arrived after the host's call";
}
} // namespace

TEST (HostedThreads, programsEditsStateAndPlayingNeverCallTheHostFromElsewhere)
{
    HostCallRecorder recorder;
    auto instance = createRecorded (recorder);
    ASSERT_NE (instance, nullptr);
    pump (50);

    for (int program : { 3, 3, 8, 1, 10 })
    {
        {
            const HostCallRecorder::Call call (recorder);
            instance->setCurrentProgram (program);
        }

        pump (10);
    }

    juce::MemoryBlock saved;

    {
        const HostCallRecorder::Call call (recorder);
        setPlainValue (*instance, "masterGainDb", -9.0f);
        setPlainValue (*instance, "standardPitchInputMode", 1.0f);
        setPlainValue (*instance, "standardPitchA4Hz", 452.0f); // the other two inputs follow
        instance->getStateInformation (saved);
    }

    pump (50);

    {
        const HostCallRecorder::Call call (recorder);
        playNotes (*instance, { 60, 64 }, 100, 0.1, 0.2);
        instance->setCurrentProgram (2);
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
    }

    pump (100);

    destroyRecorded (recorder, instance);
    pump (50);
    expectOnlyInsideHostCalls (recorder);
}

TEST (HostedThreads, freshInstancesCallNothingWhileTheHostSetsThemUpOrAfterRelease)
{
    // Start-up used to run on the plug-in's own thread while the host was still building
    // its parameter list; teardown used to leave a restart queued for a gone instance.
    for (int i = 0; i < 10; ++i)
    {
        HostCallRecorder recorder;
        auto instance = createRecorded (recorder);
        ASSERT_NE (instance, nullptr);

        {
            const HostCallRecorder::Call call (recorder);
            instance->setCurrentProgram (i % factoryProgramCount);
        }

        pump (i * 3);
        destroyRecorded (recorder, instance);

        pump (20);
        EXPECT_EQ (recorder.fromOtherThreads.load(), 0) << "instance " << i;
        EXPECT_EQ (recorder.betweenCalls.load(), 0) << "instance " << i;
    }
}

TEST (HostedThreads, aStandardPitchInputChangedByTheHostBringsTheOthersAlongAtOnce)
{
    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);

    setPlainValue (*instance, "standardPitchInputMode", 1.0f);
    setPlainValue (*instance, "standardPitchA4Hz", 880.0f);

    // No pumping: the followers were written inside the host's call, where JUCE's
    // client only queues them for the host.
    EXPECT_NEAR (plainValue (*instance, "standardPitchCents"), 1200.0f, 0.5f);
    EXPECT_NEAR (plainValue (*instance, "standardPitchCrystalKHz"), 64000.0f, 1.0f);

    // And the plug-in saved the same values the host shows.
    const auto state = pluginState (*instance);
    const auto parameters = state.getChildWithName ("PARAMETERS");
    EXPECT_NEAR ((double) parameters.getChildWithProperty ("id", "standardPitchCents")["value"], 1200.0, 0.5);
}
