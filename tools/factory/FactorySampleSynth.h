#pragma once

// Additive synthesis of one looped keyboard sample. A sound is a transient part (the
// strike: brighter harmonics, inharmonic partials, a noise burst, a level peak) that
// dies away completely by the end of the attack portion, followed by a steady,
// strictly periodic sustain whose loop holds a whole number of cycles. The loop
// therefore repeats the very same sample values and its seam cannot click.

#include "shared/SampleBank.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lyr::factory
{
// A partial that does not lie on the harmonic series; it sounds only during the
// attack portion. Frequency = ratio x the note's frequency.
struct InharmonicPartial
{
    double ratio = 1.0;
    double amplitude = 0.0;
    double decaySeconds = 0.05;
};

// Filtered white noise at the strike (hammer thump, key click).
struct NoiseBurst
{
    double amplitude = 0.0;
    double decaySeconds = 0.01;
    double lowPassHz = 0.0;  // 0 = none
    double highPassHz = 0.0; // 0 = none
};

struct SampleRecipe
{
    juce::String id;
    int rootNote = 60;
    double sampleRate = 44100.0;
    int storageBitDepth = 16;
    int numChannels = 1;

    double attackPortionSeconds = 0.25;
    double loopMinSeconds = 0.10;
    double loopMaxSeconds = 0.16;
    int loopCrossfadeFrames = 32;

    // Amplitudes of harmonics 1..n at time t (seconds from the strike), written into
    // `amplitudes` (already sized to n). From the end of the attack portion on it must
    // return the sustain spectrum, the same values every time.
    std::function<void (double t, std::vector<double>& amplitudes)> harmonicAmplitudes;
    int maxHarmonics = 48;
    bool randomHarmonicPhases = true;

    std::vector<InharmonicPartial> inharmonics;
    NoiseBurst noise;

    double attackRampSeconds = 0.001;
    double peakBoost = 1.0; // level at the strike relative to the sustain
    double peakDecaySeconds = 0.1;

    // Second channel: random phase offsets up to this many radians per harmonic, and a
    // level balance (-1 all left .. 1 all right, applied as 1 - b and 1 + b).
    double stereoPhaseSpread = 0.0;
    double stereoBalance = 0.0;

    uint64_t seed = 1;
    double targetLoopRms = 0.2;
};

// exp(-t / decay) faded to exactly 0 at the end of the attack portion, with zero
// slope there: the weight of everything transient.
double transientWeight (double t, double attackPortionSeconds, double decaySeconds) noexcept;

// Renders the recipe into a sample: PCM, root note, rate, bit depth and the sustain
// loop (loop end = last frame + 1; the repeated body, loop end - loop start - crossfade
// frames, holds whole cycles). Levels are set so the loop has the target RMS.
BankSample renderSample (const SampleRecipe& recipe);

// Peak magnitude over every channel of every sample.
float peakMagnitude (const std::vector<BankSample>& samples);

// Scales the PCM of every sample by the same factor.
void scaleSamples (std::vector<BankSample>& samples, double factor);
} // namespace lyr::factory
