#pragma once

#include "engine/MasterGain.h"
#include "engine/ReverbStage.h"
#include "engine/SampleRateReducer.h"
#include "engine/SaturationStage.h"
#include "engine/SwitchFade.h"
#include "shared/ToneParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace lyr
{
class SpeakerIrConvolver;

// The fixed chain after the voices: the switch fade's opening ramp, the sample-rate and
// bit-depth reducer, reverb, the speaker stage, saturation, the master gain and the
// switch fade's closing ramp. A stage switched off is reset once, so it starts from
// nothing when it comes back; saturation switched off glides into the dry sound first.
// The speaker stage is its owner's (the plug-in swaps it in silence) and is passed in.
//
// Threads: prepare and reset while no block runs; everything else on the audio thread,
// except getReverbTailSeconds, which any thread may read. process allocates nothing.
class StageChain
{
public:
    // Every stage at this rate, switched as the tone has them and holding nothing.
    void prepare (double sampleRate, const ToneParameters& tone);

    // Every stage of its own emptied (the speaker stage is its owner's to reset).
    void reset() noexcept;

    // In silence (the switch fade closed): the stages start the tone from nothing, and
    // those that glide or crossfade start at its values, since a glide heard after the
    // fade would be the old tone's settings fading away; then the fade opens.
    void restartAt (const ToneParameters& tone, SpeakerIrConvolver& speaker) noexcept;

    // Runs the chain over a span, the reducer aiming at reducerRateHz. Without a speaker
    // stage the chain has none.
    void process (juce::AudioBuffer<float>& span, const ToneParameters& tone, float reducerRateHz,
                  SpeakerIrConvolver* speaker) noexcept;

    SwitchFade& getSwitchFade() noexcept { return switchFade; }

    // How long the reverb rings on after its input stops, as the last span played it.
    double getReverbTailSeconds() const noexcept { return reverbTailSeconds.load(); }

private:
    SampleRateReducer reducer;
    ReverbStage reverb;
    SaturationStage saturation;
    MasterGain masterGain;
    SwitchFade switchFade;

    bool reducerWasActive = true;
    bool reverbWasActive = false;
    bool speakerWasActive = true;
    bool saturationWasActive = true;
    bool saturationFadingOut = false; // switched off, still gliding into the dry sound
    std::atomic<double> reverbTailSeconds { 0.0 };
};
} // namespace lyr
