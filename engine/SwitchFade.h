#pragma once

namespace lyr
{
// Takes a program switch through silence, so that what is swapped in the silence
// (stages with no history, a new tone) cannot step the output:
//  - closing ramps the chain's output down to exact zero, old tails included;
//  - opening starts the stages, reset, from an input that ramps up from zero, so the
//    stages' memory (speaker response, reverb, reducer) hears a smooth onset instead
//    of a step, and their output starts at zero with nothing to ramp at the end.
// Both ramps are raised cosines, which leave and reach their ends with zero slope.
//
// Threads: prepare from the host's activation calls while no block runs; everything
// else on the audio thread. No allocation.
class SwitchFade
{
public:
    static constexpr double rampSeconds = 0.005;

    // Ramp length from the sample rate (at least one sample); open, no ramp running.
    void prepare (double sampleRate) noexcept;

    // Starts the output down from wherever it is; a fade already closing goes on.
    void close() noexcept { closing = true; }

    // The output has reached zero and stays there until open().
    bool isClosed() const noexcept { return closing && outputPosition == 0; }
    bool isClosing() const noexcept { return closing; }

    // Samples of the closing ramp still to run before the output is silent; 0 when not
    // closing. The audio thread ends a span there to switch programs inside the block.
    int samplesUntilClosed() const noexcept { return closing ? outputPosition : 0; }

    // After the stages were reset: the output gate opens fully at once (the stages
    // hold nothing) and the stages' input ramps up from zero.
    void open() noexcept;

    // Nothing ramps: both process calls leave the signal untouched.
    bool isSettled() const noexcept { return ! closing && inputPosition == rampLength; }

    int getRampLength() const noexcept { return rampLength; }

    // Between the voices and the stages: the opening ramp, its first sample exactly zero.
    void processInput (float* const* channels, int numChannels, int numSamples) noexcept;

    // At the end of the chain: the closing ramp, its last sample exactly zero, and
    // zero from there on.
    void processOutput (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    float gainAt (int step) const noexcept;

    int rampLength = 1;
    int inputPosition = 1; // 0 is silence, rampLength full gain
    int outputPosition = 1;
    bool closing = false;
};
} // namespace lyr
