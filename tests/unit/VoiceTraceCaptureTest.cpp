/*
 * Checks what the voice engine's trace capture reports: which voices are listed, in what order,
 * and the envelope, filter and LFO state each slot carries. Each test builds an EngineRig over a
 * synthetic bank and renders a block with note-ons at given sample offsets. It then calls
 * captureTraceFrame with the same settings used for rendering. The expectations take 10 ms as 480
 * samples, so the rig runs at 48 samples per millisecond.
 */
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <cmath>

using lyr::test::EngineRig;
using lyr::test::makeBank;
using lyr::test::makeRegion;
using lyr::test::makeSample;

namespace
{
// Note-on on MIDI channel 1 at velocity 127, the only kind of note these tests send.
juce::MidiMessage on (int note)
{
    return juce::MidiMessage::noteOn (1, note, (juce::uint8) 127);
}

// Starts from transparentSettings and installs an envelope whose 10 ms attack and 0.6 sustain
// level the expectations below depend on.
lyr::VoiceEngineSettings slowEnvelopes()
{
    auto s = lyr::test::transparentSettings();
    s.amplitudeEnvelope = { 10.0f, 10.0f, 0.6f, 50.0f, 0, 0, 0, 0.0f };
    return s;
}
} // namespace

TEST (VoiceTraceCapture, listsSoundingVoicesInPoolOrderWithTheirEnvelopes)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 0.5f)) }, { makeRegion (0, 127) }));
    auto settings = slowEnvelopes();
    settings.filterEnabled = true;
    settings.lfoEnabled = true;
    settings.lfoPmdCents = 10.0f;
    // 5 ms of LFO delay is 240 samples. Note 60 is exactly 240 samples old when captured, while
    // note 64, started at offset 100, is only 140 samples old.
    settings.lfoDelayMs = 5.0f;

    rig.render (240, settings, { { 0, on (60) }, { 100, on (64) } });

    lyr::VoiceTraceFrame frame;
    // Seeded with a stale count so the assertion shows the capture sets the count rather than
    // keeping or adding to it.
    frame.count = 77;
    rig.engine.captureTraceFrame (frame, settings);
    ASSERT_EQ (frame.count, 2);
    EXPECT_EQ (frame.slots[0].note, 60);
    EXPECT_EQ (frame.slots[1].note, 64);
    // On a fresh engine, serials start at 1 and follow the note-on order.
    EXPECT_EQ (frame.slots[0].serial, 1u);
    EXPECT_EQ (frame.slots[1].serial, 2u);

    // 240 samples into a 480-sample attack: half way up.
    EXPECT_EQ (frame.slots[0].amp.stage, 1);
    EXPECT_NEAR (frame.slots[0].amp.level, 0.5f, 1e-6f);
    EXPECT_NEAR (frame.slots[0].amp.stageLengthMs, 10.0f, 1e-4f);
    EXPECT_TRUE (frame.slots[0].filterActive);
    EXPECT_TRUE (frame.slots[0].lfoActive);  // past its 240-sample delay
    EXPECT_FALSE (frame.slots[1].lfoActive); // 140 samples old
    EXPECT_EQ (frame.slots[1].lfoValue, 0.0f);
}

TEST (VoiceTraceCapture, voiceWhoseSampleEndedIsLeftOutWhileItRingsOut)
{
    // Keys 0–63 play a 200-frame sample and keys 64–127 a long one. After 512 samples note 60 has
    // run out of data while its envelope still keeps it active.
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (200, 0.5f)), makeSample (lyr::test::constantWave (48000, 0.5f)) },
                             { makeRegion (0, 63, 0), makeRegion (64, 127, 1) }));
    const auto settings = slowEnvelopes();
    rig.render (512, settings, { { 0, on (60) }, { 0, on (70) } });
    ASSERT_EQ (rig.engine.getNumActiveVoices(), 2);

    lyr::VoiceTraceFrame frame;
    rig.engine.captureTraceFrame (frame, settings);
    // The engine still counts both voices, but only the one still reading sample data is traced.
    ASSERT_EQ (frame.count, 1);
    EXPECT_EQ (frame.slots[0].note, 70);
}

TEST (VoiceTraceCapture, retriggerFadeShowsAsATenMillisecondRelease)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 0.5f)) }, { makeRegion (0, 127) }));
    auto settings = slowEnvelopes();
    settings.retriggerCutoffEnabled = true;
    settings.retriggerCutoffMs = 10.0f;

    // The retrigger at offset 1808 leaves 240 samples before capture. By then the first voice has
    // passed its 480-sample attack and its decay and is holding the 0.6 sustain.
    rig.render (2048, settings, { { 0, on (60) }, { 1808, on (60) } });

    lyr::VoiceTraceFrame frame;
    rig.engine.captureTraceFrame (frame, settings);
    ASSERT_EQ (frame.count, 2);
    // Does not rely on slot order: takes whichever slot holds the first note's serial, then
    // asserts that choice.
    const auto& fading = frame.slots[0].note == 60 && frame.slots[0].serial == 1 ? frame.slots[0] : frame.slots[1];
    ASSERT_EQ (fading.serial, 1u);
    // Stage 4 is the release stage; the fade's 10 ms length comes from retriggerCutoffMs, not from
    // the envelope's own release.
    EXPECT_EQ (fading.amp.stage, 4);
    EXPECT_TRUE (fading.amp.releasing);
    EXPECT_NEAR (fading.amp.stageLengthMs, 10.0f, 1e-4f);
    // 240 of the fade's 480 samples have elapsed.
    EXPECT_NEAR (fading.amp.stageProgress, 240.0f / 480.0f, 1e-6f);
    EXPECT_NEAR (fading.amp.level, 0.6f * 0.5f, 1e-6f); // sustain times the linear fade's gain
}

TEST (VoiceTraceCapture, quantisedEnvelopeLevelsAreReportedOnTheirSteps)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 0.5f)) }, { makeRegion (0, 127) }));
    auto settings = slowEnvelopes();
    // With four levels, every reported level must be a multiple of 1/3: 0, 1/3, 2/3 or 1.
    settings.envelopeQuantizationLevels = 4;

    // Twenty 37-sample blocks capture after 37, 74, … 740 samples, covering the attack and part of
    // the decay.
    for (int step = 0; step < 20; ++step)
    {
        // Only the first block carries the note-on; later blocks render with no events so the
        // single voice keeps running.
        rig.render (37, settings, step == 0 ? std::vector<std::pair<int, juce::MidiMessage>> { { 0, on (60) } } : std::vector<std::pair<int, juce::MidiMessage>> {});
        lyr::VoiceTraceFrame frame;
        rig.engine.captureTraceFrame (frame, settings);
        ASSERT_EQ (frame.count, 1);
        // Multiplying by three makes a level that sits on a step a whole number; when it is not,
        // the raw level is printed.
        const float thirds = frame.slots[0].amp.level * 3.0f;
        EXPECT_NEAR (thirds, std::round (thirds), 1e-5f) << frame.slots[0].amp.level;
    }
}
