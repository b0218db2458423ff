#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <vector>

using lyr::test::EngineRig;
using lyr::test::makeBank;
using lyr::test::makeRegion;
using lyr::test::makeSample;

namespace
{
juce::MidiMessage on (int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

juce::MidiMessage off (int note, int channel = 1)
{
    return juce::MidiMessage::noteOff (channel, note);
}

juce::MidiMessage pedal (bool down, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, 64, down ? 127 : 0);
}

std::unique_ptr<lyr::SampleBank> longToneBank()
{
    return makeBank ({ lyr::test::withLoop (makeSample (lyr::test::sineWave (9600, 0.01)), 0, 9600, 100) },
                     { makeRegion (0, 127) });
}

// Held at sustain 1 until released; a 10 ms release lets a released voice ring out
// over a block or two.
lyr::VoiceEngineSettings playingSettings()
{
    auto s = lyr::test::transparentSettings();
    s.amplitudeEnvelope = { 1.0f, 1.0f, 1.0f, 10.0f, 0, 0, 0, 0.0f };
    return s;
}

struct Rig : EngineRig
{
    Rig() : EngineRig (longToneBank()) {}

    void play (const std::vector<juce::MidiMessage>& messages, const lyr::VoiceEngineSettings& settings = playingSettings())
    {
        for (const auto& m : messages)
            engine.handleMidiMessage (m, settings);
    }

    void renderSamples (int count, const lyr::VoiceEngineSettings& settings = playingSettings())
    {
        render (count, settings);
    }

    std::vector<int> voicesOf (int note) const
    {
        std::vector<int> indices;
        for (int i = 0; i < lyr::VoiceEngine::maxVoices; ++i)
            if (engine.getVoice (i).isActive() && engine.getVoice (i).getNote() == note)
                indices.push_back (i);
        return indices;
    }

    const lyr::SamplerVoice& voice (int index) const { return engine.getVoice (index); }
};
} // namespace

TEST (VoiceEngineMidi, sameKeyStruckTwiceMakesTwoVoicesAndEachNoteOffReleasesTheOlderFirst)
{
    Rig rig;
    rig.play ({ on (60), on (60) });
    ASSERT_EQ (rig.voicesOf (60), (std::vector<int> { 0, 1 }));
    EXPECT_LT (rig.voice (0).getSerial(), rig.voice (1).getSerial());

    rig.play ({ off (60) });
    EXPECT_FALSE (rig.voice (0).isKeyHeld());
    EXPECT_TRUE (rig.voice (0).getAmpEnvelope().isReleasing());
    EXPECT_TRUE (rig.voice (1).isKeyHeld());

    rig.play ({ off (60) });
    EXPECT_TRUE (rig.voice (1).getAmpEnvelope().isReleasing());

    rig.renderSamples (1024);
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 0);
}

TEST (VoiceEngineMidi, retriggerCutOffStopsOrFadesTheSoundingVoiceOfTheKey)
{
    auto settings = playingSettings();
    settings.retriggerCutoffEnabled = true;
    settings.retriggerCutoffMs = 0.0f;

    Rig rig;
    rig.play ({ on (60) }, settings);
    rig.renderSamples (64, settings);
    rig.play ({ on (60) }, settings);
    EXPECT_EQ (rig.voicesOf (60).size(), 1u); // the old voice stopped at once
    EXPECT_EQ (rig.voice (0).getSerial(), 2u);

    settings.retriggerCutoffMs = 10.0f; // 480 samples at 48 kHz
    rig.play ({ on (60) }, settings);
    const auto both = rig.voicesOf (60);
    ASSERT_EQ (both.size(), 2u);
    const auto& fading = rig.voice (0);
    EXPECT_TRUE (fading.isRetriggerFadeActive());
    EXPECT_FALSE (fading.isKeyHeld());

    rig.renderSamples (479, settings);
    EXPECT_TRUE (fading.isActive());
    rig.renderSamples (1, settings);
    EXPECT_FALSE (fading.isActive());
    EXPECT_EQ (rig.voicesOf (60).size(), 1u);
}

TEST (VoiceEngineMidi, retriggerFadeCurvesDownToSilence)
{
    auto settings = playingSettings();
    settings.retriggerCutoffEnabled = true;
    settings.retriggerCutoffMs = 10.0f;
    settings.amplitudeEnvelope.releaseCurve = 1; // the fade takes the release's shape

    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 1.0f)) }, { makeRegion (60, 60), makeRegion (61, 61) }));
    // The first voice alone is on the left; a new note of the same key starts the fade.
    const auto out = rig.render (1200, settings, { { 0, on (60, 127) }, { 600, on (60, 127) } });
    // After the new note: old voice fading (exponential, fast at first) plus the new one.
    EXPECT_NEAR (out[599], 1.0f, 1e-6f);
    const float oldAt240 = out[600 + 239] - 1.0f;
    EXPECT_NEAR (oldAt240, 1.0f - (1.0f - std::exp (-2.5f)) / (1.0f - std::exp (-5.0f)), 1e-4f);
    EXPECT_NEAR (out[1199], 1.0f, 1e-6f);
}

TEST (VoiceEngineMidi, pedalHeldBeforeNoteOnKeepsTheVoiceUntilPedalUp)
{
    Rig rig;
    rig.play ({ pedal (true), on (60), off (60) });
    const auto& v = rig.voice (0);
    EXPECT_TRUE (v.isActive());
    EXPECT_TRUE (v.isSustainedByPedal());
    EXPECT_TRUE (v.isNotReleased());
    EXPECT_FALSE (v.isKeyHeld());
    EXPECT_FALSE (v.getAmpEnvelope().isReleasing());

    rig.play ({ pedal (true) }); // still down: nothing changes
    EXPECT_FALSE (v.getAmpEnvelope().isReleasing());

    rig.play ({ pedal (false) });
    EXPECT_TRUE (v.getAmpEnvelope().isReleasing());
    EXPECT_FALSE (v.isNotReleased());
    EXPECT_FALSE (v.isSustainedByPedal());
}

TEST (VoiceEngineMidi, pedalPressedAfterNoteOnHoldsTheKeyReleasedLater)
{
    Rig rig;
    rig.play ({ on (60), on (64), pedal (true), off (60) });
    EXPECT_TRUE (rig.voice (0).isSustainedByPedal());

    rig.play ({ pedal (false) });
    EXPECT_TRUE (rig.voice (0).getAmpEnvelope().isReleasing());
    // A key still held when the pedal comes up keeps sounding.
    EXPECT_TRUE (rig.voice (1).isKeyHeld());
    EXPECT_FALSE (rig.voice (1).getAmpEnvelope().isReleasing());
}

TEST (VoiceEngineMidi, pedalOnOtherChannelDoesNotHoldTheKey)
{
    Rig rig;
    rig.play ({ pedal (true, 2), on (60, 100, 1), off (60, 1) });
    EXPECT_TRUE (rig.voice (0).getAmpEnvelope().isReleasing());
}

TEST (VoiceEngineMidi, pendingNoteReleasedUnderThePedalIsCancelledOrStartsHeld)
{
    auto settings = playingSettings();
    settings.triggerDelayMs = 10.0f; // 480 samples

    Rig rig;
    rig.play ({ pedal (true), on (60), off (60) }, settings);
    ASSERT_EQ (rig.engine.getNumActivePendingNotes(), 1);
    EXPECT_TRUE (rig.engine.getPendingNote (0).releasedUnderSustain);

    // Pedal up before the delay runs out: the note never starts.
    rig.play ({ pedal (false) }, settings);
    EXPECT_EQ (rig.engine.getNumActivePendingNotes(), 0);
    rig.renderSamples (1024, settings);
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 0);

    // Pedal still down when it starts: a pedal-held voice, released at pedal up.
    rig.play ({ pedal (true), on (62), off (62) }, settings);
    rig.renderSamples (512, settings);
    ASSERT_EQ (rig.voicesOf (62).size(), 1u);
    const auto& v = rig.voice (rig.voicesOf (62)[0]);
    EXPECT_TRUE (v.isSustainedByPedal());
    EXPECT_FALSE (v.isKeyHeld());
    rig.play ({ pedal (false) }, settings);
    EXPECT_TRUE (v.getAmpEnvelope().isReleasing());
}

TEST (VoiceEngineMidi, noteOffBeforeTheDelayRunsOutCancelsThePendingNote)
{
    auto settings = playingSettings();
    settings.triggerDelayMs = 10.0f;

    Rig rig;
    rig.play ({ on (60), off (60) }, settings);
    EXPECT_EQ (rig.engine.getNumActivePendingNotes(), 0);
    rig.renderSamples (1024, settings);
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 0);
}

TEST (VoiceEngineMidi, allNotesOffReleasesAndAllSoundOffSilencesOnlyItsChannel)
{
    Rig rig;
    rig.play ({ on (60, 100, 1), on (62, 100, 1), on (64, 100, 2) });
    rig.play ({ juce::MidiMessage::allNotesOff (1) }); // controller 123
    EXPECT_TRUE (rig.voice (0).isActive());
    EXPECT_TRUE (rig.voice (0).getAmpEnvelope().isReleasing());
    EXPECT_TRUE (rig.voice (1).getAmpEnvelope().isReleasing());
    EXPECT_FALSE (rig.voice (2).getAmpEnvelope().isReleasing());

    rig.play ({ on (65, 100, 3), juce::MidiMessage::allSoundOff (3) }); // controller 120
    EXPECT_TRUE (rig.voicesOf (65).empty());

    // Controllers 121 and 122 leave the voices alone.
    rig.play ({ juce::MidiMessage::controllerEvent (2, 121, 0), juce::MidiMessage::controllerEvent (2, 122, 0) });
    EXPECT_FALSE (rig.voice (2).getAmpEnvelope().isReleasing());
}

TEST (VoiceEngineMidi, onScreenKeyboardPlaysOnItsOwnChannelWithoutPedal)
{
    Rig rig;
    const auto settings = playingSettings();
    rig.play ({ pedal (true, 1), on (60, 100, 1) });
    rig.engine.handleKeyboardNote (62, 200, settings); // velocity clamped to 127
    rig.engine.handleKeyboardNote (64, 90, settings);
    ASSERT_EQ (rig.voice (1).getChannel(), lyr::VoiceEngine::keyboardChannel);

    rig.engine.handleKeyboardNote (62, 0, settings);
    EXPECT_TRUE (rig.voice (1).getAmpEnvelope().isReleasing()); // no pedal on channel 17

    rig.engine.handleKeyboardNote (300, 100, settings); // ignored
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 3);

    rig.engine.handleKeyboardNote (-1, 0, settings); // release every on-screen note only
    EXPECT_TRUE (rig.voice (2).getAmpEnvelope().isReleasing());
    EXPECT_FALSE (rig.voice (0).getAmpEnvelope().isReleasing());
}

TEST (VoiceEngineMidi, polyphonyOverflowTakesTheOldestHeldVoice)
{
    Rig rig;
    rig.engine.setPolyphony (4);
    rig.play ({ on (60), on (61), on (62), on (63) });
    rig.play ({ on (64) });
    EXPECT_EQ (rig.voice (0).getNote(), 64); // voice 0 held the oldest note
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 4);

    rig.play ({ on (65) });
    EXPECT_EQ (rig.voice (1).getNote(), 65);
}

TEST (VoiceEngineMidi, polyphonyOverflowPrefersTheQuietestReleasedVoice)
{
    Rig rig;
    rig.engine.setPolyphony (4);
    rig.play ({ on (60), on (61), on (62), on (63) });
    rig.play ({ off (62), off (61) });
    rig.renderSamples (100); // both released voices fall; the earlier index is not quieter
    rig.play ({ on (64) });
    EXPECT_EQ (rig.voice (1).getNote(), 64); // equal loudness: the lower index

    rig.play ({ off (60) });
    rig.renderSamples (50); // voice 0 has fallen less far than voice 2
    rig.play ({ on (65) });
    EXPECT_EQ (rig.voice (2).getNote(), 65);
}

TEST (VoiceEngineMidi, loweringPolyphonyReleasesTheVoicesAboveIt)
{
    Rig rig;
    rig.engine.setPolyphony (24);
    for (int n = 0; n < 24; ++n)
        rig.play ({ on (40 + n) });

    rig.engine.setPolyphony (4);
    for (int i = 0; i < 24; ++i)
    {
        EXPECT_TRUE (rig.voice (i).isActive()) << i;
        EXPECT_EQ (rig.voice (i).getAmpEnvelope().isReleasing(), i >= 4) << i;
    }

    // They ring out and are never chosen again.
    rig.renderSamples (1024);
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 4);
    rig.play ({ on (100) });
    EXPECT_EQ (rig.voice (0).getNote(), 100);
    EXPECT_FALSE (rig.voice (4).isActive());
}

TEST (VoiceEngineMidi, voicesBeyondThePolyphonyStillRenderUntilTheyEnd)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (48000, 0.25f)) }, { makeRegion (0, 127) }));
    auto settings = playingSettings();
    settings.amplitudeEnvelope.releaseMs = 100.0f;
    rig.engine.setPolyphony (8);
    for (int n = 0; n < 8; ++n)
        rig.engine.handleMidiMessage (on (60 + n, 127), settings);
    rig.render (256, settings);
    rig.engine.setPolyphony (1);

    // Seven voices falling linearly over 4800 samples, and one still held.
    const auto out = rig.render (512, settings);
    EXPECT_NEAR (out[511], 0.25f * (1.0f + 7.0f * (1.0f - 512.0f / 4800.0f)), 1e-3f);
}

TEST (VoiceEngineMidi, delayedNoteBeyondThePoolReplacesTheOldestPendingNote)
{
    auto settings = playingSettings();
    settings.triggerDelayMs = 1000.0f;

    Rig rig;
    for (int i = 0; i < lyr::VoiceEngine::maxPendingNotes; ++i)
        rig.engine.handleMidiMessage (on (i % 128, 100, 1 + (i / 128)), settings);
    ASSERT_EQ (rig.engine.getNumActivePendingNotes(), 512);

    rig.engine.handleMidiMessage (on (5, 100, 9), settings);
    EXPECT_EQ (rig.engine.getNumActivePendingNotes(), 512);
    const auto& reused = rig.engine.getPendingNote (0); // serial 1 was the oldest
    EXPECT_EQ (reused.serial, 513u);
    EXPECT_EQ (reused.channel, 9);
    EXPECT_EQ (rig.bank->referenceCount.load(), 1 + 512);
}

TEST (VoiceEngineMidi, notesWithoutARegionAreSilentAndTakeNoSerial)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (4000, 0.5f)) }, { makeRegion (60, 72, 0, 64, 127) }));
    const auto settings = playingSettings();
    rig.engine.handleMidiMessage (on (59, 100), settings);
    rig.engine.handleMidiMessage (on (60, 40), settings);
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 0);
    EXPECT_EQ (rig.engine.getNoteSerial(), 0u);

    rig.engine.handleMidiMessage (on (60, 64), settings);
    EXPECT_EQ (rig.engine.getNumActiveVoices(), 1);
    EXPECT_EQ (rig.engine.getNoteSerial(), 1u);
}

TEST (VoiceEngineMidi, regionLookupPrefersTheNarrowestRegionInTableAndScan)
{
    const std::vector<lyr::BankRegion> regions = { makeRegion (0, 127, 0), makeRegion (60, 60, 1), makeRegion (60, 60, 2),
                                                   makeRegion (50, 70, 3, 100, 127) };
    std::vector<lyr::BankSample> samples;
    for (float level : { 0.1f, 0.2f, 0.3f, 0.4f })
        samples.push_back (makeSample (lyr::test::constantWave (4000, level)));

    for (bool prepared : { true, false })
    {
        EngineRig rig (makeBank (samples, regions, prepared));
        auto settings = playingSettings();
        const auto out = rig.render (300, settings, { { 0, on (60, 100) }, { 100, on (61, 20) }, { 200, on (61, 127) } });
        EXPECT_NEAR (out[50], 0.2f, 1e-6f) << prepared;             // the one-key region, the earlier of two
        EXPECT_NEAR (out[150] - out[50], 0.1f, 1e-6f) << prepared;  // the full range
        EXPECT_NEAR (out[250] - out[150], 0.4f, 1e-6f) << prepared; // the narrower velocity layer
    }
}

TEST (VoiceEngineMidi, bankReferencesFollowVoicesPendingNotesAndTheHeldBank)
{
    auto first = longToneBank();
    auto second = longToneBank();
    auto settings = playingSettings();

    {
        lyr::VoiceEngine engine;
        engine.prepare (48000.0, 256);

        first->referenceCount.fetch_add (1); // as acquireCurrentBank hands it over
        engine.adoptBank (first.get());
        EXPECT_EQ (first->referenceCount.load(), 1);

        first->referenceCount.fetch_add (1); // the same bank again next block
        engine.adoptBank (first.get());
        EXPECT_EQ (first->referenceCount.load(), 1);

        engine.noteOn (1, 60, 0.5f, settings);
        EXPECT_EQ (first->referenceCount.load(), 2);
        settings.triggerDelayMs = 100.0f;
        engine.noteOn (1, 62, 0.5f, settings);
        EXPECT_EQ (first->referenceCount.load(), 3);

        second->referenceCount.fetch_add (1);
        engine.adoptBank (second.get());
        EXPECT_EQ (first->referenceCount.load(), 2); // still played by the voice and the pending note
        EXPECT_EQ (second->referenceCount.load(), 1);

        // The pending note starts from the bank it was struck on; the voice that sounded
        // when the bank changed has faded out and given its reference back.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer none;
        for (int i = 0; i < 20; ++i)
            engine.renderBlock (buffer, none, settings);
        EXPECT_EQ (engine.getNumActivePendingNotes(), 0);
        EXPECT_EQ (first->referenceCount.load(), 2 - 1);
        EXPECT_EQ (engine.getVoice (0).getBank(), first.get());

        engine.resetAll();
        EXPECT_EQ (first->referenceCount.load(), 0);

        engine.setBank (nullptr);
        EXPECT_EQ (second->referenceCount.load(), 0);
        engine.setBank (second.get());
        EXPECT_EQ (second->referenceCount.load(), 1);
    }

    EXPECT_EQ (second->referenceCount.load(), 0); // the destructor drops the held bank
}

TEST (VoiceEngineMidi, withoutABankEveryNoteIsSilent)
{
    lyr::VoiceEngine engine;
    engine.prepare (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (on (60), 3);
    engine.renderBlock (buffer, midi, playingSettings());
    EXPECT_EQ (engine.getNumActiveVoices(), 0);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (VoiceEngineMidi, eventsAtOneSampleAreHandledInOrder)
{
    EngineRig rig (makeBank ({ makeSample (lyr::test::constantWave (4000, 0.5f)) }, { makeRegion (0, 127) }));
    const auto out = rig.render (256, lyr::test::transparentSettings(),
                                 { { 10, on (60) }, { 10, off (60) }, { 20, on (61) } });
    // On and off at sample 10 sound nothing (the release is immediate); 61 plays from 20
    // (rising over the few samples of its onset ramp, a semitone above the root).
    EXPECT_EQ (out[19], 0.0f);
    EXPECT_GT (out[20], 0.0f);
    EXPECT_FLOAT_EQ (out[40], 0.5f);
}

TEST (VoiceEngineMidi, takenOverVoicesAndVoicesOfAReplacedBankFadeInsteadOfStopping)
{
    // A held 0.01-cycle sine (largest step between samples 2 pi x 0.01 of its level). A
    // voice cut off mid-wave (here at 0.73 of its level) would step by far more than the
    // sine's own steps; a faded one stays within them (twice them while the new note
    // sounds beside it), is gone after the fade and gives its bank back.
    enum class Cause
    {
        takeOver,
        takeOverWhileFading,
        bankChange
    };
    const Cause causes[] = { Cause::takeOver, Cause::takeOverWhileFading, Cause::bankChange };
    const auto settings = playingSettings();
    constexpr int eventAt = 1000 + 37; // mid-block, mid-wave
    const int fadeSamples = (int) std::lround (48000.0 * lyr::VoiceEngine::takeOverFadeSeconds);

    for (const auto cause : causes)
    {
        SCOPED_TRACE ((int) cause);
        Rig rig;
        auto other = longToneBank();
        rig.engine.setPolyphony (cause == Cause::bankChange ? 4 : 1);

        std::vector<std::pair<int, juce::MidiMessage>> events { { 0, on (60, 127) } };
        if (cause == Cause::takeOverWhileFading)
            events.push_back ({ 500, on (62, 127) });

        auto before = rig.render (eventAt, settings, events);
        const int countBefore = (int) rig.bank->referenceCount.load();

        if (cause == Cause::bankChange)
        {
            other->referenceCount.fetch_add (1);
            rig.engine.adoptBank (other.get());
        }
        else
        {
            rig.play ({ on (64, 1) });
        }

        EXPECT_EQ (rig.voice (0).getNote(), cause == Cause::bankChange ? 60 : 64);
        const auto after = rig.render (fadeSamples + 200, settings);

        float level = 0.0f, steadyStep = 0.0f;
        for (size_t i = 500 + (size_t) fadeSamples; i < before.size(); ++i)
        {
            level = std::max (level, std::abs (before[i]));
            steadyStep = std::max (steadyStep, std::abs (before[i] - before[i - 1]));
        }

        ASSERT_GT (level, 0.1f);
        std::vector<float> joined (before);
        joined.insert (joined.end(), after.begin(), after.end());

        const float voicesSounding = cause == Cause::bankChange ? 1.0f : 2.0f;

        for (size_t i = (size_t) eventAt; i < joined.size(); ++i)
            ASSERT_LE (std::abs (joined[i] - joined[i - 1]), steadyStep * voicesSounding * 1.05f) << "sample " << i;

        // The fade has run out: the old voice stopped and gave its bank reference back
        // (a new note holds one of its own).
        EXPECT_EQ ((int) rig.bank->referenceCount.load(), countBefore - (cause == Cause::bankChange ? 2 : 0)); // and the engine holds the new bank

        if (cause != Cause::bankChange)
        {
            for (int i = 0; i < lyr::VoiceEngine::maxFadingVoices; ++i)
                EXPECT_FALSE (rig.engine.getFadingVoice (i).isActive());
        }

        if (cause == Cause::bankChange)
        {
            EXPECT_FALSE (rig.voice (0).isActive());
            rig.engine.setBank (rig.bank.get());
        }
    }
}
