// Choosing a factory program through the host: the parameters the host sees, the sound
// that follows between two blocks, and the pitch each program plays at.

#include "e2e/FactoryPrograms.h"
#include "e2e/HostedSession.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <array>

namespace
{
using namespace lyr::e2e;

// Every test starts from a new instance that has settled on program 0, so earlier tests leave no
// program or audio state behind.
struct HostedActivation : ::testing::Test
{
    void SetUp() override
    {
        instance = createInstance();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (waitForSettledProgram (*instance, 0));
    }

    void TearDown() override { instance.reset(); }

    // A failed ASSERT here returns only from select, not from the calling test. The message names
    // the program.
    void select (juce::AudioPluginInstance& target, int program)
    {
        target.setCurrentProgram (program);
        ASSERT_TRUE (waitForSettledProgram (target, program)) << factoryPrograms[program].name;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance;
};

//==============================================================================
// Long-term spectrum in octave bands from 62.5 Hz to 16 kHz (dB), plus the overall level.
struct SoundPrint
{
    // Band b spans 62.5·2^b to twice that, so the last band starts at 16 kHz and holds every bin
    // up to Nyquist that falls below 32 kHz.
    static constexpr int bandCount = 9;
    std::array<double, bandCount> bandsDb {};
    double levelDb = -300.0;
};

SoundPrint soundPrintOf (const juce::AudioBuffer<float>& audio)
{
    // The frame holds 2·size floats because JUCE's frequency-only transform works in place on that
    // many. The upper half is zeroed before each transform.
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> frame (2 * size);
    std::vector<double> power (size / 2 + 1, 0.0);

    // Frames of 4096 samples hop by half a frame and their power is summed, not averaged. Prints
    // therefore compare only between renders of equal length. Audio shorter than one frame leaves
    // every band at 10·log10(1e-30) = −300 dB.
    for (int start = 0; start + size <= audio.getNumSamples(); start += size / 2)
    {
        for (int i = 0; i < size; ++i)
        {
            const double hann = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / size);
            // The Hann-windowed mid signal is the average of channels 0 and 1, so the buffer must
            // have two channels.
            frame[(size_t) i] = (float) (hann * 0.5 * (audio.getSample (0, start + i) + audio.getSample (1, start + i)));
        }

        std::fill (frame.begin() + size, frame.end(), 0.0f);
        fft.performFrequencyOnlyForwardTransform (frame.data());

        for (int k = 0; k <= size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }

    SoundPrint print;

    for (int b = 0; b < SoundPrint::bandCount; ++b)
    {
        // Bin k lies at k·sampleRate/4096 Hz and counts in the band whose half-open range [low,
        // high) contains it. Band 2, for example, covers 250 to 500 Hz.
        const double low = 62.5 * std::pow (2.0, b), high = low * 2.0;
        // The 1e-30 floor keeps log10 finite when no power or no bin falls in the band.
        double sum = 1e-30;

        for (int k = 0; k <= size / 2; ++k)
        {
            const double hz = k * sampleRate / size;

            if (hz >= low && hz < high)
                sum += power[(size_t) k];
        }

        print.bandsDb[(size_t) b] = 10.0 * std::log10 (sum);
    }

    print.levelDb = rmsDb (audio, 0, audio.getNumSamples());
    return print;
}

// The largest difference between two prints in any band or in level.
double largestDifferenceDb (const SoundPrint& a, const SoundPrint& b)
{
    // The overall level counts alongside the bands, so a change in loudness alone also shows as a
    // difference.
    double largest = std::abs (a.levelDb - b.levelDb);

    for (int i = 0; i < SoundPrint::bandCount; ++i)
        largest = std::max (largest, std::abs (a.bandsDb[(size_t) i] - b.bandsDb[(size_t) i]));

    return largest;
}

// Five notes start together at velocity 96 and are released at 0.7 of the length. The last 30 %
// therefore holds the release tails. updateMatchedPairs links each note-on to its note-off.
juce::AudioBuffer<float> playChord (juce::AudioPluginInstance& instance, double seconds)
{
    juce::MidiMessageSequence midi;

    for (int note : { 48, 60, 64, 67, 76 })
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 96), 0.0);
        midi.addEvent (juce::MidiMessage::noteOff (1, note), seconds * 0.7);
    }

    midi.updateMatchedPairs();
    return lyr::host::render (instance, midi, sampleRate, blockSize, seconds).audio;
}

//==============================================================================
// Fundamental of the mid signal within [start, start + length): band-passed around the
// expected frequency by two resonators in series (so that a strong second harmonic
// cannot add crossings), then timed by its rising zero crossings, linearly interpolated.
double measureFrequency (const juce::AudioBuffer<float>& audio, int start, int length, double expectedHz,
                         double rate = sampleRate)
{
    // This is the cookbook band-pass with a 0 dB peak and Q = 4 (alpha = sin w / 2Q). Its b1 is
    // zero, so x1 only delays the input into x2.
    struct Resonator
    {
        double b0, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;

        Resonator (double hz, double rate)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
            const double alpha = std::sin (w) / (2.0 * 4.0), a0 = 1.0 + alpha;
            b0 = alpha / a0;
            b2 = -alpha / a0;
            a1 = -2.0 * std::cos (w) / a0;
            a2 = (1.0 - alpha) / a0;
        }

        double operator() (double x)
        {
            const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Resonator first (expectedHz, rate), second (expectedHz, rate);
    double previous = 0.0, firstCrossing = -1.0, lastCrossing = -1.0;
    int crossings = 0;

    // Filtering begins at sample 0, not at start, so the resonators' onset transient has passed
    // before crossings inside the window are counted.
    for (int i = 0; i < start + length; ++i)
    {
        const double y = second (first (0.5 * (audio.getSample (0, i) + audio.getSample (1, i))));

        // The condition i > start keeps both samples of a rising crossing within the window.
        if (i > start && previous < 0.0 && y >= 0.0)
        {
            // The crossing time is interpolated between the two samples. For example, previous =
            // −0.2 and y = 0.6 give a fraction of 0.25, so t = i − 0.75.
            const double t = (i - 1) + previous / (previous - y);

            if (firstCrossing < 0.0)
                firstCrossing = t;

            lastCrossing = t;
            ++crossings;
        }

        previous = y;
    }

    // Fewer than two crossings span no period. The 0 returned is what callers treat as no pitch
    // found.
    if (crossings < 2)
        return 0.0;

    // The crossings bound crossings − 1 whole periods. For example, 5 crossings from sample 100 to
    // sample 500 give 4 periods in 400 samples, which is 441 Hz at 44100 Hz.
    return (crossings - 1) * rate / (lastCrossing - firstCrossing);
}
} // namespace

TEST_F (HostedActivation, eachProgramGivesTheHostItsToneValues)
{
    // A program's entry stays empty until its first visit. In the first loop only program 0 is
    // visited twice, so only its values get compared, after every other program has been active.
    std::vector<std::vector<float>> seen (factoryProgramCount);

    // The first program as start-up left it, then every program in turn, then back.
    for (int program : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0 })
    {
        const auto& expected = factoryPrograms[program];
        SCOPED_TRACE (expected.name);
        select (*instance, program);

        EXPECT_NEAR (plainValue (*instance, "masterGainDb"), expected.masterGainDb, 1e-3);
        EXPECT_EQ (std::lround (plainValue (*instance, "polyphony")), expected.polyphony);
        // Release and cutoff are checked to a relative 1e-4. Polyphony is compared as a rounded
        // integer and switches as > 0.5.
        EXPECT_NEAR (plainValue (*instance, "releaseMs"), expected.releaseMs, expected.releaseMs * 1e-4);
        EXPECT_NEAR (plainValue (*instance, "filterCutoffHz"), expected.filterCutoffHz, expected.filterCutoffHz * 1e-4);
        EXPECT_EQ (plainValue (*instance, "reverbEnabled") > 0.5f, expected.reverbEnabled);
        EXPECT_EQ (plainValue (*instance, "irEnabled") > 0.5f, expected.irEnabled);
        EXPECT_EQ (plainValue (*instance, "reducerEnabled") > 0.5f, expected.reducerEnabled);
        EXPECT_EQ (plainValue (*instance, "saturationEnabled") > 0.5f, expected.saturationEnabled);
        EXPECT_NEAR (plainValue (*instance, "saturationDriveDb"), expected.saturationDriveDb, 1e-3);
        EXPECT_NEAR (standardPitchCentsOf (*instance), expected.standardPitchCents, 0.01);

        // The reducer rate is compared only where the reducer is on, because the table holds 0
        // where it is off.
        if (expected.reducerEnabled)
        {
            EXPECT_EQ (std::lround (plainValue (*instance, "reducerSampleRateHz")), std::lround (expected.reducerSampleRateHz));
        }

        const auto values = toneValues (*instance);

        if (! seen[(size_t) program].empty())
        {
            for (size_t i = 0; i < values.size(); ++i)
                EXPECT_NEAR (values[i], seen[(size_t) program][i], 1e-6) << lyr::test::expectedParameters[i].id;
        }

        seen[(size_t) program] = values;
    }

    // A second instance reached each program from a different one: every one of the
    // sixty-six values is the program's own, whatever was active before.
    auto other = createInstance();
    ASSERT_NE (other, nullptr);
    ASSERT_TRUE (waitForSettledProgram (*other, 0));

    // Walking backwards reaches each program from the next higher one, and program 10 from program
    // 0. No program is reached from the program that preceded it in the first loop.
    for (int program = factoryProgramCount - 1; program >= 0; --program)
    {
        SCOPED_TRACE (factoryPrograms[program].name);
        select (*other, program);
        const auto values = toneValues (*other);
        // The sizes must match before seen is indexed with the new instance's count.
        ASSERT_EQ (values.size(), seen[(size_t) program].size());

        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR (values[i], seen[(size_t) program][i], 1e-6) << lyr::test::expectedParameters[i].id;
    }
}

TEST_F (HostedActivation, eachProgramSwitchesTheSoundBetweenTwoBlocks)
{
    lyr::host::prepareStereo (*instance, sampleRate, blockSize);

    // Playing one program twice gives the same print: the differences below are the programs'.
    playChord (*instance, 0.8);
    // The render just before this one is discarded. first and again are therefore the second and
    // third chords of an instance that has already played once.
    const auto first = soundPrintOf (playChord (*instance, 0.8));
    const auto again = soundPrintOf (playChord (*instance, 0.8));
    // Repeat renders must agree within 0.05 dB, far below the 3 dB that each switch below must
    // produce.
    EXPECT_LT (largestDifferenceDb (first, again), 0.05);
    EXPECT_GT (first.levelDb, -40.0);

    auto previous = first;

    // Program 0 is first. Each program is compared only with the one played just before it.
    for (int program = 1; program < factoryProgramCount; ++program)
    {
        SCOPED_TRACE (factoryPrograms[program].name);

        // The instance stays prepared: the switch lands between two blocks.
        select (*instance, program);
        const auto audio = playChord (*instance, 0.8);
        const auto print = soundPrintOf (audio);

        EXPECT_GT (print.levelDb, -40.0) << "the program is (nearly) silent";
        // The peak must stay below 2.0 across both channels.
        EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 2.0f);
        EXPECT_GT (largestDifferenceDb (print, previous), 3.0) << "the sound did not change from the program before";
        previous = print;
    }

    // This pairs with the prepareStereo call at the start of the test.
    instance->releaseResources();
}

TEST_F (HostedActivation, aSwitchWhileBlocksAreProcessedStaysClean)
{
    lyr::host::prepareStereo (*instance, sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    bool finite = true;

    // Each call clears the block before processing, so the output is the instrument's alone. midi
    // is cleared after the first block, so queued events go into one block only. finite and peak
    // accumulate over every block of the test.
    auto process = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            block.clear();
            instance->processBlock (block, midi);
            midi.clear();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (block.getSample (ch, i));

            peak = std::max (peak, block.getMagnitude (0, blockSize));
        }
    };

    for (int program : { 9, 4, 3, 6 })
    {
        SCOPED_TRACE (factoryPrograms[program].name);
        // The second note lands 7 samples into the same block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 110), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 7);
        process (10);

        // The switch is requested without waiting. Blocks go on until the instance reports the
        // program active, up to 2000 blocks.
        instance->setCurrentProgram (program);

        // Blocks keep coming while the plug-in's own thread switches programs.
        int blocks = 0;

        while (activeProgramOf (*instance) != program && blocks < 2000)
        {
            process (1);
            ++blocks;
        }

        EXPECT_LT (blocks, 2000) << "the program never became active while blocks were processed";
        process (40);
        // All notes off, followed by 20 blocks of release, comes before the next iteration's notes
        // and switch.
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        process (20);
    }

    instance->releaseResources();
    EXPECT_TRUE (finite);
    EXPECT_LT (peak, 2.0f);
    // A peak above 0.01 shows that the notes sounded at all.
    EXPECT_GT (peak, 0.01f);
}

TEST_F (HostedActivation, eachProgramPlaysA4AtItsStandardPitch)
{
    for (int program = 0; program < factoryProgramCount; ++program)
    {
        const auto& expected = factoryPrograms[program];
        SCOPED_TRACE (expected.name);
        select (*instance, program);

        // The wanted pitch comes from the cents the instance reports, not from the table. For
        // example, 13.7948 cents gives about 443.52 Hz, and −18 cents gives about 435.45 Hz.
        const double cents = standardPitchCentsOf (*instance);
        EXPECT_NEAR (cents, expected.standardPitchCents, 0.01);
        const double wantedHz = 440.0 * std::pow (2.0, cents / 1200.0);

        // After the attack; where the LFO bends the pitch, over whole LFO periods once
        // its delay has passed, so that the vibrato averages out.
        double startSeconds = 0.25, lengthSeconds = 0.8;

        if (plainValue (*instance, "lfoEnabled") > 0.5f && plainValue (*instance, "lfoPmdCents") > 0.0f)
        {
            // The window grows to whole vibrato periods. At 6 Hz, 0.8 s is 4.8 periods, so it
            // becomes 5 periods, or about 0.833 s.
            const double period = 1.0 / plainValue (*instance, "lfoRateHz");
            startSeconds = std::max (startSeconds, plainValue (*instance, "lfoDelayMs") / 1000.0);
            lengthSeconds = std::ceil (lengthSeconds / period) * period;
        }

        // 50 ms of audio past the measured window is also rendered.
        const double seconds = startSeconds + lengthSeconds + 0.05;
        const auto audio = playNotes (*instance, { 69 }, 100, seconds, seconds);
        const double measured = measureFrequency (audio, (int) (startSeconds * sampleRate),
                                                  (int) (lengthSeconds * sampleRate), wantedHz);

        ASSERT_GT (measured, 0.0) << "no pitch found";
        // The measured pitch must be within 2 cents of the wanted pitch.
        EXPECT_NEAR (1200.0 * std::log2 (measured / wantedHz), 0.0, 2.0)
            << "measured " << measured << " Hz, wanted " << wantedHz << " Hz";
    }
}

TEST_F (HostedActivation, programsStayInTuneAtOtherHostRates)
{
    // The samples keep their own rate: a host running at another one must not move the pitch.
    for (int program : { 2, 7 })
    {
        select (*instance, program);

        for (double rate : { 44100.0, 96000.0 })
        {
            SCOPED_TRACE (juce::String (factoryPrograms[program].name) + " at " + juce::String (rate) + " Hz");
            const auto audio = playNotes (*instance, { 69 }, 100, 1.1, 1.1, rate);
            // The host rate goes to measureFrequency, so the resonators and the period both use
            // the rate the audio was rendered at.
            const double measured = measureFrequency (audio, (int) (0.25 * rate), (int) (0.8 * rate), 440.0, rate);

            ASSERT_GT (measured, 0.0) << "no pitch found";
            EXPECT_NEAR (1200.0 * std::log2 (measured / 440.0), 0.0, 2.0) << "measured " << measured << " Hz";
        }
    }
}
