/*
 * Runs the post-voice stages in a fixed order over each span and remembers, per stage, whether it
 * ran in the previous span. A stage switched off is then reset once, on the span where it turns
 * off, not on every span. prepare seeds those flags from the tone so the first span sees no false
 * switch-off. restartAt reseeds saturation and jumps the gain while the switch fade is closed. The
 * reverb tail length is published through an atomic after each span.
 */
#include "engine/StageChain.h"

#include "engine/SpeakerIrConvolver.h"

namespace lyr
{
namespace
{
// An enabled reverb at zero dry/wet counts as off, so it is reset and reports no tail.
bool reverbIsActive (const ToneParameters& tone) noexcept
{
    return tone.reverbEnabled && tone.reverbDryWet > 0.0f;
}
} // namespace

void StageChain::prepare (double sampleRate, const ToneParameters& tone)
{
    reducer.prepare (sampleRate);
    reverb.prepare (sampleRate);
    saturation.prepare (sampleRate);
    switchFade.prepare (sampleRate);
    masterGain.prepare (sampleRate, tone.masterGainDb);

    // Seeded from the tone: a stage already off is not reset again by the first process call.
    reducerWasActive = tone.reducerEnabled;
    reverbWasActive = reverbIsActive (tone);
    reverbTailSeconds = reverbWasActive ? lyr::reverbTailSeconds (tone.reverbRoomSize, tone.reverbFreeze) : 0.0;
    speakerWasActive = tone.irEnabled;
    saturationWasActive = tone.saturationEnabled;
    saturationFadingOut = false;
}

void StageChain::reset() noexcept
{
    reducer.reset();
    reverb.reset();
    reverbTailSeconds = 0.0;
    saturation.reset();
}

void StageChain::restartAt (const ToneParameters& tone, SpeakerIrConvolver& speaker) noexcept
{
    reducer.reset();
    reverb.reset();
    // Unlike reset(), a restart also empties the speaker stage, since it is passed in here.
    speaker.resetTo (tone.irIndex, tone.farIrIndex, tone.irDistanceMix, tone.irWet);

    if (tone.saturationEnabled)
        saturation.resetTo (tone.saturationDriveDb, tone.saturationMix, tone.saturationOutputDb);
    else
        saturation.reset();

    saturationWasActive = tone.saturationEnabled;
    saturationFadingOut = false;
    masterGain.jumpTo (tone.masterGainDb);
    switchFade.open();
}

void StageChain::process (juce::AudioBuffer<float>& span, const ToneParameters& tone, float reducerRateHz,
                          SpeakerIrConvolver* speaker) noexcept
{
    // The opening ramp runs before every stage and the closing one after the master gain; once the
    // fade settles, both are skipped.
    if (! switchFade.isSettled())
        switchFade.processInput (span.getArrayOfWritePointers(), span.getNumChannels(), span.getNumSamples());

    if (tone.reducerEnabled)
        reducer.process (span, reducerRateHz, tone.reducerBitDepth, tone.reducerMode, tone.reducerPostFilterEnabled,
                         tone.reducerPostFilterCutoffPercent, tone.reducerPostFilterSlope);
    else if (reducerWasActive)
        reducer.reset();

    reducerWasActive = tone.reducerEnabled;

    const bool reverbActive = reverbIsActive (tone);

    if (reverbActive)
    {
        reverb.process (span, tone.reverbDryWet, tone.reverbRoomSize, tone.reverbDamping, tone.reverbWidth,
                        tone.reverbFreeze);
        reverbTailSeconds = lyr::reverbTailSeconds (tone.reverbRoomSize, tone.reverbFreeze);
    }
    else
    {
        // Only on the span where reverb turns off, so an idle reverb is not reset on every span.
        if (reverbWasActive)
            reverb.reset();

        reverbTailSeconds = 0.0;
    }

    reverbWasActive = reverbActive;

    // With no speaker stage, speakerWasActive keeps its last value, so a stage passed in later
    // while switched off is reset once.
    if (speaker != nullptr)
    {
        if (tone.irEnabled)
            speaker->process (span, tone.irIndex, tone.farIrIndex, tone.irDistanceMix, tone.irWet);
        else if (speakerWasActive)
            speaker->reset();

        speakerWasActive = tone.irEnabled;
    }

    if (tone.saturationEnabled)
    {
        saturation.process (span, tone.saturationDriveDb, tone.saturationMix, tone.saturationOutputDb);
        // Switching saturation back on mid-glide cancels the fade-out.
        saturationFadingOut = false;
    }
    else if (saturationWasActive || saturationFadingOut)
    {
        // The returned flag keeps this branch running on later spans, after saturationWasActive
        // has gone false, for as long as processSwitchingOff returns true.
        saturationFadingOut = saturation.processSwitchingOff (span);
    }

    saturationWasActive = tone.saturationEnabled;

    masterGain.process (span, tone.masterGainDb);

    if (! switchFade.isSettled())
        switchFade.processOutput (span.getArrayOfWritePointers(), span.getNumChannels(), span.getNumSamples());
}
} // namespace lyr
