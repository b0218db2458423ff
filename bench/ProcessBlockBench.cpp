// processBlock of the built bundle at 48 kHz, driven as a host drives it.

#include "host/HeadlessHost.h"
#include "host/Render.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlockAt48k (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr double rate = 48000.0;

    lyr::host::LoadedPlugin plugin;

    if (const auto error = lyr::host::loadPlugin (lyr::host::defaultBundle(), rate, blockSize, plugin); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    auto& instance = *plugin.instance;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    lyr::host::prepareStereo (instance, rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    int block = 0;

    for (auto _ : state)
    {
        midi.clear();

        // A chord every 48 blocks keeps voices sounding through the run.
        if (block++ % 48 == 0)
            for (int key : { 48, 55, 60, 64, 67, 72 })
                midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 90), 0);

        buffer.clear();
        instance.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
    instance.releaseResources();
}

// Out of line so that an instruction count can take the timed blocks alone
// (valgrind --tool=callgrind --toggle-collect='*processIdleBlock*').
[[gnu::noinline]] void processIdleBlock (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer,
                                         juce::MidiBuffer& midi)
{
    buffer.clear();
    instance.processBlock (buffer, midi);
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
}

// An instance left open with no notes: the default program's whole chain on silence,
// as most instances in a session spend most of their time.
void processBlockIdleAt48k (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr double rate = 48000.0;

    lyr::host::LoadedPlugin plugin;

    if (const auto error = lyr::host::loadPlugin (lyr::host::defaultBundle(), rate, blockSize, plugin); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    auto& instance = *plugin.instance;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    lyr::host::prepareStereo (instance, rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Past the first seconds, in which what the program's start left in the stages dies away.
    for (int i = 0; i < (int) (4.0 * rate) / blockSize; ++i)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }

    for (auto _ : state)
        processIdleBlock (instance, buffer, midi);

    const double blockSeconds = (double) blockSize / rate;
    state.SetItemsProcessed (state.iterations() * blockSize);
    const auto perBlock = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
    state.counters["ns_per_block"] = benchmark::Counter ((double) state.iterations() * 1.0e-9, perBlock);
    // Share of one core the instance takes at real time, in percent.
    state.counters["core_percent"] = benchmark::Counter ((double) state.iterations() * blockSeconds / 100.0, perBlock);
    instance.releaseResources();
}
} // namespace

BENCHMARK (processBlockAt48k)->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockIdleAt48k)->Arg (512)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
