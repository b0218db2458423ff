#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lyr
{
// The reverb after the voices: JUCE's Freeverb-style reverb driven by the tone's
// reverb values. prepare and reset run in prepareToPlay / releaseResources (no block
// is processed meanwhile); process and reset run on the audio thread. Not shared
// between threads otherwise, so nothing here is atomic.
class ReverbStage
{
public:
    // The reverb's comb and all-pass lengths are whole samples scaled from 44.1 kHz; below
    // a few hundred hertz the shortest becomes empty (reads out of bounds, divides by
    // zero), and far above the highest host rates the length arithmetic overflows. A
    // broken host rate is therefore clamped into this range before it reaches the reverb.
    static constexpr double minimumReverbRate = 1000.0;
    static constexpr double maximumReverbRate = 768000.0;

    // Message side: a dry-only setting at the given rate with every buffer cleared.
    // Allocates when the rate changes the buffer lengths.
    void prepare (double sampleRate);

    // Audio thread: reverb in place on channels 0 and 1 (stereo pair) or on channel 0
    // alone for a mono buffer; other channels are left untouched. Allocates nothing.
    void process (juce::AudioBuffer<float>& buffer, float dryWet, float roomSize, float damping,
                  float width, bool freeze) noexcept;

    // Clears every comb and all-pass buffer, so a frozen or ringing tail stops at once.
    void reset() noexcept;

    // The rate actually handed to the reverb for a requested host rate.
    static double reverbRateFor (double sampleRate) noexcept;

    const juce::Reverb::Parameters& getParameters() const noexcept { return reverb.getParameters(); }

private:
    juce::Reverb reverb;
};

// Seconds the reverb keeps sounding after its input stops, for the host's tail length.
double reverbTailSeconds (float roomSize, bool freeze) noexcept;
} // namespace lyr
