/*
 * Measures one idle plug-in instance inside the current process and carries the result as text.
 * measureIdleInstance builds the host step by step: it starts JUCE, opens an X connection for the
 * editor scenarios and runs the host loop briefly. It then records the thread ids and run-loop
 * descriptors that exist so far, and only after that loads the plug-in, so everything recorded
 * counts as the host's. It then sets the editor as the scenario says and lets it settle. Next it
 * samples every thread around serveThePluginsDescriptors, and measuredThreads turns the
 * differences into per-thread rates. toText and fromText move that result as tab-separated lines
 * from the measuring process to its parent.
 */
#include "idle/IdleScenario.h"

#include "host/HeadlessHost.h"
#include "host/HostedEditorWindow.h"
#include "host/Render.h"
#include "host/XServerConnection.h"
#include "support/ThreadSamples.h"

// The descriptors registered on the host's run loop and their callbacks.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp): dispatches what is ready,
// or waits in poll() for it when told not to return.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lyr::bench
{
namespace
{
// The instance is loaded and prepared at this rate and block size, but no block is ever processed.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Long enough for the plug-in's parameter timer (JUCE's, in the parameter tree) to
// back off from ten calls a second towards two.
constexpr double settleSeconds = 3.0;

// One row per scenario; keyOf, describe and parseScenario all scan this table, so a new scenario
// needs a row here and an entry in allIdleScenarios.
struct ScenarioText
{
    IdleScenario scenario;
    const char* key;
    const char* description;
};

const ScenarioText scenarioTexts[] = {
    { IdleScenario::editorNeverOpened, "never", "editor never opened" },
    { IdleScenario::editorOpen, "open", "editor open, nothing changing" },
    { IdleScenario::editorOpenedAndClosed, "closed", "editor opened and closed" },
    { IdleScenario::editorHiddenByHost, "hidden", "editor hidden by the host" },
};

// The host's message loop for the given time. A host's loop waits for work; JUCE's
// runDispatchLoopUntil looks every millisecond and would be the busiest thread of the
// measurement. A timer's message ends the wait.
void runHostLoop (double seconds)
{
    // The timer's callback runs on this thread from inside dispatchNextMessageOnSystemQueue, so
    // the loop sees the flag after the dispatch that ran it.
    std::atomic<bool> done { false };
    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [&done] { done = true; });

    // Passing false makes each step block in poll() until a message or descriptor is ready,
    // instead of returning at once and spinning.
    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// The host's main thread for the given time, serving only what the plug-in
// registered on the host's run loop (the host's own descriptors are left out).
void serveThePluginsDescriptors (double seconds, const std::vector<int>& hostDescriptors)
{
    // An absolute end lets each poll() wait only for what is left of the whole span.
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    std::vector<pollfd> descriptors;

    for (;;)
    {
        // Rounding up keeps a short remainder from becoming a zero timeout: 0.3 ms left gives a 1
        // ms wait rather than a busy poll.
        const auto remaining = (int) std::ceil (end - juce::Time::getMillisecondCounterHiRes());

        if (remaining <= 0)
            return;

        descriptors.clear();

        // The registered set is read again on every pass, because callbacks may add or remove
        // descriptors; those recorded before the plug-in loaded are skipped.
        for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (std::find (hostDescriptors.begin(), hostDescriptors.end(), fd) == hostDescriptors.end())
                descriptors.push_back ({ fd, POLLIN, 0 });

        // A timeout or an interrupted poll() dispatches nothing; the loop goes back and the
        // remaining-time check ends it.
        if (::poll (descriptors.data(), (nfds_t) descriptors.size(), remaining) <= 0)
            continue;

        for (const auto& d : descriptors)
            if (d.revents != 0)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (d.fd);
    }
}

// Sorts each thread by where it came from: the process id is the main thread, an id recorded
// before loading is the host's, and any other thread is the plug-in's. CPU becomes % of a core as
// ns / 1e7 / s; for example, 20 ms over 5 s is 2e7 / 1e7 / 5 = 0.4 %.
std::vector<MeasuredThread> measuredThreads (const lyr::test::ThreadSamples& deltas, const std::set<int>& hostThreads,
                                             double seconds)
{
    const int mainThread = (int) getpid();
    // A thread that carries the main thread's name is treated as unnamed and given a number,
    // counted separately for each origin.
    const auto processName = deltas.count (mainThread) != 0u ? deltas.at (mainThread).name : std::string();
    std::map<ThreadOrigin, int> unnamed;
    std::vector<MeasuredThread> threads;

    // Thread ids grow in the order the threads started.
    for (const auto& [id, delta] : deltas)
    {
        const auto origin = id == mainThread ? ThreadOrigin::hostMain
            : hostThreads.count (id) != 0u   ? ThreadOrigin::host
                                             : ThreadOrigin::plugin;
        auto name = juce::String (delta.name);

        if (origin != ThreadOrigin::hostMain && delta.name == processName)
            name = "unnamed #" + juce::String (++unnamed[origin]);

        threads.push_back ({ origin, name, (double) delta.cpuNs / 1.0e7 / seconds, (double) delta.wakeUps / seconds,
                             juce::String (delta.waitsIn) });
    }

    return threads;
}

juce::String formatNumber (double value)
{
    // Six decimals keep small rates such as 0.001 % from being lost in the text passed to the
    // parent.
    return juce::String (value, 6);
}
} // namespace

// The order here is the order scenarios are measured and printed when none is named.
const std::vector<IdleScenario>& allIdleScenarios()
{
    static const std::vector<IdleScenario> all { IdleScenario::editorNeverOpened, IdleScenario::editorOpen,
                                                 IdleScenario::editorOpenedAndClosed, IdleScenario::editorHiddenByHost };
    return all;
}

// Returns an empty string for a value that has no row in the table.
juce::String keyOf (IdleScenario scenario)
{
    for (const auto& t : scenarioTexts)
        if (t.scenario == scenario)
            return t.key;

    return {};
}

juce::String describe (IdleScenario scenario)
{
    for (const auto& t : scenarioTexts)
        if (t.scenario == scenario)
            return t.description;

    return {};
}

// Each scenario except the one that never opens the editor needs an X connection and a window.
bool needsDisplay (IdleScenario scenario)
{
    return scenario != IdleScenario::editorNeverOpened;
}

// The key must match exactly; on failure out is left unchanged.
bool parseScenario (const juce::String& key, IdleScenario& out)
{
    for (const auto& t : scenarioTexts)
    {
        if (key == t.key)
        {
            out = t.scenario;
            return true;
        }
    }

    return false;
}

juce::String describe (ThreadOrigin origin)
{
    switch (origin)
    {
        case ThreadOrigin::hostMain:
            return "host main (runs the editor)";
        case ThreadOrigin::host:
            return "host";
        case ThreadOrigin::plugin:
            return "plug-in";
    }

    // Reached only for a value outside the enum's cases.
    return {};
}

// Only threads of host origin are left out, so the host's main thread counts towards the instance.
double IdleMeasurement::instanceCpuPercent() const
{
    double total = 0.0;

    for (const auto& t : threads)
        if (t.origin != ThreadOrigin::host)
            total += t.cpuPercent;

    return total;
}

double IdleMeasurement::processCpuPercent() const
{
    double total = 0.0;

    for (const auto& t : threads)
        total += t.cpuPercent;

    return total;
}

// Strict comparison keeps the first of equal threads; returns null when every thread is the host's
// or there are none.
const MeasuredThread* IdleMeasurement::busiestInstanceWaker() const
{
    const MeasuredThread* busiest = nullptr;

    for (const auto& t : threads)
        if (t.origin != ThreadOrigin::host && (busiest == nullptr || t.wakeUpsPerSecond > busiest->wakeUpsPerSecond))
            busiest = &t;

    return busiest;
}

juce::String IdleMeasurement::toText() const
{
    // An error replaces all figures, so the parent sees only the error line.
    if (error.isNotEmpty())
        return "error\t" + error + "\n";

    juce::String text = "seconds\t" + formatNumber (seconds) + "\n";

    for (const auto& t : threads)
        text << "thread\t" << (int) t.origin << "\t" << t.name << "\t" << formatNumber (t.cpuPercent) << "\t"
             << formatNumber (t.wakeUpsPerSecond) << "\t" << (t.waitsIn.isEmpty() ? "-" : t.waitsIn) << "\n";

    return text;
}

// Lines with an unknown tag or the wrong field count are ignored. Only a seconds line counts as a
// measurement; without one and without an error, the error quotes the first 400 characters of the
// output.
IdleMeasurement IdleMeasurement::fromText (const juce::String& text)
{
    IdleMeasurement m;
    bool any = false;

    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", {});

        if (fields[0] == "error")
            m.error = fields[1];
        else if (fields[0] == "seconds" && fields.size() == 2)
        {
            m.seconds = fields[1].getDoubleValue();
            any = true;
        }
        else if (fields[0] == "thread" && fields.size() == 6)
            m.threads.push_back ({ (ThreadOrigin) fields[1].getIntValue(), fields[2], fields[3].getDoubleValue(),
                                   fields[4].getDoubleValue(), fields[5] == "-" ? juce::String() : fields[5] });
    }

    if (! any && m.error.isEmpty())
        m.error = "no measurement in the output: " + text.substring (0, 400);

    return m;
}

IdleMeasurement measureIdleInstance (const juce::File& bundle, IdleScenario scenario, double seconds)
{
    IdleMeasurement result;
    // Lives for the whole call, so the message loop, timers and windows below have JUCE set up.
    const juce::ScopedJuceInitialiser_GUI gui;

    // Before any window: it installs the X error handler the host's windows need.
    std::unique_ptr<lyr::host::XServerConnection> server;

    if (needsDisplay (scenario))
    {
        server = std::make_unique<lyr::host::XServerConnection>();

        if (! server->isOpen())
        {
            result.error = "no X display (run under xvfb-run): " + server->describe();
            return result;
        }
    }

    // The host's own timer thread and X connection come before the plug-in, so they
    // count as the host's.
    if (needsDisplay (scenario))
        juce::Desktop::getInstance().getDisplays();

    // Lets the host's own threads and descriptors start before they are recorded as the host's.
    runHostLoop (0.2);
    const auto hostThreads = lyr::test::threadIds (lyr::test::sampleThreads());
    const auto hostDescriptors = juce::LinuxEventLoopInternal::getRegisteredFds();

    lyr::host::LoadedPlugin plugin;

    if (const auto error = lyr::host::loadPlugin (bundle, sampleRate, blockSize, plugin); error.isNotEmpty())
    {
        result.error = error;
        return result;
    }

    auto& instance = *plugin.instance;
    lyr::host::prepareStereo (instance, sampleRate, blockSize);
    std::unique_ptr<lyr::host::HostedEditorWindow> window;

    if (needsDisplay (scenario))
    {
        window = std::make_unique<lyr::host::HostedEditorWindow> (instance, *server);

        // On failure the measurement is skipped, but the teardown below still runs.
        if (! window->isOpen())
            result.error = "the editor did not open: " + window->getError();
        else
            runHostLoop (settleSeconds); // the first editor's font scan, the first frames
    }

    // The window is destroyed only after the settle above, so the editor has been fully shown
    // before it closes.
    if (scenario == IdleScenario::editorOpenedAndClosed)
        window.reset();

    if (scenario == IdleScenario::editorHiddenByHost && window != nullptr && ! window->setHidden (true))
        result.error = "the host's window did not hide";

    if (result.error.isEmpty())
    {
        // A second settle after closing or hiding, so that the measured span starts from the
        // changed state.
        runHostLoop (settleSeconds);

        const auto start = lyr::test::sampleThreads();
        const auto startTime = juce::Time::getMillisecondCounterHiRes();
        serveThePluginsDescriptors (seconds, hostDescriptors);
        const auto end = lyr::test::sampleThreads();
        // Uses the elapsed time rather than the requested seconds, since the last poll() can
        // overrun.
        result.seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
        result.threads = measuredThreads (lyr::test::difference (start, end), hostThreads, result.seconds);

        // What the host put off meanwhile.
        runHostLoop (0.2);
    }

    // The window was built on the instance, so it goes first, then resources are released before
    // the instance is destroyed.
    window.reset();
    instance.releaseResources();
    plugin.instance.reset();
    return result;
}
} // namespace lyr::bench
