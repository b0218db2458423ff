// Cost of the windowed sample reads, on their own and inside the voice loop.
//
// Each benchmark also reports a running total of what it has done over all its runs
// ("reads_total", "voice_frames_total"): with callgrind collecting only inside
// readBurst or lyr::VoiceEngine::renderBlock, the instruction count divided by that
// total is the count per read or per voice-frame, e.g.
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*readBurst*'
//     bench/lyr_bench_core --benchmark_filter='windowedRead/mode:2/.*'

#include "engine/VoiceEngine.h"
#include "engine/readkernels/PolyphaseWeightTables.h"
#include "engine/readkernels/SampleReadKernels.h"
#include "shared/ToneParameters.h"
#include "support/SyntheticBank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

namespace
{
constexpr int burstReads = 512;

struct Walk
{
    double position = 40.0;
    double step = 1.0;
    double wrap = 0.0;
};

// A block of reads walking forward through one sample, as a voice does.
__attribute__ ((noinline)) float readBurst (const lyr::BankSample& sample, int channels, int mode, int order,
                                            Walk& walk) noexcept
{
    float sum = 0.0f;
    float out[2] {};

    for (int i = 0; i < burstReads; ++i)
    {
        lyr::readSampleFrame (sample, channels, walk.position, mode, order, walk.step, out);
        sum += out[0] + out[channels - 1];
        walk.position += walk.step;
        if (walk.position >= walk.wrap)
            walk.position -= walk.wrap - 40.0;
    }

    return sum;
}

// Per benchmark and argument set (the library version in use gives no run name).
double& runningTotal (const char* benchmarkName, const benchmark::State& state, std::size_t arguments)
{
    static std::map<std::string, double> totals;
    std::string key = benchmarkName;
    for (std::size_t i = 0; i < arguments; ++i)
        key += "/" + std::to_string (state.range (i));
    return totals[key];
}

// mode, order: the reader; step in thousandths (an irrational-ish step so every
// fraction of a frame is visited); channels 1 or 2.
void windowedRead (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int order = (int) state.range (1);
    const double step = (double) state.range (2) / 1000.0 + 1.0e-4 * std::sqrt (2.0);
    const int channels = (int) state.range (3);
    lyr::readkernels::preparePolyphaseWeightTables(); // as the voice engine does

    const int frames = 1 << 16;
    auto left = lyr::test::sineWave (frames, 0.01);
    auto right = lyr::test::sineWave (frames, 0.013);
    const auto sample = lyr::test::makeSample (std::move (left), 48000.0, 60, 16,
                                               channels == 2 ? std::move (right) : std::vector<float> {});
    Walk walk;
    walk.step = step;
    walk.wrap = (double) (frames - 64);
    float sum = 0.0f;

    for (auto _ : state)
        sum += readBurst (sample, channels, mode, order, walk);

    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations() * burstReads);
    double& total = runningTotal (__func__, state, 4);
    total += (double) state.iterations() * burstReads;
    state.counters["reads_total"] = total;
}

// The voice loop around the reads: 64 voices, blocks of 512 at 48 kHz, envelopes and
// LFO running; filter: 0 off, 1 static, 2 following its envelope. Keys: spread 0, the
// two octaves up to the root (every read at or below the source rate); spread 1, four
// octaves around it (about half the reads above the source rate, with longer kernels).
void voicesReading (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int order = (int) state.range (1);
    const int filter = (int) state.range (2);
    const int channels = (int) state.range (3);
    const bool spread = state.range (4) != 0;
    constexpr int voices = 64;
    constexpr int block = 512;

    std::vector<float> left (48000), right (48000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        left[i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * 261.0 * t)
                           + 0.2 * std::sin (2.0 * 3.14159265358979 * 783.0 * t));
        right[i] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * 262.0 * t)
                            + 0.1 * std::sin (2.0 * 3.14159265358979 * 1305.0 * t));
    }

    auto sample = lyr::test::withLoop (
        lyr::test::makeSample (std::move (left), 48000.0, 60, 16, channels == 2 ? std::move (right) : std::vector<float> {}),
        1000, 47000, 256);
    auto bank = lyr::test::makeBank ({ sample }, { lyr::test::makeRegion (0, 127) });

    lyr::VoiceEngine engine;
    engine.prepare (48000.0, block);
    engine.setBank (bank.get());
    engine.setPolyphony (voices);

    lyr::ToneParameters tone;
    tone.sampleInterpolationMode = mode;
    tone.sampleFirOrder = order;
    tone.filterEnabled = filter != 0;
    tone.filterEnvelopeAmountOctaves = filter == 2 ? 3.0f : 0.0f;
    tone.filterEnvelopeSustain = 0.3f;
    tone.lfoEnabled = true;
    tone.lfoPmdCents = 20.0f;
    tone.lfoAmd = 0.1f;
    tone.sustain = 0.8f;
    tone.retriggerCutoffEnabled = false;
    const auto settings = lyr::makeVoiceEngineSettings (tone);

    for (int v = 0; v < voices; ++v)
        engine.noteOn (1 + v % 16, spread ? 36 + (v * 3) % 48 : 36 + v % 25, 0.8f, settings);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    double frames = 0.0;

    for (auto _ : state)
    {
        buffer.clear();
        engine.renderBlock (buffer, midi, settings);
        frames += (double) block * engine.getNumActiveVoices();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    double& total = runningTotal (__func__, state, 5);
    total += frames;
    state.counters["voice_frames_total"] = total;
    state.counters["ns_per_voice_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine.setBank (nullptr);
    engine.resetAll();
}
} // namespace

BENCHMARK (windowedRead)
    ->ArgNames ({ "mode", "order", "step_milli", "channels" })
    ->ArgsProduct ({ { 2 }, { 0 }, { 700, 1300 }, { 1, 2 } })
    ->ArgsProduct ({ { 1 }, { 1, 4, 8, 16, 32 }, { 700, 1300 }, { 1, 2 } });

BENCHMARK (voicesReading)
    ->ArgNames ({ "mode", "order", "filter", "channels", "spread" })
    ->ArgsProduct ({ { 2 }, { 0 }, { 1, 2 }, { 1 }, { 0, 1 } })
    ->ArgsProduct ({ { 1 }, { 8, 32 }, { 2 }, { 2 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);
