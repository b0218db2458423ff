// What a host pays in instructions to bring the instrument up, counted by callgrind
// around each step (scripts/bench-startup.sh runs it and prints the table):
//
//   scan-and-first-instance  the module opened and scanned (JUCE's scan creates a probe
//                            instance), then the first instance created with program 0
//                            switched in, as a host does when it loads a session
//   later-instance           a second instance in the same process, the first one alive
//   prepare-first            prepareToPlay of the first instance (48 kHz, 512)
//   prepare-later            prepareToPlay of the second instance
//
// Run under valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no: each step
// is collected on its own and written as one dump named after it. Outside valgrind the
// client requests do nothing and the steps simply run.
//
// Usage: lyr_bench_startup [--plugin BUNDLE]

#include "host/HeadlessHost.h"
#include "host/Render.h"

#include <valgrind/callgrind.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Collects what `step` executes, on every thread, and dumps it under `name`.
template <typename Step>
void counted (const char* name, Step&& step)
{
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    step();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT (name);
}

bool programZeroReady (juce::AudioPluginInstance& instance, const char* which)
{
    if (instance.getNumPrograms() > 1 && instance.getCurrentProgram() == 0)
        return true;

    std::cerr << which << ": program 0 is not current (" << instance.getNumPrograms() << " programs, current "
              << instance.getCurrentProgram() << ")\n";
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::File bundle = lyr::host::defaultBundle();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--plugin" && i + 1 < argc)
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else
        {
            std::cerr << "usage: lyr_bench_startup [--plugin BUNDLE]\n";
            return 2;
        }
    }

    if (! bundle.exists())
    {
        std::cerr << "No plug-in bundle at " << bundle.getFullPathName() << "\n";
        return 1;
    }

    CALLGRIND_START_INSTRUMENTATION;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginInstance> first, later;
    juce::String error;

    counted ("scan-and-first-instance", [&] {
        format.findAllTypesForFile (types, bundle.getFullPathName());

        if (! types.isEmpty())
            first = format.createInstanceFromDescription (*types[0], rate, blockSize, error);
    });

    if (first == nullptr)
    {
        std::cerr << "The plug-in could not be created: " << error << "\n";
        return 1;
    }

    counted ("later-instance", [&] { later = format.createInstanceFromDescription (*types[0], rate, blockSize, error); });

    if (later == nullptr)
    {
        std::cerr << "The second instance could not be created: " << error << "\n";
        return 1;
    }

    if (! programZeroReady (*first, "first instance") || ! programZeroReady (*later, "later instance"))
        return 1;

    counted ("prepare-first", [&] { lyr::host::prepareStereo (*first, rate, blockSize); });
    counted ("prepare-later", [&] { lyr::host::prepareStereo (*later, rate, blockSize); });

    // Both instances play the same program the same way: a cheap start must not change
    // what is heard.
    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    double difference = 0.0;

    for (int block = 0; block < 32; ++block)
    {
        a.clear();
        b.clear();
        auto midiA = midi, midiB = midi;
        first->processBlock (a, midiA);
        later->processBlock (b, midiB);
        midi.clear();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                difference = juce::jmax (difference, (double) std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    }

    std::cout << "programs=" << first->getNumPrograms() << " program0=\"" << first->getProgramName (0)
              << "\" latency=" << first->getLatencySamples() << " max_difference=" << difference << "\n";

    first->releaseResources();
    later->releaseResources();
    later.reset();
    first.reset();
    return difference == 0.0 ? 0 : 1;
}
