/*
 * Checks the processor's outer shell through its public interface: which bus layouts it accepts,
 * its name, MIDI flags, buses and parameter tree type, how prepareToPlay and releaseResources set
 * and clear its prepared state, and that processBlock overwrites what the host left in the buffer.
 * Each test builds its own processor, so no state passes between tests.
 */
#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout with one output bus and, unless the input set is disabled, one input bus. A
// default-constructed set has no channels, so it counts as disabled just as
// AudioChannelSet::disabled() does, and the first two checks below both mean no input bus.
Layout makeLayout (juce::AudioChannelSet input, juce::AudioChannelSet output)
{
    Layout layout;

    if (! input.isDisabled())
        layout.inputBuses.add (input);

    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (ProcessorShell, acceptsOnlyStereoOutputWithoutInput)
{
    VeloranOpalKeysAudioProcessor processor;
    const juce::AudioChannelSet none;

    EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (none, juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (none, juce::AudioChannelSet::mono())));
    // A disabled output still adds an output bus, only one without channels, and it is refused
    // just as the layout with no output bus at the end is.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (none, juce::AudioChannelSet::disabled())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (none, juce::AudioChannelSet::create5point1())));
    // Any input bus, mono or stereo, makes an otherwise valid stereo output unacceptable.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));

    Layout noOutput;
    EXPECT_FALSE (processor.checkBusesLayoutSupported (noOutput));
}

TEST (ProcessorShell, identityAndBuses)
{
    VeloranOpalKeysAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Veloran Opal Keys");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBusCount (true), 0);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getParameterTree().state.getType().toString(), "PARAMETERS");
    EXPECT_GE (processor.getTailLengthSeconds(), 10.0);
}

TEST (ProcessorShell, prepareStoresRateAndAtLeastOneSampleBlock)
{
    VeloranOpalKeysAudioProcessor processor;
    EXPECT_FALSE (processor.isPrepared());

    // A block size of zero is stored as one, as the expected value below shows.
    processor.prepareToPlay (48000.0, 0);
    EXPECT_TRUE (processor.isPrepared());
    EXPECT_EQ (processor.getPreparedSampleRate(), 48000.0);
    EXPECT_EQ (processor.getPreparedBlockSize(), 1);

    // Preparing a second time replaces the stored block size instead of keeping the first one.
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.getPreparedBlockSize(), 256);

    processor.releaseResources();
    EXPECT_FALSE (processor.isPrepared());
}

TEST (ProcessorShell, clearsWhateverTheHostLeftInTheBuffer)
{
    VeloranOpalKeysAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);

    juce::AudioBuffer<float> buffer (2, 64);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.5f);

    // Before the note starts nothing of the host's 0.5 may be left.
    juce::MidiBuffer midi;
    // The note starts at sample 32, so only samples 0 to 31 are checked, since no sound may have
    // begun there.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 32);
    processor.processBlock (buffer, midi);

    // getMagnitude is the peak over every channel of that range, so 1e-9 leaves no trace of the
    // 0.5.
    EXPECT_LT (buffer.getMagnitude (0, 32), 1e-9f);
}
