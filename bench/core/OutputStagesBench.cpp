// Cost of the stages after the voices at 48 kHz in blocks of 512 samples. One
// iteration is one second of stereo audio, so the time per iteration is the work per
// second of audio: 10 ms per iteration is 1 % of a core.

#include "engine/MasterGain.h"
#include "engine/SampleRateReducer.h"
#include "engine/SaturationStage.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int secondOfAudio = 48000;

// One second of a stereo signal with some spectrum in it: two tones and a slow swell.
struct Source
{
    std::vector<float> left, right;

    Source() : left (secondOfAudio), right (secondOfAudio)
    {
        for (int i = 0; i < secondOfAudio; ++i)
        {
            const double t = i / rate;
            const double swell = 0.5 + 0.4 * std::sin (2.0 * 3.14159265358979 * 0.7 * t);
            left[(size_t) i] = (float) (swell * (0.6 * std::sin (2.0 * 3.14159265358979 * 261.6 * t) + 0.2 * std::sin (2.0 * 3.14159265358979 * 3520.0 * t)));
            right[(size_t) i] = (float) (swell * (0.6 * std::sin (2.0 * 3.14159265358979 * 329.6 * t) + 0.2 * std::sin (2.0 * 3.14159265358979 * 5274.0 * t)));
        }
    }
};

const Source& source()
{
    static const Source s;
    return s;
}

// Feeds one second of audio block by block through process (buffer, blockIndex).
template <typename Process>
void runSeconds (benchmark::State& state, Process&& process)
{
    const juce::ScopedNoDenormals noDenormals;
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto& src = source();

    for (auto _ : state)
    {
        int block = 0;

        for (int start = 0; start < secondOfAudio; start += blockSize, ++block)
        {
            const int n = std::min (blockSize, secondOfAudio - start);
            buffer.setSize (2, n, false, false, true);
            buffer.copyFrom (0, 0, src.left.data() + start, n);
            buffer.copyFrom (1, 0, src.right.data() + start, n);
            process (buffer, block);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();
        }
    }
}

// Copying the source into the block, which every case below includes.
void copyOnly (benchmark::State& state)
{
    runSeconds (state, [] (juce::AudioBuffer<float>&, int) {});
}

// Arguments: reducer mode (0 hold, 1 linear, 2 sinc), post filter (0 off, 1 on at
// 100 %, 12 dB per octave), target rate in Hz.
void reducer (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const bool postFilter = state.range (1) != 0;
    const float target = (float) state.range (2);

    lyr::SampleRateReducer stage;
    stage.prepare (rate);

    runSeconds (state, [&] (juce::AudioBuffer<float>& buffer, int) {
        stage.process (buffer, target, 10, mode, postFilter, 100.0f, 1);
    });
}

// Argument: 0 settled settings, 1 a new drive every block so the ramps never end.
void saturation (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    lyr::SaturationStage stage;
    stage.prepare (rate);

    runSeconds (state, [&] (juce::AudioBuffer<float>& buffer, int block) {
        const float drive = moving ? (float) (block % 2) * 12.0f : 6.0f;
        stage.process (buffer, drive, 0.5f, -3.0f);
    });
}

// Argument: 0 settled level, 1 a new level every block.
void masterGain (benchmark::State& state)
{
    const bool moving = state.range (0) != 0;
    lyr::MasterGain gain;
    gain.prepare (rate, -6.0f);

    runSeconds (state, [&] (juce::AudioBuffer<float>& buffer, int block) {
        gain.process (buffer, moving ? (float) (block % 2) * -6.0f : -6.0f);
    });
}

// Reducer, saturation and master gain as the default tone sets them (reducer at
// 24 kHz, 10 bits, hold, no post filter; saturation 6 dB, mix 0.5, -3 dB; -6 dB).
void defaultChain (benchmark::State& state)
{
    lyr::SampleRateReducer reducerStage;
    lyr::SaturationStage saturationStage;
    lyr::MasterGain gain;
    reducerStage.prepare (rate);
    saturationStage.prepare (rate);
    gain.prepare (rate, -6.0f);

    runSeconds (state, [&] (juce::AudioBuffer<float>& buffer, int) {
        reducerStage.process (buffer, 24000.0f, 10, 0, false, 100.0f, 1);
        saturationStage.process (buffer, 6.0f, 0.5f, -3.0f);
        gain.process (buffer, -6.0f);
    });
}
} // namespace

BENCHMARK (copyOnly)->Unit (benchmark::kMillisecond);
BENCHMARK (reducer)
    ->ArgNames ({ "mode", "post", "target" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 24000 } })
    ->Args ({ 0, 0, 48000 })
    ->Args ({ 2, 1, 8000 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (saturation)->ArgName ("moving")->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (masterGain)->ArgName ("moving")->DenseRange (0, 1)->Unit (benchmark::kMillisecond);
BENCHMARK (defaultChain)->Unit (benchmark::kMillisecond);
