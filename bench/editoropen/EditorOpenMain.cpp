// lyr_bench_editor_open: what opening the editor costs, and what closing it gives back.
//
// Each run is a fresh process of its own (this program again, with --measure), so
// that the first window is the first in its process: the bundle is loaded through
// JUCE's VST3 hosting as a host loads it, the instance is made active, and the editor
// is opened in a host window and closed again, several times in turn. For each window
// it reads the CPU time of the whole process (every thread) from just before the host
// asks for the editor until the window has been on screen for a while, less what the
// open window costs idle over as long again, and after the window is closed, the heap
// in use (malloc's count over every arena) and the private resident memory.
//
// A desktop has a couple of thousand font files, a build machine a hundred: with
// --fonts N (2000 unless told; 0 leaves the system's own) every process sees N font
// files, symbolic links to Debian's fonts in a folder JUCE_FONT_PATH names, which is
// where JUCE 7 looks for them.
//
//   lyr_bench_editor_open [--windows N] [--runs N] [--fonts N] [--before BUNDLE] [--after BUNDLE]
//   lyr_bench_editor_open --measure --plugin BUNDLE [--windows N] [--callgrind-window K]
//                         [--perf-window K --perf-control CTL_FIFO,ACK_FIFO]
//
// --callgrind-window K counts, under valgrind --tool=callgrind --collect-atstart=no
// --instr-atstart=no, the opening of window K (1 is the first) and nothing else.
// --perf-window K does the same for perf, started with its events off (perf stat or
// perf record --delay=-1 --control fifo:CTL_FIFO,ACK_FIFO): the events are on from the
// host's request for window K until it has been shown as long as the CPU figure counts,
// and off again before its idle time and its closing. Under
// valgrind's memcheck (--leak-check=full --show-leak-kinds=all) the blocks each closed
// window left behind are listed with where they were allocated.
// Needs an X display: run under xvfb-run -a -s "-screen 0 2560x1600x24". Prints a
// markdown table, the median run by the first window's CPU.

#include "support/ChildRun.h"

#include "host/HeadlessHost.h"
#include "host/HostedEditorWindow.h"
#include "host/Render.h"
#include "host/XServerConnection.h"

#include <valgrind/callgrind.h>
#include <valgrind/memcheck.h>

#include <fcntl.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iostream>

namespace juce
{
// JUCE's Linux message loop step (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// How long a window is left open before its opening is taken as done: its first
// frames have been drawn long before.
constexpr double openSeconds = 0.4;

juce::String argumentAfter (const juce::StringArray& args, const juce::String& option)
{
    const int index = args.indexOf (option);
    return index >= 0 && index + 1 < args.size() ? args[index + 1] : juce::String();
}

// A host's message loop: waits for work, dispatches it.
void runHostLoop (double seconds)
{
    std::atomic<bool> done { false };
    juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [&done] { done = true; });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// Bytes malloc has handed out and not had back, over every arena.
double heapInUseBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

// The process's private memory in RAM (RssAnon): the heap, other anonymous mappings and
// thread stacks, without the pages of code and read-only data mapped from files.
double residentBytes()
{
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
        if (line.startsWith ("RssAnon:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getDoubleValue() * 1024.0;

    return 0.0;
}

// Turns the events of a perf started with --delay=-1 --control fifo:CTL,ACK on and off,
// waiting each time for perf's acknowledgement so that no event of the span is lost.
class PerfControl
{
public:
    // `fifos` is "CTL,ACK", as given to perf; empty leaves perf alone.
    explicit PerfControl (const juce::String& fifos)
    {
        if (fifos.isEmpty())
            return;

        control = ::open (fifos.upToFirstOccurrenceOf (",", false, false).toRawUTF8(), O_WRONLY | O_CLOEXEC);
        ack = ::open (fifos.fromFirstOccurrenceOf (",", false, false).toRawUTF8(), O_RDONLY | O_CLOEXEC);
    }

    ~PerfControl()
    {
        for (const int fd : { control, ack })
            if (fd >= 0)
                ::close (fd);
    }

    PerfControl (const PerfControl&) = delete;
    PerfControl& operator= (const PerfControl&) = delete;

    bool isValid() const { return control >= 0 && ack >= 0; }
    void enable() { send ("enable\n"); }
    void disable() { send ("disable\n"); }

private:
    void send (const char* command)
    {
        if (! isValid() || ::write (control, command, std::strlen (command)) < 0)
            return;

        // perf answers "ack\n".
        char reply[8] {};
        [[maybe_unused]] const auto got = ::read (ack, reply, sizeof (reply));
    }

    int control = -1;
    int ack = -1;
};

struct WindowFigures
{
    double openCpuMs = 0.0;
    double heapAfterCloseBytes = 0.0;
    double residentAfterCloseBytes = 0.0;
};

struct RunFigures
{
    juce::String error;
    double heapBeforeBytes = 0.0;
    double residentBeforeBytes = 0.0;
    std::vector<WindowFigures> windows;

    juce::String toText() const
    {
        if (error.isNotEmpty())
            return "error\t" + error + "\n";

        juce::String text;
        text << "before\t" << heapBeforeBytes << "\t" << residentBeforeBytes << "\n";

        for (const auto& w : windows)
            text << "window\t" << juce::String (w.openCpuMs, 3) << "\t" << w.heapAfterCloseBytes << "\t"
                 << w.residentAfterCloseBytes << "\n";

        return text;
    }

    static RunFigures fromText (const juce::String& text)
    {
        RunFigures figures;

        for (const auto& line : juce::StringArray::fromLines (text))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});

            if (fields[0] == "error")
                figures.error = fields[1];
            else if (fields[0] == "before" && fields.size() == 3)
            {
                figures.heapBeforeBytes = fields[1].getDoubleValue();
                figures.residentBeforeBytes = fields[2].getDoubleValue();
            }
            else if (fields[0] == "window" && fields.size() == 4)
                figures.windows.push_back ({ fields[1].getDoubleValue(), fields[2].getDoubleValue(),
                                             fields[3].getDoubleValue() });
        }

        if (figures.windows.empty() && figures.error.isEmpty())
            figures.error = "no measurement in the output: " + text.substring (0, 400);

        return figures;
    }
};

void settleHeap()
{
    runHostLoop (0.5);
    malloc_trim (0);
}

RunFigures measureInThisProcess (const juce::File& bundle, int windows, int callgrindWindow, int perfWindow,
                                 PerfControl& perf)
{
    RunFigures figures;
    const juce::ScopedJuceInitialiser_GUI gui;
    lyr::host::XServerConnection server;

    if (! server.isOpen())
    {
        figures.error = "no X display (run under xvfb-run): " + server.describe();
        return figures;
    }

    juce::Desktop::getInstance().getDisplays();
    runHostLoop (0.2);

    lyr::host::LoadedPlugin plugin;

    if (const auto error = lyr::host::loadPlugin (bundle, sampleRate, blockSize, plugin); error.isNotEmpty())
    {
        figures.error = error;
        return figures;
    }

    auto& instance = *plugin.instance;
    lyr::host::prepareStereo (instance, sampleRate, blockSize);
    settleHeap();
    VALGRIND_DO_QUICK_LEAK_CHECK;
    figures.heapBeforeBytes = heapInUseBytes();
    figures.residentBeforeBytes = residentBytes();

    for (int i = 1; i <= windows && figures.error.isEmpty(); ++i)
    {
        const bool counted = i == callgrindWindow;
        const bool profiled = i == perfWindow;

        if (counted)
        {
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_ZERO_STATS;
            CALLGRIND_TOGGLE_COLLECT;
        }

        if (profiled)
            perf.enable();

        const auto start = processCpuMs();
        auto window = std::make_unique<lyr::host::HostedEditorWindow> (instance, server);
        runHostLoop (openSeconds);
        const auto opened = processCpuMs();

        if (profiled)
            perf.disable();

        if (counted)
        {
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT ("editor window opened");
        }

        // What the open window costs idle over as long, which the figure above holds too.
        runHostLoop (openSeconds);
        const auto idle = processCpuMs() - opened;

        if (! window->isOpen())
            figures.error = "the editor did not open: " + window->getError();

        window.reset();
        settleHeap();
        VALGRIND_DO_ADDED_LEAK_CHECK;
        figures.windows.push_back ({ opened - start - idle, heapInUseBytes(), residentBytes() });
    }

    instance.releaseResources();
    plugin.instance.reset();
    return figures;
}

RunFigures measureInChild (const juce::String& self, const juce::File& bundle, int windows)
{
    lyr::test::ChildRun child ({ self, "--measure", "--plugin", bundle.getFullPathName(), "--windows",
                                 juce::String (windows) });

    if (! child.started())
        return RunFigures::fromText ("error\tcould not start " + self);

    const auto outcome = child.wait (120000);
    auto figures = RunFigures::fromText (outcome.output);

    if (! outcome.succeeded() && figures.error.isEmpty())
        figures.error = "the measuring process ended badly: " + outcome.describe();

    return figures;
}

RunFigures medianRun (std::vector<RunFigures> runs)
{
    std::vector<RunFigures> measured;

    for (auto& run : runs)
        if (run.error.isEmpty())
            measured.push_back (std::move (run));

    if (measured.empty())
        return std::move (runs.front());

    std::sort (measured.begin(), measured.end(), [] (const auto& a, const auto& b) { return a.windows[0].openCpuMs < b.windows[0].openCpuMs; });
    return std::move (measured[measured.size() / 2]);
}

// A folder of `count` font files (links to Debian's, in turn) for JUCE_FONT_PATH.
juce::File makeFontFolder (int count)
{
    juce::Array<juce::File> fonts;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/usr/share/fonts"), true, "*.ttf;*.otf;*.pfb;*.pcf"))
        fonts.add (entry.getFile());

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("lyr-bench-fonts-" + juce::String (count));

    if (fonts.isEmpty() || count <= 0)
        return {};

    folder.deleteRecursively();
    folder.createDirectory();

    for (int i = 0; i < count; ++i)
    {
        const auto& source = fonts.getReference (i % fonts.size());
        const auto link = folder.getChildFile (juce::String (i).paddedLeft ('0', 5) + "-" + source.getFileName());

        if (::symlink (source.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()) != 0)
            return {};
    }

    return folder;
}

juce::String ms (double value)
{
    return juce::String (value, 1) + " ms";
}

juce::String mib (double bytes)
{
    return juce::String (bytes / 1048576.0, 2) + " MiB";
}

struct Row
{
    juce::String measure;
    std::function<juce::String (const RunFigures&)> cell;
    juce::String goal;
};

void printTable (const RunFigures* before, const RunFigures& after, int fontFiles, int runs)
{
    std::cout << "Editor opening, median of " << runs << " processes by the first window's CPU; "
              << (fontFiles > 0 ? juce::String (fontFiles) + " font files in JUCE_FONT_PATH" : juce::String ("the system's font files"))
              << ".\nCPU: the whole process from the host's request until the window had been shown "
              << openSeconds << " s, less the open window's idle CPU over as long.\n"
                                "Heap: malloc's bytes in use, after closing and 0.5 s of the host's loop, against before the first window.\n\n";

    const auto later = [] (const RunFigures& f, bool maximum) {
        std::vector<double> cpu;

        for (size_t i = 1; i < f.windows.size(); ++i)
            cpu.push_back (f.windows[i].openCpuMs);

        if (cpu.empty())
            return juce::String ("-");

        std::sort (cpu.begin(), cpu.end());
        return ms (maximum ? cpu.back() : cpu[cpu.size() / 2]);
    };

    const Row rows[] = {
        { "first editor window: CPU", [] (const RunFigures& f) { return ms (f.windows[0].openCpuMs); }, "<= 150 ms" },
        { "later windows: CPU, median", [&] (const RunFigures& f) { return later (f, false); }, "<= 50 ms" },
        { "later windows: CPU, most", [&] (const RunFigures& f) { return later (f, true); }, "<= 50 ms" },
        { "heap kept after closing the first window",
          [] (const RunFigures& f) { return mib (f.windows[0].heapAfterCloseBytes - f.heapBeforeBytes); }, "<= 1 MiB" },
        { "heap kept after closing the last window",
          [] (const RunFigures& f) { return mib (f.windows.back().heapAfterCloseBytes - f.heapBeforeBytes); },
          "<= 1 MiB" },
        { "private resident memory (RssAnon) kept after closing the last window",
          [] (const RunFigures& f) { return mib (f.windows.back().residentAfterCloseBytes - f.residentBeforeBytes); },
          "-" },
    };

    std::cout << "| measure | " << (before != nullptr ? "before | " : "") << "after | goal |\n";
    std::cout << "|---|" << (before != nullptr ? "---|" : "") << "---|---|\n";

    for (const auto& row : rows)
    {
        std::cout << "| " << row.measure << " | ";

        for (const auto* f : { before, &after })
            if (f != nullptr)
                std::cout << (f->error.isNotEmpty() ? juce::String ("failed") : row.cell (*f)) << " | ";

        std::cout << row.goal << " |\n";
    }

    for (const auto* f : { before, &after })
        if (f != nullptr)
        {
            if (f->error.isNotEmpty())
                std::cout << "\n"
                          << (f == before ? "before" : "after") << ": " << f->error << "\n";
            else
            {
                std::cout << "\n"
                          << (f == before ? "before" : "after") << ", window by window (CPU; heap kept):";

                for (const auto& w : f->windows)
                    std::cout << " " << ms (w.openCpuMs) << "; " << mib (w.heapAfterCloseBytes - f->heapBeforeBytes) << ".";

                std::cout << "\n";
            }
        }
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto windowsText = argumentAfter (args, "--windows");
    const int windows = windowsText.isNotEmpty() ? juce::jlimit (1, 100, windowsText.getIntValue()) : 5;

    if (args.contains ("--measure"))
    {
        const auto plugin = argumentAfter (args, "--plugin");
        const auto bundle = plugin.isNotEmpty() ? juce::File (plugin) : lyr::host::defaultBundle();
        const int callgrindWindow = argumentAfter (args, "--callgrind-window").getIntValue();
        const int perfWindow = argumentAfter (args, "--perf-window").getIntValue();
        PerfControl perf (argumentAfter (args, "--perf-control"));

        if (perfWindow > 0 && ! perf.isValid())
        {
            std::cerr << "--perf-window needs --perf-control CTL_FIFO,ACK_FIFO, the FIFOs perf was given\n";
            return 1;
        }

        std::cout << measureInThisProcess (bundle, windows, callgrindWindow, perfWindow, perf).toText() << std::flush;
        return 0;
    }

    const auto fontsText = argumentAfter (args, "--fonts");
    const int fontFiles = fontsText.isNotEmpty() ? juce::jmax (0, fontsText.getIntValue()) : 2000;

    if (fontFiles > 0)
    {
        const auto folder = makeFontFolder (fontFiles);

        if (folder == juce::File())
        {
            std::cerr << "could not make a folder of " << fontFiles << " font files\n";
            return 1;
        }

        ::setenv ("JUCE_FONT_PATH", folder.getFullPathName().toRawUTF8(), 1);
    }

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto afterText = argumentAfter (args, "--after");
    const auto afterBundle = afterText.isNotEmpty() ? juce::File (afterText) : lyr::host::defaultBundle();
    const auto beforeText = argumentAfter (args, "--before");
    const auto runsText = argumentAfter (args, "--runs");
    const int runs = runsText.isNotEmpty() ? juce::jlimit (1, 99, runsText.getIntValue()) : 3;
    std::vector<RunFigures> beforeRuns, afterRuns;

    // Before and after take turns, so that both meet the same load on the machine.
    for (int run = 0; run < runs; ++run)
    {
        if (beforeText.isNotEmpty())
        {
            std::cerr << "[before] run " << run + 1 << "...\n";
            beforeRuns.push_back (measureInChild (self, juce::File (beforeText), windows));
        }

        std::cerr << "[after] run " << run + 1 << "...\n";
        afterRuns.push_back (measureInChild (self, afterBundle, windows));
    }

    const auto after = medianRun (std::move (afterRuns));

    if (beforeRuns.empty())
        printTable (nullptr, after, fontFiles, runs);
    else
    {
        const auto before = medianRun (std::move (beforeRuns));
        printTable (&before, after, fontFiles, runs);
    }

    return 0;
}
