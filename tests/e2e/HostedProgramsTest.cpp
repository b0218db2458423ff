// The factory programs as a host lists, requests and hears about them.
//
// JUCE's VST3 hosting answers getCurrentProgram from its own "Program" parameter, which
// follows a host's request at once; whether the plug-in has carried the request out is
// read from what the plug-in itself reports: its state and its parameters.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedSession.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
using namespace lyr::e2e;

struct HostedPrograms : ::testing::Test
{
    void SetUp() override
    {
        instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (waitForSettledProgram (*instance, 0)) << "the first factory program never became active";
    }

    void TearDown() override { instance.reset(); }

    float normalised (const char* id, float plain) const
    {
        return toneParameterRange (toneParameterIndex (id)).convertTo0to1 (plain);
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

juce::AudioProcessorParameter* findProgramParameter (juce::AudioPluginInstance& instance)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64) == "Program")
            return p;

    return nullptr;
}
} // namespace

TEST_F (HostedPrograms, listsTheElevenFactoryProgramsInOrder)
{
    ASSERT_EQ (instance->getNumPrograms(), factoryProgramCount);

    for (int i = 0; i < factoryProgramCount; ++i)
        EXPECT_EQ (instance->getProgramName (i), factoryPrograms[i].name) << "program " << i;

    EXPECT_EQ (instance->getCurrentProgram(), 0);

    // Hosts that show programs as an automatable parameter see the same list.
    auto* program = findProgramParameter (*instance);
    ASSERT_NE (program, nullptr);
    EXPECT_EQ (program->getNumSteps(), factoryProgramCount);

    for (int i = 0; i < factoryProgramCount; ++i)
        EXPECT_EQ (program->getText ((float) i / (float) (factoryProgramCount - 1), 128), factoryPrograms[i].name);
}

TEST_F (HostedPrograms, aRequestReachesTheProcessorAndIsCarriedOut)
{
    for (int target : { 7, 2, 10, 0 })
    {
        SCOPED_TRACE (factoryPrograms[target].name);
        instance->setCurrentProgram (target);
        ASSERT_TRUE (waitForSettledProgram (*instance, target));

        const auto state = pluginState (*instance);
        EXPECT_EQ ((int) state["hostProgram"], target);
        EXPECT_EQ (state["currentProgramId"].toString(), state["activePresetId"].toString());
        EXPECT_NEAR (plainValue (*instance, "masterGainDb"), factoryPrograms[target].masterGainDb, 1e-3);
        EXPECT_EQ (std::lround (plainValue (*instance, "polyphony")), factoryPrograms[target].polyphony);
    }
}

TEST_F (HostedPrograms, eachRequestIsCarriedOutInsideTheHostsCall)
{
    // Two requests in a row, without the host's loop running in between: with no
    // editor open each is carried out by the call that made it, silently, so the
    // plug-in holds both programs' values in turn and ends on the newer one, with
    // nothing left to arrive later.
    AnnouncementRecorder recorder (*instance);

    instance->setCurrentProgram (9);
    EXPECT_EQ (activeProgramOf (*instance), 9);
    EXPECT_NEAR (plainValue (*instance, "masterGainDb"), factoryPrograms[9].masterGainDb, 1e-3);

    instance->setCurrentProgram (4);
    EXPECT_EQ (activeProgramOf (*instance), 4);
    EXPECT_EQ (instance->getCurrentProgram(), 4);
    EXPECT_NEAR (plainValue (*instance, "masterGainDb"), factoryPrograms[4].masterGainDb, 1e-3);

    const auto gainsBefore = recorder.changesOf (toneParameterIndex ("masterGainDb")).size();
    pump (100);
    EXPECT_EQ (recorder.changesOf (toneParameterIndex ("masterGainDb")).size(), gainsBefore)
        << "a selection reached the host after the call that asked for it";
    EXPECT_EQ (activeProgramOf (*instance), 4);
    EXPECT_NEAR (plainValue (*instance, "masterGainDb"), factoryPrograms[4].masterGainDb, 1e-3);
}

TEST_F (HostedPrograms, aProgramTheHostChoseIsNeverAnsweredWithACallBack)
{
    // The host changed the program itself: neither the program nor its parameter
    // values are announced back to it, inside its call or after it, while no editor is
    // open. The values reach the host through what it reads.
    AnnouncementRecorder recorder (*instance);

    for (int program : { 5, 9, 2 })
    {
        SCOPED_TRACE (factoryPrograms[program].name);
        instance->setCurrentProgram (program);
        EXPECT_EQ (activeProgramOf (*instance), program);
        pump (30);

        EXPECT_NEAR (plainValue (*instance, "masterGainDb"), factoryPrograms[program].masterGainDb, 1e-3);
        EXPECT_NEAR (plainValue (*instance, "releaseMs"), factoryPrograms[program].releaseMs,
                     factoryPrograms[program].releaseMs * 1e-4);
    }

    playNotes (*instance, { 60 }, 100, 0.05, 0.1);
    pump (30);
    EXPECT_TRUE (recorder.changesOf (toneParameterIndex ("masterGainDb")).empty());
    EXPECT_TRUE (recorder.changesOf (toneParameterIndex ("releaseMs")).empty());
    EXPECT_EQ (recorder.countGestureBegins(), 0);
    EXPECT_EQ (recorder.countProgramChanges(), 0);

    // A reload puts exactly the plug-in's values into the host's own list.
    reloadIntoHost (*instance);
    EXPECT_EQ (hostToneValues (*instance), toneValues (*instance));
}

// The host restored the state itself and is told nothing back from inside its call (a
// locking host freezes there): it reads the restored program, as every value, itself.
TEST_F (HostedPrograms, aRestoredProgramIsInPlaceForTheHostToRead)
{
    instance->setCurrentProgram (8);
    ASSERT_TRUE (waitForSettledProgram (*instance, 8));

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    auto fresh = createInstance();
    ASSERT_NE (fresh, nullptr);
    ASSERT_TRUE (waitForSettledProgram (*fresh, 0));
    AnnouncementRecorder recorder (*fresh);

    fresh->setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_EQ (recorder.countProgramChanges(), 0);
    auto* program = findProgramParameter (*fresh);
    ASSERT_NE (program, nullptr);
    EXPECT_EQ (std::lround (program->getValue() * (float) (factoryProgramCount - 1)), 8);
    EXPECT_EQ (fresh->getCurrentProgram(), 8);
    EXPECT_TRUE (waitForActiveProgram (*fresh, 8));
    EXPECT_EQ (fresh->getCurrentProgram(), 8);
}

TEST_F (HostedPrograms, rapidRequestsNeverPushTheHostBackToAnOlderProgram)
{
    // A user stepping through programs faster than they activate. Whatever the plug-in
    // tells the host about its Program parameter must be the program the host asked for
    // last: anything else is written into the host's automation and display, and JUCE's
    // host sends it back to the plug-in as a new request.
    auto* program = findProgramParameter (*instance);
    ASSERT_NE (program, nullptr);

    struct ProgramWatcher : juce::AudioProcessorListener
    {
        int programIndex = -1;
        std::atomic<int> requested { 0 }, reversals { 0 };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            // The host's own changes arrive on its message thread; the plug-in's on its own.
            if (index == programIndex && ! juce::MessageManager::getInstance()->isThisTheMessageThread()
                && std::lround (value * (float) (factoryProgramCount - 1)) != requested.load())
                ++reversals;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } watcher;

    watcher.programIndex = program->getParameterIndex();
    instance->addListener (&watcher);

    juce::Random random (1313);
    int last = 0;

    for (int i = 0; i < 60; ++i)
    {
        int next = last;

        while (next == last)
            next = random.nextInt (factoryProgramCount);

        watcher.requested = next;
        instance->setCurrentProgram (next);
        last = next;
        pump (random.nextInt (40));
    }

    EXPECT_TRUE (waitForSettledProgram (*instance, last));
    instance->removeListener (&watcher);

    EXPECT_EQ (watcher.reversals.load(), 0);
    EXPECT_EQ (activeProgramOf (*instance), last);
    EXPECT_EQ (instance->getCurrentProgram(), last);
}
