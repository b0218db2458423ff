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

namespace
{
// The instance the way a host leaves it after loading: the default program, no notes.
bool loadDefault (benchmark::State& state, lyr::host::LoadedPlugin& plugin, double rate, int blockSize)
{
    if (const auto error = lyr::host::loadPlugin (lyr::host::defaultBundle(), rate, blockSize, plugin); error.isNotEmpty())
    {
        state.SkipWithError (error.toRawUTF8());
        return false;
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    lyr::host::prepareStereo (*plugin.instance, rate, blockSize);
    return true;
}

// The share of one core the blocks took: CPU seconds per second of audio.
void reportCoreShare (benchmark::State& state, int blockSize, double rate)
{
    state.counters["core_share"] = benchmark::Counter ((double) blockSize / rate * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// No notes at all: what an idle instance costs with its output stages (speaker stage
// included, as the default program has it) running on silence.
void processBlockIdle (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr double rate = 48000.0;
    lyr::host::LoadedPlugin plugin;

    if (! loadDefault (state, plugin, rate, blockSize))
        return;

    auto& instance = *plugin.instance;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // Past every tail the load or preparation may have left (a few seconds of audio).
    for (int b = 0; b < (int) (4.0 * rate) / blockSize; ++b)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportCoreShare (state, blockSize, rate);
    instance.releaseResources();
}

// 256 notes held (16 keys on each of the 16 channels) with the default program and
// its polyphony raised to 256 through the host's parameter.
void processBlockHeldVoices (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int voices = (int) state.range (1);
    constexpr double rate = 48000.0;
    lyr::host::LoadedPlugin plugin;

    if (! loadDefault (state, plugin, rate, blockSize))
        return;

    auto& instance = *plugin.instance;
    const auto polyphonyId = juce::String ((juce::int64) ((juce::uint32) juce::String ("polyphony").hashCode() & 0x7fffffffu));
    bool polyphonySet = false;

    for (auto* parameter : instance.getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            hosted != nullptr && hosted->getParameterID() == polyphonyId)
        {
            // The range is 1..256: its top is 256.
            hosted->beginChangeGesture();
            hosted->setValueNotifyingHost (hosted->getValueForText (juce::String (voices)));
            hosted->endChangeGesture();
            polyphonySet = true;
        }
    }

    if (! polyphonySet)
    {
        state.SkipWithError ("the instance has no polyphony parameter");
        return;
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    // One block for the parameter to arrive, then every note at once; the attacks and
    // decays settle before the timing starts.
    for (int b = 0; b < 1 + (int) (0.5 * rate) / blockSize; ++b)
    {
        midi.clear();

        if (b == 1)
            for (int v = 0; v < voices; ++v)
                midi.addEvent (juce::MidiMessage::noteOn (1 + v / 16, 52 + v % 16, (juce::uint8) 90), 0);

        buffer.clear();
        instance.processBlock (buffer, midi);
    }

    midi.clear();

    for (auto _ : state)
    {
        buffer.clear();
        instance.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    reportCoreShare (state, blockSize, rate);
    instance.releaseResources();
}
} // namespace

BENCHMARK (processBlockIdle)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (processBlockHeldVoices)->ArgNames ({ "block", "voices" })->Args ({ 512, 256 })->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
