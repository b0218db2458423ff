// Host program switches through the processor, in process, the way a host makes them:
// setCurrentProgram on the host's UI thread (the thread that built the instance), then
// audio blocks until the new program has been switched in behind the fade and plays.
// Also the process's memory after the first visit of every program and after cycling
// through them all several times.

#include "engine/SwitchFade.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Enough blocks for the fade out, the block that adopts the new program, and the fade in.
int blocksUntilAudible()
{
    const int ramp = (int) std::ceil (rate * lyr::SwitchFade::rampSeconds);
    return (2 * ramp + blockSize - 1) / blockSize + 2;
}

struct Instance
{
    VeloranOpalKeysAudioProcessor processor;
    juce::AudioBuffer<float> block { 2, blockSize };
    juce::MidiBuffer midi;

    Instance() { processor.prepareToPlay (rate, blockSize); }
    ~Instance() { processor.releaseResources(); }

    void render (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            processor.processBlock (block, midi);
    }

    // Switches and waits until the new program is audible: the fade has let it in and
    // its bank plays. A program without project asks the loader for its bank through the
    // asynchronous update, which is served here as the host's UI thread would.
    void switchTo (int program)
    {
        processor.setCurrentProgram (program);
        render (blocksUntilAudible());

        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (processor.getBankStore().getLoadedBankId() != processor.getProgramController().getSelection().requestedBankId)
        {
            if (std::chrono::steady_clock::now() > giveUp)
            {
                std::fprintf (stderr, "program %d: bank %s never arrived\n", program,
                              processor.getProgramController().getSelection().requestedBankId.toRawUTF8());
                break;
            }

            processor.servePendingWork();
            std::this_thread::yield();
        }

        // The host's next call on its UI thread.
        processor.servePendingWork();

        if (processor.getCurrentProgram() != program)
            std::fprintf (stderr, "program %d did not switch in\n", program);
    }
};

double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

struct MemoryFigures
{
    double heapMiB = 0.0; // in use: small blocks plus mmapped blocks
    double rssMiB = 0.0;
};

MemoryFigures measureMemory()
{
    const auto info = mallinfo2();
    MemoryFigures figures;
    figures.heapMiB = (double) (info.uordblks + info.hblkhd) / 1048576.0;

    long pages = 0, residentPages = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> residentPages;
    figures.rssMiB = (double) residentPages * (double) sysconf (_SC_PAGESIZE) / 1048576.0;
    return figures;
}

// Every ordered pair of distinct programs, timed from the host's call until the new
// program plays; counters give min, median and max over the pairs of the last pass.
void BM_ProgramSwitchEveryPair (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Instance instance;
    const int programs = instance.processor.getNumPrograms();

    for (int p = 0; p < programs; ++p)
        instance.switchTo (p);

    std::vector<double> times;

    for (auto _ : state)
    {
        times.clear();

        for (int from = 0; from < programs; ++from)
            for (int to = 0; to < programs; ++to)
            {
                if (from == to)
                    continue;

                state.PauseTiming();
                instance.switchTo (from);
                state.ResumeTiming();

                const auto start = std::chrono::steady_clock::now();
                instance.switchTo (to);
                times.push_back (millisecondsSince (start));
            }
    }

    std::sort (times.begin(), times.end());
    state.counters["pairs"] = (double) times.size();
    state.counters["min_ms"] = times.front();
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
}
BENCHMARK (BM_ProgramSwitchEveryPair)->Unit (benchmark::kMillisecond)->Iterations (3);

// Heap in use and resident size after the first visit of every program, then after
// cycling through all programs again and again; the counters hold the growth.
void BM_ProgramSwitchMemory (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;

    for (auto _ : state)
    {
        auto instance = std::make_unique<Instance>();
        const int programs = instance->processor.getNumPrograms();
        const auto start = measureMemory();
        std::printf ("after construction (program %d): heap %.2f MiB, rss %.2f MiB\n",
                     instance->processor.getCurrentProgram(), start.heapMiB, start.rssMiB);

        for (int p = 0; p < programs; ++p)
        {
            instance->switchTo (p);
            const auto m = measureMemory();
            std::printf ("first visit of program %2d: heap %.2f MiB, rss %.2f MiB, banks %.2f MiB (%s)\n", p, m.heapMiB,
                         m.rssMiB, (double) instance->processor.getBankStore().getResidentBytes().value_or (0) / 1048576.0,
                         instance->processor.getProgramController().getSelection().requestedBankId.toRawUTF8());
        }

        const auto first = measureMemory();
        MemoryFigures after;

        for (int cycle = 1; cycle <= 5; ++cycle)
        {
            for (int p = 0; p < programs; ++p)
                instance->switchTo (p);

            after = measureMemory();
            std::printf ("after cycle %d: heap %.2f MiB, rss %.2f MiB\n", cycle, after.heapMiB, after.rssMiB);
        }

        state.counters["start_heap_MiB"] = start.heapMiB;
        state.counters["start_rss_MiB"] = start.rssMiB;
        state.counters["first_heap_MiB"] = first.heapMiB;
        state.counters["first_rss_MiB"] = first.rssMiB;
        state.counters["heap_growth_MiB"] = after.heapMiB - first.heapMiB;
        state.counters["rss_growth_MiB"] = after.rssMiB - first.rssMiB;
    }
}
BENCHMARK (BM_ProgramSwitchMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
} // namespace
