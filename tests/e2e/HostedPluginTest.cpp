// The built bundle as a host sees it: loaded through JUCE's VST3 hosting.

#include "e2e/HostedSession.h"
#include "host/FactoryInfo.h"
#include "host/HeadlessHost.h"
#include "host/Render.h"
#include "support/ChildRun.h"
#include "support/ExpectedParameters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using lyr::test::expectedParameterCount;
using lyr::test::expectedParameters;

// Every test here loads or reads the same built bundle, whose path is fixed at build time by
// LYR_TEST_BUNDLE.
juce::File bundle()
{
    return juce::File (LYR_TEST_BUNDLE);
}

// Each test gets a freshly loaded instance at 48 kHz with 512-sample blocks, so no test sees state
// left by another.
struct HostedPlugin : ::testing::Test
{
    void SetUp() override
    {
        const auto error = lyr::host::loadPlugin (bundle(), 48000.0, 512, plugin);
        ASSERT_TRUE (error.isEmpty()) << error;
        // Running the message loop for 100 ms lets messages posted during loading be handled
        // before the test body uses the instance.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    void TearDown() override { plugin.instance.reset(); }

    juce::AudioPluginInstance& instance() { return *plugin.instance; }

    lyr::host::LoadedPlugin plugin;
};

// The ID a hosted parameter is expected to report for a text ID: the JUCE hash of the string with
// the top bit masked off, so the value always fits in 31 bits.
juce::uint32 vst3ParamId (const char* id)
{
    return (juce::uint32) juce::String (id).hashCode() & 0x7fffffffu;
}
} // namespace

// Reads the module's factory metadata without creating an instance; it must list exactly two
// classes, the processor first and the controller second, each with the same identity.
TEST (HostedFactory, identityAsTheModuleReportsIt)
{
    lyr::host::FactoryInfo info;
    const auto error = lyr::host::readFactoryInfo (bundle(), info);
    ASSERT_TRUE (error.isEmpty()) << error;

    EXPECT_EQ (info.vendor, "ZEPHRA Tonecraft");
    EXPECT_EQ (info.url, "");
    EXPECT_EQ (info.email, "");
    ASSERT_EQ (info.classes.size(), 2);
    EXPECT_EQ (info.classes[0].category, "Audio Module Class");
    EXPECT_EQ (info.classes[1].category, "Component Controller Class");

    for (const auto& c : info.classes)
    {
        EXPECT_EQ (c.name, "Veloran Opal Keys");
        EXPECT_EQ (c.vendor, "ZEPHRA Tonecraft");
        EXPECT_EQ (c.version, "1.0.4");
        EXPECT_EQ (c.subCategories, "Instrument|Synth");
        EXPECT_EQ (c.sdkVersion, "VST 3.8.0");
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF); // unlimited instances
    }
}

// Compares the description the host builds at load time with what the instance reports: no input
// bus, one stereo output bus, MIDI in but not out, and a tail of at least ten seconds.
TEST_F (HostedPlugin, describesItselfAsAStereoInstrumentWithMidiInput)
{
    const auto& d = plugin.description;
    EXPECT_EQ (d.name, "Veloran Opal Keys");
    EXPECT_EQ (d.manufacturerName, "ZEPHRA Tonecraft");
    EXPECT_EQ (d.version, "1.0.4");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    EXPECT_EQ (instance().getName(), "Veloran Opal Keys");
    EXPECT_TRUE (instance().acceptsMidi());
    EXPECT_FALSE (instance().producesMidi());
    EXPECT_EQ (instance().getBusCount (true), 0);
    ASSERT_EQ (instance().getBusCount (false), 1);
    EXPECT_EQ (instance().getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance().getBus (false, 0)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    EXPECT_GE (instance().getTailLengthSeconds(), 10.0);
}

// Mono and 5.1 are refused; the stereo layout reported afterwards shows the accepted request is
// the one in force.
TEST_F (HostedPlugin, refusesOtherLayoutsAndDoublePrecision)
{
    EXPECT_FALSE (instance().supportsDoublePrecisionProcessing());

    juce::AudioProcessor::BusesLayout mono;
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (instance().setBusesLayout (mono));

    juce::AudioProcessor::BusesLayout surround;
    surround.outputBuses.add (juce::AudioChannelSet::create5point1());
    EXPECT_FALSE (instance().setBusesLayout (surround));

    juce::AudioProcessor::BusesLayout stereo;
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (instance().setBusesLayout (stereo));
    EXPECT_EQ (instance().getBus (false, 0)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
}

// Only the first expectedParameterCount parameters must match the table, in order; more may
// follow, so the count is checked with ASSERT_GE rather than equality.
TEST_F (HostedPlugin, publishesTheSixtySixToneParametersFirstAndInOrder)
{
    const auto& params = instance().getParameters();
    ASSERT_GE (params.size(), expectedParameterCount);

    for (int i = 0; i < expectedParameterCount; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        // A null result means the entry is not a hosted parameter; the assertion ends the test
        // there instead of dereferencing it.
        auto* p = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ ((juce::uint32) p->getParameterID().getLargeIntValue(), vst3ParamId (e.id));
        EXPECT_EQ (p->getName (256), juce::String::fromUTF8 (e.name));
        EXPECT_EQ (p->getLabel(), juce::String::fromUTF8 (e.label));
        EXPECT_TRUE (p->isAutomatable());

        // Defaults are compared normalised: the table's plain default is mapped to 0..1 through
        // the range of the tone parameter at index i.
        const auto range = lyr::e2e::toneParameterRange (i);
        EXPECT_NEAR (p->getDefaultValue(), range.convertTo0to1 ((float) e.defaultValue), 1e-6);

        const bool discrete = std::strcmp (e.kind, "bool") == 0 || std::strcmp (e.kind, "choice") == 0;

        if (discrete)
        {
            // Steps count every value from minimum to maximum inclusive: a bool from 0 to 1 has 2,
            // a choice from 0 to 3 has 4.
            EXPECT_EQ (p->getNumSteps(), (int) (e.maximum - e.minimum) + 1);
        }
        else
        {
            // The ends of the range as the plug-in prints them.
            EXPECT_NEAR (p->getText (0.0f, 64).getDoubleValue(), e.minimum, 0.011);
            EXPECT_NEAR (p->getText (1.0f, 64).getDoubleValue(), e.maximum, 0.011);
        }
    }
}

TEST_F (HostedPlugin, playsTheFirstFactoryProgramAfterStartUp)
{
    // No program call from the host: the plug-in activates its first program by itself.
    ASSERT_TRUE (lyr::e2e::waitForSettledProgram (instance(), 0));
    EXPECT_EQ (instance().getCurrentProgram(), 0);
    EXPECT_EQ (instance().getProgramName (0), "Classic Durid U");

    lyr::host::prepareStereo (instance(), 48000.0, 512);
    const auto result = lyr::host::render (instance(), lyr::host::builtInPhrase(), 48000.0, 512, 5.0);
    instance().releaseResources();

    // Each window is 48000 samples, one second at this rate, so the four checked windows cover the
    // first four of the five rendered seconds.
    const int n = result.audio.getNumSamples();
    const float peak = result.audio.getMagnitude (0, n);
    // The peak must show the phrase sounds (above 0.05) yet stays under 2.0, about 6 dB over full
    // scale.
    EXPECT_GT (peak, 0.05f);
    EXPECT_LT (peak, 2.0f);

    // Music throughout the phrase's four bars, not a click at its start.
    for (int bar = 0; bar < 4; ++bar)
        EXPECT_GT (lyr::e2e::rmsDb (result.audio, bar * 48000, 48000), -45.0) << "bar " << bar;
}

TEST (HostedStartUp, manyFreshInstancesEachInItsOwnProcess)
{
    // Start-up runs partly on the plug-in's own message thread while the host is still
    // setting the instance up; fresh processes catch what one long-lived one hides.
    for (int i = 0; i < 8; ++i)
    {
        // Each child gets a different settle argument: i * 7 % 40 gives 0, 7, 14, 21, 28, 35, 2
        // and 9 for the eight runs.
        lyr::test::ChildRun child ({ LYR_HOST_TOOL, "--plugin", bundle().getFullPathName(), "--info", "--settle",
                                     juce::String (i * 7 % 40) });
        ASSERT_TRUE (child.started());
        // Each child has 60 seconds to finish before the run counts as failed.
        const auto outcome = child.wait (60000);
        EXPECT_TRUE (outcome.succeeded()) << outcome.describe() << "\n"
                                          << outcome.output;
        EXPECT_TRUE (outcome.output.contains ("name:         Veloran Opal Keys")) << outcome.output;
    }
}

TEST (HostedStartUp, instancesCreatedAndDestroyedInOneProcess)
{
    for (int i = 0; i < 6; ++i)
    {
        lyr::host::LoadedPlugin plugin;
        // Rates step from 44100 to 49100 Hz and block sizes cycle through 64 << (i % 4): 64, 128,
        // 256, 512, 64, 128.
        const auto error = lyr::host::loadPlugin (bundle(), 44100.0 + i * 1000.0, 64 << (i % 4), plugin);
        ASSERT_TRUE (error.isEmpty()) << error;

        // Only even rounds render, so half the instances are destroyed without ever being
        // prepared.
        if (i % 2 == 0)
        {
            lyr::host::prepareStereo (*plugin.instance, 44100.0, 128);
            lyr::host::render (*plugin.instance, lyr::host::builtInPhrase(), 44100.0, 128, 0.2);
            plugin.instance->releaseResources();
        }

        // The loop runs for i * 5 ms, from 0 to 25, so each instance is destroyed at the end of
        // its round after a different amount of message handling.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (i * 5);
    }
}
