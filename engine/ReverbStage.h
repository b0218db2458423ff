#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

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
    // Once the input is silent and the output has stayed below the silence floor for
    // longer than the longest delay line, or the input has been silent for the whole
    // tail the stage reports (unless frozen), the buffers are cleared and the stage
    // sleeps: it passes the silent input through untouched until sound arrives again.
    void process (juce::AudioBuffer<float>& buffer, float dryWet, float roomSize, float damping,
                  float width, bool freeze) noexcept;

    // Clears every comb and all-pass buffer, so a frozen or ringing tail stops at once.
    void reset() noexcept;

    // True while the stage sleeps on silent input with its buffers cleared.
    bool isAsleep() const noexcept { return asleep; }

    // The reverb's rounding keeps a faint limit cycle going forever (about -140 to
    // -115 dBFS, louder for larger rooms); below this level its output is silence.
    static constexpr float silenceFloor = 1.0e-6f; // -120 dBFS

    // The rate actually handed to the reverb for a requested host rate.
    static double reverbRateFor (double sampleRate) noexcept;

    const juce::Reverb::Parameters& getParameters() const noexcept { return reverb.getParameters(); }

private:
    juce::Reverb reverb;

    void runReverb (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    double rate = 44100.0;

    // Samples of quiet output (below silenceFloor, on silent input) that prove every comb
    // and all-pass line has emptied: longer than the longest line at the prepared rate.
    int quietSamplesNeeded = 4410;
    int quietSamples = 0;
    std::int64_t silentInputSamples = 0;
    bool asleep = true; // a freshly cleared reverb on silent input has nothing to say

    // A cleared reverb turns silence into exact silence, so while asleep it runs only
    // until its gain smoothers have reached the latest parameters (the library's 10 ms
    // ramps); a later wake-up then sounds exactly as if it had run all along.
    juce::Reverb::Parameters lastParameters;
    int settleSamplesNeeded = 441;
    int settleSamplesLeft = 0;
};

// Seconds the reverb keeps sounding after its input stops, for the host's tail length.
double reverbTailSeconds (float roomSize, bool freeze) noexcept;
} // namespace lyr
