#pragma once

#include "engine/LinearSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace lyr
{
// A tanh waveshaper normalised so that full scale stays full scale at any drive, with
// a dry/wet mix and an output level. Drive, mix and output glide over 20 ms.
//
// Threads: prepare and reset come from the host's activation calls (reset also from
// the audio thread when the stage is switched off), process from the audio thread;
// the processor never runs them at the same time. No allocation.
class SaturationStage
{
public:
    // Drive 0 dB, mix 0 and output 0 dB, which leave the signal as it is; no ramps.
    SaturationStage() noexcept;

    // Ramp length from the sample rate, then the same values as reset.
    void prepare (double sampleRate) noexcept;

    // Drive 0 dB, mix 0, output 0 dB at once; ramp lengths are kept.
    void reset() noexcept;

    // Drive, mix and output at the given values at once, no glide (clamped as process
    // clamps): for a stage that starts a new program in silence.
    void resetTo (float driveDb, float mix, float outputDb) noexcept;

    // Every channel of the buffer. Drive is clamped to 0..30 dB, mix to 0..1 and output
    // to -24..+6 dB; a value that is not a number counts as the bottom of its range.
    void process (juce::AudioBuffer<float>& buffer, float driveDb, float mix, float outputDb) noexcept;
    void process (float* const* channels, int numChannels, int numSamples, float driveDb, float mix,
                  float outputDb) noexcept;

    // For the blocks after the stage is switched off while sound passes through it:
    // glides the mix to 0 and the output to 0 dB over the ramp, the drive held, so the
    // shaped sound fades into the dry one instead of jumping to it (a jump clicks as
    // loud as the stage's colour). Returns true while the glide runs; once it is over
    // the stage is reset and the caller stops calling.
    bool processSwitchingOff (juce::AudioBuffer<float>& buffer) noexcept;

    int getRampLength() const noexcept { return drive.getRampLength(); }

    // On by default: exact silence after the ramps is left as it is, since it shapes to
    // silence; off shapes every sample. Audio thread, or before processing.
    void setSkipsSilence (bool shouldSkip) noexcept { skipsSilence = shouldSkip; }

private:
    void processTowards (float* const* channels, int numChannels, int numSamples, float driveGain, float mixAmount,
                         float outputGain) noexcept;

    LinearSmoother drive;
    LinearSmoother mix;
    LinearSmoother output;
    bool skipsSilence = true;
};
} // namespace lyr
