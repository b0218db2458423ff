// lyr_bench_idle: what an idle instance of the bundle costs, thread by thread.
//
// Each measurement runs in a fresh process of its own (this program again, with
// --measure), so that nothing one scenario started runs on into the next: the bundle
// is loaded through JUCE's VST3 hosting as a host loads it, the instance is made
// active and left without notes or blocks, the editor is left as the scenario says,
// and after three seconds to settle the kernel's counts of every thread of the process
// are read over the measured time: time on a CPU (schedstat, in nanoseconds) and
// wake-ups (voluntary and involuntary context switches). The host's message loop
// waits for work meanwhile. The host's own threads are listed too: the main one runs
// the plug-in's editor through the host's run loop.
//
//   lyr_bench_idle [--seconds S] [--runs N] [--before BUNDLE] [--after BUNDLE] [--scenario KEY]...
//   lyr_bench_idle --measure KEY --plugin BUNDLE [--seconds S]
//
// Each measurement is made N times (3 unless --runs says), before and after in turn,
// and the run with the median CPU of the instance is shown.
// Scenarios: never, open, closed, hidden (every one unless named). --after defaults
// to the built bundle; with --before a second column measures another bundle (an
// older build) in processes of its own. The editor scenarios need an X display:
// run under xvfb-run -a -s "-screen 0 2560x1600x24". Prints markdown tables.

#include "idle/IdleScenario.h"
#include "support/ChildRun.h"
#include "support/ThreadSamples.h"

#include "host/HeadlessHost.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <thread>

namespace
{
using lyr::bench::IdleMeasurement;
using lyr::bench::IdleScenario;

juce::String argumentAfter (const juce::StringArray& args, const juce::String& option)
{
    const int index = args.indexOf (option);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}

juce::String percent (double value)
{
    return juce::String (value, value < 0.1 ? 3 : 2) + " %";
}

juce::String rate (double value)
{
    return juce::String (value, value < 10.0 ? 1 : 0);
}

// What a thread that does nothing but sleep 10 ms at a time costs on this machine
// now, in % of a core: the price of one wake-up, which the figures above are made of,
// differs by an order of magnitude between a quiet machine and a loaded virtual one.
double bareWakeUpsCostPercent()
{
    std::atomic<bool> stop { false };
    std::atomic<int> id { 0 };
    std::thread sleeper ([&] {
        id = (int) ::gettid();

        while (! stop)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    });

    while (id == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto start = lyr::test::sampleThreads();
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    std::this_thread::sleep_for (std::chrono::seconds (2));
    const auto end = lyr::test::sampleThreads();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    stop = true;
    sleeper.join();

    const auto deltas = lyr::test::difference (start, end);
    const auto found = deltas.find (id.load());
    return found != deltas.end() ? (double) found->second.cpuNs / 1.0e7 / seconds : 0.0;
}

IdleMeasurement measureInChild (const juce::String& self, const juce::File& bundle, IdleScenario scenario,
                                double seconds)
{
    lyr::test::ChildRun child ({ self, "--measure", lyr::bench::keyOf (scenario), "--plugin",
                                 bundle.getFullPathName(), "--seconds", juce::String (seconds) });

    if (! child.started())
    {
        IdleMeasurement failed;
        failed.error = "could not start " + self;
        return failed;
    }

    const auto outcome = child.wait ((int) (seconds * 1000.0) + 60000);
    auto measurement = IdleMeasurement::fromText (outcome.output);

    if (! outcome.succeeded() && measurement.error.isEmpty())
        measurement.error = "the measuring process ended badly: " + outcome.describe();

    return measurement;
}

// The run whose instance CPU is the median: one wake-up costs what the machine's load
// makes it cost at the moment, so single runs scatter.
IdleMeasurement medianRun (std::vector<IdleMeasurement> runs)
{
    std::vector<IdleMeasurement> measured;

    for (auto& run : runs)
        if (run.error.isEmpty())
            measured.push_back (std::move (run));

    if (measured.empty())
        return std::move (runs.front());

    std::sort (measured.begin(), measured.end(), [] (const auto& a, const auto& b) { return a.instanceCpuPercent() < b.instanceCpuPercent(); });
    return std::move (measured[measured.size() / 2]);
}

juce::String summaryCell (const IdleMeasurement& m, bool cpu)
{
    if (m.error.isNotEmpty())
        return "failed";

    if (cpu)
        return percent (m.instanceCpuPercent()) + " (process " + percent (m.processCpuPercent()) + ")";

    const auto* busiest = m.busiestInstanceWaker();
    return busiest == nullptr ? juce::String ("-")
                              : rate (busiest->wakeUpsPerSecond) + " (" + busiest->name + ", "
            + lyr::bench::describe (busiest->origin) + ")";
}

// Threads of the same origin and name are summed (JUCE's threads are named alike in
// the host's copy of JUCE and the plug-in's, the origin tells them apart).
std::map<juce::String, lyr::bench::MeasuredThread> byThread (const IdleMeasurement& m)
{
    std::map<juce::String, lyr::bench::MeasuredThread> threads;

    for (const auto& t : m.threads)
    {
        auto& sum = threads[lyr::bench::describe (t.origin) + ": " + t.name];
        sum.origin = t.origin;
        sum.name = t.name;
        sum.cpuPercent += t.cpuPercent;
        sum.wakeUpsPerSecond += t.wakeUpsPerSecond;
        sum.waitsIn = t.waitsIn;
    }

    return threads;
}

juce::String threadCell (const std::map<juce::String, lyr::bench::MeasuredThread>& threads, const juce::String& key)
{
    const auto found = threads.find (key);

    if (found == threads.end())
        return "-";

    const auto& t = found->second;
    return percent (t.cpuPercent) + ", " + rate (t.wakeUpsPerSecond) + "/s"
        + (t.waitsIn.isNotEmpty() ? ", in " + t.waitsIn : juce::String());
}

void printTables (const std::vector<IdleScenario>& scenarios, const std::map<IdleScenario, IdleMeasurement>& before,
                  const std::map<IdleScenario, IdleMeasurement>& after, double seconds,
                  std::pair<double, double> bareWakeUps)
{
    const bool withBefore = ! before.empty();

    std::cout << "Idle instance, " << seconds
              << " s measured after 3 s to settle, the median of the runs; CPU in % of one core. The instance's threads are the\n"
                 "plug-in's and the host's main thread, which serves only the plug-in's descriptors while\n"
                 "measured (it runs the editor); the process adds the host's other threads.\n"
              << "On this machine a thread that only sleeps 10 ms at a time (100 wake-ups a second)\n"
                 "cost "
              << percent (bareWakeUps.first) << " of a core before the measurements and "
              << percent (bareWakeUps.second) << " after them.\n\n";
    std::cout << "| measure | " << (withBefore ? "before | " : "") << "after | goal |\n";
    std::cout << "|---|" << (withBefore ? "---|" : "") << "---|---|\n";

    for (const auto scenario : scenarios)
    {
        const bool open = scenario == IdleScenario::editorOpen;

        for (const bool cpu : { true, false })
        {
            std::cout << "| " << lyr::bench::describe (scenario)
                      << (cpu ? ": CPU of the instance's threads" : ": most wake-ups of one of them, per second")
                      << " | ";

            if (withBefore)
                std::cout << summaryCell (before.at (scenario), cpu) << " | ";

            std::cout << summaryCell (after.at (scenario), cpu) << " | "
                      << (cpu ? (open ? "<= 1 %" : "<= 0.1 %") : (open ? "-" : "<= 50")) << " |\n";
        }
    }

    for (const auto scenario : scenarios)
    {
        std::cout << "\n"
                  << lyr::bench::describe (scenario) << ": CPU and wake-ups per thread\n\n";
        std::cout << "| thread | " << (withBefore ? "before | " : "") << "after |\n";
        std::cout << "|---|" << (withBefore ? "---|" : "") << "---|\n";

        const auto afterThreads = byThread (after.at (scenario));
        const auto beforeThreads = withBefore ? byThread (before.at (scenario)) : decltype (afterThreads) {};
        std::map<juce::String, bool> keys;

        for (const auto* threads : { &beforeThreads, &afterThreads })
            for (const auto& entry : *threads)
                keys[entry.first] = true;

        for (const auto& entry : keys)
        {
            std::cout << "| " << entry.first << " | ";

            if (withBefore)
                std::cout << threadCell (beforeThreads, entry.first) << " | ";

            std::cout << threadCell (afterThreads, entry.first) << " |\n";
        }

        for (const auto* m : { withBefore ? &before.at (scenario) : nullptr, &after.at (scenario) })
            if (m != nullptr && m->error.isNotEmpty())
                std::cout << "\n"
                          << (m == &after.at (scenario) ? "after" : "before") << ": " << m->error << "\n";
    }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto secondsText = argumentAfter (args, "--seconds");
    const double seconds = secondsText.isNotEmpty() ? juce::jlimit (0.5, 600.0, secondsText.getDoubleValue()) : 5.0;

    if (args.contains ("--measure"))
    {
        IdleScenario scenario {};

        if (! lyr::bench::parseScenario (argumentAfter (args, "--measure"), scenario))
        {
            std::cout << "error\tunknown scenario\n";
            return 2;
        }

        const auto plugin = argumentAfter (args, "--plugin");
        const auto bundle = plugin.isNotEmpty() ? juce::File (plugin) : lyr::host::defaultBundle();
        std::cout << lyr::bench::measureIdleInstance (bundle, scenario, seconds).toText() << std::flush;
        return 0;
    }

    std::vector<IdleScenario> scenarios;

    for (int i = 0; i < args.size(); ++i)
    {
        IdleScenario scenario {};

        if (args[i] == "--scenario" && lyr::bench::parseScenario (args[i + 1], scenario))
            scenarios.push_back (scenario);
    }

    if (scenarios.empty())
        scenarios = lyr::bench::allIdleScenarios();

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto afterText = argumentAfter (args, "--after");
    const auto afterBundle = afterText.isNotEmpty() ? juce::File (afterText) : lyr::host::defaultBundle();
    const auto beforeText = argumentAfter (args, "--before");
    std::map<IdleScenario, IdleMeasurement> before, after;
    const double bareWakeUps = bareWakeUpsCostPercent();

    const auto runsText = argumentAfter (args, "--runs");
    const int runs = runsText.isNotEmpty() ? juce::jlimit (1, 99, runsText.getIntValue()) : 3;

    for (const auto scenario : scenarios)
    {
        // Before and after take turns, so that both meet the same load on the machine.
        std::vector<IdleMeasurement> beforeRuns, afterRuns;

        for (int run = 0; run < runs; ++run)
        {
            if (beforeText.isNotEmpty())
            {
                std::cerr << "[before] " << lyr::bench::describe (scenario) << ", run " << run + 1 << "...\n";
                beforeRuns.push_back (measureInChild (self, juce::File (beforeText), scenario, seconds));
            }

            std::cerr << "[after] " << lyr::bench::describe (scenario) << ", run " << run + 1 << "...\n";
            afterRuns.push_back (measureInChild (self, afterBundle, scenario, seconds));
        }

        if (! beforeRuns.empty())
            before[scenario] = medianRun (std::move (beforeRuns));

        after[scenario] = medianRun (std::move (afterRuns));
    }

    printTables (scenarios, before, after, seconds, { bareWakeUps, bareWakeUpsCostPercent() });
    return 0;
}
