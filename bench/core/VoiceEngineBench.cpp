// Voice rendering cost per read mode: 256 voices at 48 kHz with amplitude and filter
// envelopes and the LFO running, the filter off or on. Reports voice-frames per CPU
// second and the share of one core that 256 voices at 48 kHz take.

#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/SampleReadKernels.h"
#include "shared/ToneParameters.h"
#include "support/SyntheticBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int voiceCount = 256;

std::unique_ptr<lyr::SampleBank> benchBank (bool stereo)
{
    // One second of a tone with a few harmonics, looped with a crossfade; the second
    // channel of a stereo sample is the same tone a little detuned.
    auto makeTone = [] (double detune) {
        std::vector<float> tone (48000);
        for (size_t i = 0; i < tone.size(); ++i)
        {
            const double t = (double) i / 48000.0 * detune;
            tone[i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * 261.0 * t)
                               + 0.2 * std::sin (2.0 * 3.14159265358979 * 783.0 * t)
                               + 0.1 * std::sin (2.0 * 3.14159265358979 * 1305.0 * t));
        }
        return tone;
    };

    auto sample = lyr::test::withLoop (stereo ? lyr::test::makeSample (makeTone (1.0), 48000.0, 60, 16, makeTone (1.003))
                                              : lyr::test::makeSample (makeTone (1.0)),
                                       1000, 47000, 256);
    return lyr::test::makeBank ({ sample }, { lyr::test::makeRegion (0, 127) });
}

constexpr int warmUpBlocks = 48;

// The measured blocks alone, out of line so an instruction count can be limited to
// them (callgrind --toggle-collect on this function's name).
[[gnu::noinline]] void renderMeasuredBlock (lyr::VoiceEngine& engine, juce::AudioBuffer<float>& buffer,
                                            const juce::MidiBuffer& midi, const lyr::VoiceEngineSettings& settings)
{
    engine.renderBlock (buffer, midi, settings);
}

// mode: the tone's interpolation mode; order: its FIR order; filter: 0 off, 1 on with
// its envelope moving the cutoff, 2 on at a fixed cutoff; restarts: voices struck again per 256-sample block (8:
// each voice every 32 blocks, about 170 ms, so most envelopes are moving; 1: every
// 256 blocks, about 1.4 s, mostly sustaining). Keys spread over four octaves around
// the sample's root, so about half the reads run above the source rate. lfo: the LFO
// (pitch and amplitude) on or off; stereo: a two-channel sample instead of a mono one.
void renderVoices (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int order = (int) state.range (1);
    const int filter = (int) state.range (2);
    const int restarts = (int) state.range (3);
    const bool lfo = state.range (4) != 0;
    const bool stereo = state.range (5) != 0;

    auto bank = benchBank (stereo);
    lyr::VoiceEngine engine;
    engine.prepare (rate, blockSize);
    engine.setBank (bank.get());
    engine.setPolyphony (voiceCount);

    lyr::ToneParameters tone;
    tone.sampleInterpolationMode = mode;
    tone.sampleFirOrder = order;
    tone.filterEnabled = filter != 0;
    tone.filterEnvelopeAmountOctaves = filter == 1 ? 3.0f : 0.0f;
    tone.filterEnvelopeSustain = 0.3f;
    tone.lfoEnabled = lfo;
    tone.lfoPmdCents = 20.0f;
    tone.lfoAmd = 0.1f;
    tone.sustain = 0.8f;
    tone.retriggerCutoffEnabled = false;
    const auto settings = lyr::makeVoiceEngineSettings (tone);

    for (int v = 0; v < voiceCount; ++v)
        engine.noteOn (1 + v % 16, 36 + v % 48, 0.8f, settings);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    int block = 0;

    auto restartSome = [&] {
        midi.clear();
        for (int k = 0; k < restarts; ++k)
        {
            const int v = (block * restarts + k) % voiceCount;
            midi.addEvent (juce::MidiMessage::noteOff (1 + v % 16, 36 + v % 48), k);
            midi.addEvent (juce::MidiMessage::noteOn (1 + v % 16, 36 + v % 48, (juce::uint8) 100), k);
        }
        ++block;
        buffer.clear();
    };

    // A quarter of a second first, so the voices are past the attack they all began
    // with together and the measured blocks see the mix of stages the restarts keep.
    for (int i = 0; i < warmUpBlocks; ++i)
    {
        restartSome();
        engine.renderBlock (buffer, midi, settings);
    }

    for (auto _ : state)
    {
        restartSome();
        renderMeasuredBlock (engine, buffer, midi, settings);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double voiceFrames = (double) state.iterations() * blockSize * voiceCount;
    state.counters["voice_frames_per_s"] = benchmark::Counter (voiceFrames, benchmark::Counter::kIsRate);
    // CPU seconds per second of audio for 256 voices at 48 kHz: the share of one core.
    state.counters["core_share_256v"] = benchmark::Counter (voiceFrames / (voiceCount * rate),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["active_voices"] = engine.getNumActiveVoices();
    engine.setBank (nullptr);
    engine.resetAll();
}
} // namespace

void readModes (benchmark::internal::Benchmark* b)
{
    const int modes[][2] = { { 0, 0 }, { 1, 0 }, { 3, 0 }, { 2, 0 }, { 1, 4 }, { 1, 8 }, { 1, 16 }, { 1, 32 } };
    for (int restarts : { 1, 8 })
        for (int filter : { 0, 1 })
            for (const auto& m : modes)
                b->Args ({ m[0], m[1], filter, restarts, 1, 0 });

    // Linear, 16-tap and FIR 32 reads at a fixed cutoff without the LFO, and with the
    // cutoff moving and the LFO on; FIR 32 of a stereo sample.
    for (int restarts : { 1, 8 })
    {
        for (const auto& m : { std::array<int, 2> { 1, 0 }, std::array<int, 2> { 2, 0 } })
        {
            b->Args ({ m[0], m[1], 2, restarts, 0, 0 });
            b->Args ({ m[0], m[1], 2, restarts, 1, 0 });
        }

        b->Args ({ 1, 32, 1, restarts, 1, 1 });
        b->Args ({ 1, 32, 2, restarts, 0, 1 });
    }
}

BENCHMARK (renderVoices)
    ->ArgNames ({ "mode", "order", "filter", "restarts", "lfo", "stereo" })
    ->Apply (readModes)
    ->Unit (benchmark::kMillisecond);

namespace
{
// One read of a mono sample per iteration, walking forward at the given step (in
// thousandths), for the per-read cost of each reader on its own.
void readKernel (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int order = (int) state.range (1);
    const double step = (double) state.range (2) / 1000.0;
    lyr::readkernels::preparePolyphaseWeightTables(); // as the voice engine does
    const auto sample = lyr::test::makeSample (lyr::test::sineWave (1 << 16, 0.01));
    const double wrap = (double) ((1 << 16) - 64);
    double position = 40.0;
    float sum = 0.0f;

    for (auto _ : state)
    {
        sum += lyr::readSample (sample, 0, position, mode, order, step);
        position += step;
        if (position >= wrap)
            position -= wrap - 40.0;
    }

    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (readKernel)
    ->ArgNames ({ "mode", "order", "step_milli" })
    ->ArgsProduct ({ { 1 }, { 0, 4, 8, 16, 32 }, { 700, 1300 } })
    ->ArgsProduct ({ { 0, 2 }, { 0 }, { 700, 1300 } });
