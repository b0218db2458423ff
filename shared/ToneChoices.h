#pragma once

namespace lyr
{
// The choices of the tone's choice parameters. A tone record stores each choice as
// its parameter's integer value (the parameter table and stored presets address it
// that way); code that acts on a choice reads it through `choiceOf` and these names.
// A value outside the list (only a record nobody validated holds one) falls to each
// reader's default branch.

enum class StandardPitchInputMode : int
{
    cents = 0,
    a4Hz = 1,
    crystalKHz = 2
};

// The shape of one envelope stage.
enum class EnvelopeCurve : int
{
    linear = 0,
    exponential = 1
};

enum class LfoWaveform : int
{
    sine = 0,
    triangle = 1
};

enum class FilterType : int
{
    bypass = 0,
    lowPass = 1,
    highPass = 2,
    bandPass = 3
};

// How velocity scales the filter cutoff.
enum class FilterVelocityMode : int
{
    linear = 0,
    logarithmic = 1
};

enum class VelocityCurve : int
{
    linear = 0,
    soft = 1,
    hard = 2,
    fixed = 3
};

// How a voice reads between stored frames.
enum class SampleInterpolationMode : int
{
    nearest = 0,
    linearOrLanczos = 1, // linear with FIR order 0, else Lanczos of that order
    windowedSinc = 2,    // 16 taps, band-limited when reading faster than the source
    heldSmoothed = 3     // nearest, then the voice's one-pole smoother
};

// How the reducer rebuilds the host rate from its held samples.
enum class ReducerMode : int
{
    hold = 0,
    linear = 1,
    sinc = 2
};

// The older spelling of "linear with a third-order FIR", from before the FIR order
// was a parameter of its own. Readers of stored tones turn it into linearOrLanczos
// with order 3 (an order already set is kept); writers never produce it.
constexpr int legacyInterpolationModeValue = 4;

template <typename Choice>
constexpr Choice choiceOf (int value) noexcept
{
    return static_cast<Choice> (value);
}

template <typename Choice>
constexpr int valueOf (Choice choice) noexcept
{
    return static_cast<int> (choice);
}
} // namespace lyr
