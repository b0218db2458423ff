#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace lyr::bench
{
// How the host leaves the instance before the measurement.
enum class IdleScenario
{
    editorNeverOpened,
    editorOpen,
    editorOpenedAndClosed,
    editorHiddenByHost // the host's window hidden with the view left open in it (Ardour)
};

const std::vector<IdleScenario>& allIdleScenarios();
juce::String keyOf (IdleScenario scenario); // for the command line
juce::String describe (IdleScenario scenario);
bool needsDisplay (IdleScenario scenario);
bool parseScenario (const juce::String& key, IdleScenario& out);

// Who started a thread.
enum class ThreadOrigin
{
    hostMain, // the host's message thread: it runs the plug-in's editor through its run loop
    host,     // running before the plug-in was loaded
    plugin    // started since
};

juce::String describe (ThreadOrigin origin);

struct MeasuredThread
{
    ThreadOrigin origin;
    juce::String name;       // a thread left unnamed is "unnamed #n", n in the order they started
    double cpuPercent = 0.0; // of one core
    double wakeUpsPerSecond = 0.0;
    juce::String waitsIn; // the system call it sat in at the end
};

struct IdleMeasurement
{
    juce::String error; // empty when measured
    double seconds = 0.0;
    std::vector<MeasuredThread> threads;

    // The instance's cost: the plug-in's threads, and the host's main thread, which
    // served nothing but the plug-in's descriptors while measured.
    double instanceCpuPercent() const;
    double processCpuPercent() const;
    const MeasuredThread* busiestInstanceWaker() const;

    // One line per thread, and back.
    juce::String toText() const;
    static IdleMeasurement fromText (const juce::String& text);
};

// In this process: loads the bundle as a host does (JUCE's VST3 hosting, an active
// instance, no blocks processed), leaves it as the scenario says, lets it settle and
// reads what every thread did over the given time. Meanwhile the host's main thread
// waits in poll() for the descriptors the plug-in registered on the host's run loop
// and serves them, as a host's UI thread does, and nothing of the host's own: JUCE's
// hosting flushes every instance's parameters 60 times a second through the host's
// message queue, a cost of JUCE's host that no other host has and that would hide
// the plug-in's. The host's other threads are listed, and left out of the instance.
IdleMeasurement measureIdleInstance (const juce::File& bundle, IdleScenario scenario, double seconds);
} // namespace lyr::bench
