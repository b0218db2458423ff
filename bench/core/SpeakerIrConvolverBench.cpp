// Cost of the speaker stage and of the convolution partitioning it relies on, at 48 kHz
// with two 2-second stereo responses; and prepare time and memory for a response set
// that fills the whole sample budget.

#include "engine/SpeakerIrConvolver.h"
#include "support/DecayingNoiseResponse.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

lyr::SpeakerImpulseResponse decayingNoise (const juce::String& id, int frames, int seed)
{
    return lyr::test::decayingNoiseResponse (id, frames, rate, seed, 6.0f);
}

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
}

// Seconds of audio per second of processing, and its inverse, the share of one core.
// Each timed block starts again from the same input, so nothing builds up from block to block.
void reportRealtime (benchmark::State& state, int blockSize)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
    state.counters["core_share"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::unique_ptr<lyr::SpeakerIrConvolver> twoSpeakerStage (int blockSize)
{
    lyr::SpeakerImpulseResponseList list;
    list.push_back (decayingNoise ("a", 2 * (int) rate, 1));
    list.push_back (decayingNoise ("b", 2 * (int) rate, 2));
    auto stage = lyr::SpeakerIrConvolver::create();
    std::ignore = lyr::adoptImpulseResponses (*stage, std::move (list)); // validated responses of our own
    stage->prepare (rate, blockSize, 2);
    return stage;
}

// The pair at the benchmark's block size with a buffer and a noise source, and a way to
// play it noise for a number of blocks, near on the first response, far on the second.
struct PairRun
{
    PairRun (const benchmark::State& state, int seed)
        : blockSize ((int) state.range (0)), stage (twoSpeakerStage (blockSize)), buffer (2, blockSize), random (seed)
    {
    }

    void playNoise (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            fillNoise (buffer, random);
            stage->process (buffer, 1, 2, 0.5f, 1.0f);
        }
    }

    const juce::ScopedNoDenormals noDenormals; // as processBlock runs
    int blockSize;
    std::unique_ptr<lyr::SpeakerIrConvolver> stage;
    juce::AudioBuffer<float> buffer;
    juce::Random random;
};

// The near and far speakers steady on two different 2-second responses.
void speakerPairSteady (benchmark::State& state)
{
    PairRun run (state, 3);
    // Past the crossfade from "identity" that the first blocks run.
    run.playNoise (100);

    fillNoise (run.buffer, run.random);
    const auto source = run.buffer;
    double worstBlock = 0.0;

    for (auto _ : state)
    {
        run.buffer.makeCopyOf (source, true);
        const auto began = std::chrono::steady_clock::now();
        run.stage->process (run.buffer, 1, 2, 0.5f, 1.0f);
        worstBlock = std::max (worstBlock, std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count());
        benchmark::DoNotOptimize (run.buffer.getReadPointer (0));
    }

    reportRealtime (state, run.blockSize);
    // The blocks that carry a stage's transforms: the ordinary worst case, which the
    // first block after a silence is measured against.
    state.counters["worst_block_share"] = worstBlock * rate / run.blockSize;
}

// Every block's instructions for the pair, counted rather than timed, so the figure
// does not move with the machine's load: under callgrind (--collect-atstart=no) each
// block is collected alone and dumped, one file a block; without it this only runs.
// scripts/speaker-block-instructions.sh runs it and gives the median, p99 and worst.
// The blocks counted span several of the longest partition's periods, after both
// responses have filled with sound.
void speakerPairBlockInstructions (benchmark::State& state)
{
    PairRun run (state, 3);
    run.playNoise ((int) (2.5 * rate) / run.blockSize);

    for (auto _ : state)
        for (int i = 0; i < 32768 / run.blockSize; ++i)
        {
            fillNoise (run.buffer, run.random);
            CALLGRIND_TOGGLE_COLLECT;
            run.stage->process (run.buffer, 1, 2, 0.5f, 1.0f);
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS;
            benchmark::DoNotOptimize (run.buffer.getReadPointer (0));
        }
}

// The pair after the last note has died away: silent input long past both responses.
void speakerPairIdle (benchmark::State& state)
{
    PairRun run (state, 3);
    run.playNoise (100);

    // Three seconds of silence: longer than a response and its partitions.
    for (int i = 0; i < (int) (3.0 * rate) / run.blockSize; ++i)
    {
        run.buffer.clear();
        run.stage->process (run.buffer, 1, 2, 0.5f, 1.0f);
    }

    for (auto _ : state)
    {
        run.buffer.clear();
        run.stage->process (run.buffer, 1, 2, 0.5f, 1.0f);
        benchmark::DoNotOptimize (run.buffer.getReadPointer (0));
    }

    reportRealtime (state, run.blockSize);
}

// The first note after a silence: the block that wakes the sleeping pair, with the
// skipped count one block short of the engines' longest period, the most zeros they
// are fed to reach their block position. Reported beside the block's real-time budget.
void speakerPairWaking (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int) state.range (0);
    auto stage = twoSpeakerStage (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (5);
    fillNoise (buffer, random);
    const auto source = buffer;
    double worstBlock = 0.0;

    for (auto _ : state)
    {
        stage->resetTo (1, 2, 0.5f, 1.0f);

        for (int i = 0; i < lyr::SpeakerIrConvolver::maxHeadSize / blockSize - 1; ++i)
        {
            buffer.clear();
            stage->process (buffer, 1, 2, 0.5f, 1.0f);
        }

        buffer.makeCopyOf (source, true);
        const auto began = std::chrono::steady_clock::now();
        stage->process (buffer, 1, 2, 0.5f, 1.0f);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - began).count();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        worstBlock = std::max (worstBlock, seconds);
        state.SetIterationTime (seconds);
    }

    state.counters["worst_block_share"] = worstBlock * rate / blockSize;
}

// Not a timing: how far the stage's output lies from a plain double-precision sum, for a
// half-second response scaled to unit energy and a noise input at half scale, so that FFT
// back ends can be compared on accuracy as well as speed.
void speakerAccuracy (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int) state.range (0);
    constexpr int frames = (int) rate / 2;
    constexpr int length = 24576; // whole blocks of every size measured
    auto response = decayingNoise ("a", frames, 7);
    double energy = 0.0;

    for (int i = 0; i < frames; ++i)
        energy += (double) response.samples.getSample (0, i) * response.samples.getSample (0, i);

    response.samples.applyGain ((float) (1.0 / std::sqrt (energy)));
    juce::Random random (9);
    std::vector<float> input ((size_t) length);

    for (auto& x : input)
        x = (random.nextFloat() * 2.0f - 1.0f) * 0.5f;

    std::vector<double> exact ((size_t) length, 0.0);
    const float* h = response.samples.getReadPointer (0);

    for (int n = 0; n < length; ++n)
        for (int k = 0; k <= n && k < frames; ++k)
            exact[(size_t) n] += (double) h[k] * input[(size_t) (n - k)];

    double worst = 0.0, peak = 0.0;

    for (auto _ : state)
    {
        lyr::SpeakerImpulseResponseList list;
        list.push_back (response);
        auto stage = lyr::SpeakerIrConvolver::create();
        std::ignore = lyr::adoptImpulseResponses (*stage, std::move (list));
        stage->prepare (rate, blockSize, 2);
        stage->resetTo (1, 1, 0.0f, 1.0f);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int start = 0; start < length; start += blockSize)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, input[(size_t) (start + i)]);

            stage->process (buffer, 1, 1, 0.0f, 1.0f);

            for (int i = 0; i < blockSize; ++i)
            {
                worst = std::max (worst, std::abs ((double) buffer.getSample (0, i) - exact[(size_t) (start + i)]));
                peak = std::max (peak, std::abs (exact[(size_t) (start + i)]));
            }
        }
    }

    state.counters["worst_error"] = worst;
    state.counters["peak"] = peak;
}

// The default tone: both sides on "identity" with the default wet mix.
void speakerPairIdentity (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs
    const int blockSize = (int) state.range (0);
    auto stage = twoSpeakerStage (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (6);
    fillNoise (buffer, random);
    const auto source = buffer;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        stage->process (buffer, 0, 0, 0.0f, 0.35f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtime (state, blockSize);
}

// The blocks of one crossfade on each side (near 1 -> 2 and far 2 -> 1, then back), timed
// after each side has played its response steadily for a while: a fade resets the engine
// it fades to, so fades back to back would never reach the long FFT blocks of the tails.
void speakerPairCrossfading (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    const int blockSize = (int) state.range (0);
    auto stage = twoSpeakerStage (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (4);
    fillNoise (buffer, random);
    const auto source = buffer;
    int nearRequest = 1, farRequest = 2;
    double fadeSeconds = 0.0, audioSeconds = 0.0, worstBlock = 0.0;

    auto processOne = [&] {
        buffer.makeCopyOf (source, true);
        stage->process (buffer, nearRequest, farRequest, 0.5f, 1.0f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    };

    for (auto _ : state)
    {
        for (int done = 0; done < 3 * (int) rate / 10 || stage->isNearFading(); done += blockSize)
            processOne();

        std::swap (nearRequest, farRequest);
        int fadeSamples = 0;
        const auto started = std::chrono::steady_clock::now();

        do
        {
            const auto blockStarted = std::chrono::steady_clock::now();
            processOne();
            const std::chrono::duration<double> blockTime = std::chrono::steady_clock::now() - blockStarted;
            worstBlock = std::max (worstBlock, blockTime.count());
            fadeSamples += blockSize;
        } while (stage->isNearFading() || stage->isFarFading());

        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        state.SetIterationTime (elapsed.count());
        fadeSeconds += elapsed.count();
        audioSeconds += fadeSamples / rate;
    }

    state.counters["core_share"] = fadeSeconds / juce::jmax (1.0e-9, audioSeconds);
    state.counters["fade_blocks"] = std::ceil (0.02 * rate / blockSize);
    state.counters["worst_block_share"] = worstBlock / (blockSize / rate);
}

// One library engine on one 2-second stereo response: head 0 is uniform partitioning.
void convolutionPartitioning (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs
    const int blockSize = (int) state.range (0);
    const int head = (int) state.range (1);
    juce::dsp::ConvolutionMessageQueue queue (16);
    juce::dsp::Convolution engine (juce::dsp::Convolution::NonUniform { head }, queue);
    auto response = decayingNoise ("a", 2 * (int) rate, 1);
    engine.loadImpulseResponse (std::move (response.samples), rate, juce::dsp::Convolution::Stereo::yes,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    engine.prepare ({ rate, (juce::uint32) blockSize, 2 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (5);
    fillNoise (buffer, random);
    const auto source = buffer;
    juce::dsp::AudioBlock<float> block (buffer);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        engine.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportRealtime (state, blockSize);
    state.counters["latency"] = engine.getLatency();
}

// What a crossfade adds to its first block on each side: the engine it fades to is reset,
// which clears the engine's whole input history (about four floats per response frame
// and channel for the tail).
void convolutionReset (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr int frames = 2 * (int) rate;
    juce::dsp::ConvolutionMessageQueue queue (16);
    juce::dsp::Convolution engine (juce::dsp::Convolution::NonUniform { lyr::SpeakerIrConvolver::headSizeFor (blockSize, frames) },
                                   queue);
    auto response = decayingNoise ("a", frames, 1);
    engine.loadImpulseResponse (std::move (response.samples), rate, juce::dsp::Convolution::Stereo::yes,
                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    engine.prepare ({ rate, (juce::uint32) blockSize, 2 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (8);
    fillNoise (buffer, random);
    juce::dsp::AudioBlock<float> block (buffer);
    double worst = 0.0, total = 0.0;

    for (auto _ : state)
    {
        // A whole response length of playing first: the library clears only the parts of
        // its history written since the last reset.
        for (int done = 0; done < frames; done += blockSize)
            engine.process (juce::dsp::ProcessContextReplacing<float> (block));

        const auto started = std::chrono::steady_clock::now();
        engine.reset();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        state.SetIterationTime (elapsed.count());
        worst = std::max (worst, elapsed.count());
        total += elapsed.count();
    }

    state.counters["share_of_block"] = total / (double) juce::jmax ((int64_t) 1, (int64_t) state.iterations()) / (blockSize / rate);
    state.counters["worst_share_of_block"] = worst / (blockSize / rate);
}

double residentMiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}

double peakMiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmHWM:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}

// Fifteen stereo responses that, with "identity", fill the 64 MiB sample budget.
void prepareBudgetFillingSet (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals; // as processBlock runs
    const int blockSize = (int) state.range (0);
    constexpr int frames = 559240; // 15 x 2 x 559240 x 4 bytes + identity's 8 <= 64 MiB

    for (auto _ : state)
    {
        state.PauseTiming();
        lyr::SpeakerImpulseResponseList list;

        for (int i = 0; i < 15; ++i)
            list.push_back (decayingNoise ("ir" + juce::String (i), frames, 10 + i));

        auto stage = lyr::SpeakerIrConvolver::create();
        const auto error = lyr::adoptImpulseResponses (*stage, std::move (list));

        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }

        {
            std::ofstream ("/proc/self/clear_refs") << "5";
        } // restart the peak count
        const double before = residentMiB();
        state.ResumeTiming();

        stage->prepare (rate, blockSize, 2);

        state.PauseTiming();
        state.counters["engines"] = stage->getNumEngines();
        state.counters["resident_MiB"] = residentMiB() - before;
        state.counters["peak_MiB"] = peakMiB() - before;
        stage.reset();
        state.ResumeTiming();
    }
}
// Preparation of the two 2-second stereo responses the processing benchmarks play.
void prepareTwoSpeakerPair (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);

    for (auto _ : state)
    {
        state.PauseTiming();
        lyr::SpeakerImpulseResponseList list;
        list.push_back (decayingNoise ("a", 2 * (int) rate, 1));
        list.push_back (decayingNoise ("b", 2 * (int) rate, 2));
        auto stage = lyr::SpeakerIrConvolver::create();
        std::ignore = lyr::adoptImpulseResponses (*stage, std::move (list));
        state.ResumeTiming();

        stage->prepare (rate, blockSize, 2);

        state.PauseTiming();
        stage.reset();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (speakerPairSteady)->Arg (64)->Arg (128)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (speakerPairBlockInstructions)->Arg (32)->Arg (64)->Arg (128)->Iterations (1);
BENCHMARK (speakerPairIdle)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (speakerPairWaking)->Arg (64)->Arg (512)->UseManualTime()->Iterations (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (speakerAccuracy)->Arg (64)->Arg (512)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (speakerPairIdentity)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (speakerPairCrossfading)->Arg (64)->Arg (128)->Arg (512)->UseManualTime()->Unit (benchmark::kMicrosecond);
BENCHMARK (convolutionPartitioning)
    ->ArgsProduct ({ { 64, 128, 512 }, { 0, 256, 1024, 2048, 4096, 8192 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (convolutionReset)->Arg (64)->Arg (512)->UseManualTime()->Iterations (40)->Unit (benchmark::kMicrosecond);
BENCHMARK (prepareTwoSpeakerPair)->Arg (64)->Arg (512)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (prepareBudgetFillingSet)->Arg (64)->Arg (512)->Iterations (1)->Unit (benchmark::kMillisecond);
