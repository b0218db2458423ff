// The plug-in's window over a real processor: opening it (construction and the first
// paint at 1000 x 660), one frame of an idle window, and one frame while notes play,
// with the keyboard-area repaint it asks for. Frames come about every 16 ms (the
// display's refresh), so a frame's time over 16 ms is the share of one core the window
// takes.

#include "editor/panel/ParameterPage.h"
#include "support/EditorHarness.h"

#include <benchmark/benchmark.h>

namespace
{
struct WindowFixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    lyr::test::EditorHarness harness;
    juce::Image image { juce::Image::ARGB, 1000, 660, true, juce::SoftwareImageType() };

    WindowFixture()
    {
        harness.processor.setCurrentProgram (0);
        harness.processor.prepareToPlay (48000.0, 512);
    }
};

WindowFixture& fixture()
{
    static WindowFixture window;
    return window;
}

void setCoreShare (benchmark::State& state)
{
    // The mean time of one iteration over the 16 ms between two ticks.
    state.counters["share_of_core_at_16ms"] =
        benchmark::Counter (0.016, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void openingTheWindow (benchmark::State& state)
{
    auto& window = fixture();

    for (auto _ : state)
    {
        auto& editor = window.harness.open();
        juce::Graphics g (window.image);
        editor.paintEntireComponent (g, true);
        window.harness.editor.reset();
    }
}

void firstPaintAt1000x660 (benchmark::State& state)
{
    auto& window = fixture();
    auto& editor = window.harness.open();

    for (auto _ : state)
    {
        juce::Graphics g (window.image);
        editor.paintEntireComponent (g, true);
    }

    window.harness.editor.reset();
}

// One frame of an open window (the editor's and the panel's) with nothing changing, on
// the page given (0 BASIC).
void idleTick (benchmark::State& state)
{
    auto& window = fixture();
    auto& editor = window.harness.open();
    auto& panel = editor.getControlPanel();
    panel.showPage ((int) state.range (0));
    panel.setTransitionProgress (1.0f);
    editor.frameTick();

    for (auto _ : state)
        editor.frameTick();

    setCoreShare (state);
    window.harness.editor.reset();
}

// Ten held notes, one of them struck again every frame: the worst case of a player,
// every frame repaints the keyboard area.
void tickWhileTenNotesPlay (benchmark::State& state)
{
    auto& window = fixture();
    auto& editor = window.harness.open();
    auto& activity = window.harness.processor.getNoteActivity();

    for (int note = 48; note < 68; note += 2)
        activity.updateNote (note, 1u, true, juce::Time::getMillisecondCounterHiRes());

    const auto area = editor.getKeyboardArea();
    const auto dirty = editor.designToScreen (area.expanded (3.0f));
    int step = 0;

    for (auto _ : state)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        const int note = 48 + 2 * (step++ % 10);
        activity.updateNote (note, 1u, false, now);
        activity.updateNote (note, 1u, true, now);
        editor.frameTick();

        juce::Graphics g (window.image);
        g.reduceClipRegion (dirty);
        editor.paintEntireComponent (g, true);
    }

    setCoreShare (state);
    activity.releaseAll (juce::Time::getMillisecondCounterHiRes());
    window.harness.editor.reset();
}
// A player's pace: a ten-note chord struck every half second and let go after a
// quarter, the window repainting the keyboard only when a frame finds a change.
// One iteration is half a second of the window's life, so its time over 500 ms is
// the share of one core.
void halfSecondOfTenNoteChords (benchmark::State& state)
{
    auto& window = fixture();
    auto& editor = window.harness.open();
    editor.setClock (&lyr::test::ManualClock::read);
    auto& activity = window.harness.processor.getNoteActivity();
    auto& clock = lyr::test::ManualClock::time();
    const auto dirty = editor.designToScreen (editor.getKeyboardArea().expanded (3.0f));
    int repaints = 0;

    for (auto _ : state)
    {
        const double start = clock;
        for (int note = 48; note < 68; note += 2)
            activity.updateNote (note, 1u, true, start);
        activity.setLastActivityTime (start);

        for (int tick = 0; tick < 31; ++tick)
        {
            clock += 16.0;
            if (tick == 15)
            {
                activity.releaseAll (clock - 8.0);
                activity.setLastActivityTime (clock - 8.0);
            }

            const auto before = editor.getKeyboardState();
            editor.frameTick();
            const auto& after = editor.getKeyboardState();

            if (before.keyValues != after.keyValues || before.lampAmount != after.lampAmount)
            {
                ++repaints;
                juce::Graphics g (window.image);
                g.reduceClipRegion (dirty);
                editor.paintEntireComponent (g, true);
            }
        }
    }

    state.counters["repaints_per_half_second"] = benchmark::Counter ((double) repaints / (double) state.iterations());
    window.harness.editor.reset();
}
// Sixteen voices sounding while the AMP / VOICE page shows its live envelope: every
// frame a new trace frame arrives, and the curve repaints with its voice markers.
void liveCurveTickWhileSixteenNotesPlay (benchmark::State& state)
{
    auto& window = fixture();
    auto& editor = window.harness.open();
    auto& panel = editor.getControlPanel();
    panel.showPage (1);
    panel.setTransitionProgress (1.0f);
    auto& page = dynamic_cast<lyr::ProductControlPanel::ParameterPage&> (panel.getPage (1));
    auto& curve = page.getCurveDisplay();
    auto& telemetry = window.harness.processor.getVoiceTelemetry();
    juce::Image curveImage (juce::Image::ARGB, std::max (curve.getWidth(), 1), std::max (curve.getHeight(), 1), true,
                            juce::SoftwareImageType());
    int frameNumber = 0;

    for (auto _ : state)
    {
        const double now = juce::Time::getMillisecondCounterHiRes();
        telemetry.publishFrame (now, [&] (lyr::VoiceTraceFrame& frame) {
            frame.count = 16;
            for (int v = 0; v < 16; ++v)
            {
                auto& slot = frame.slots[(size_t) v];
                slot = {};
                slot.serial = (std::uint64_t) v + 1;
                slot.note = 48 + v;
                slot.amp.stage = 2; // decaying, each voice further along
                slot.amp.stageProgress = (float) ((frameNumber + v * 7) % 100) / 100.0f;
                slot.amp.timelinePosition = 0.1f + 0.05f * slot.amp.stageProgress;
                slot.amp.level = 1.0f - 0.5f * slot.amp.stageProgress;
            }
        });
        ++frameNumber;

        editor.frameTick();
        juce::Graphics g (curveImage);
        curve.paintEntireComponent (g, true);
    }

    setCoreShare (state);
    window.harness.editor.reset();
}
} // namespace

// The first opening in a process pays for what is made once per process (the
// typefaces, the parsed catalog texts): run alone, it is what a host's user waits for.
BENCHMARK (openingTheWindow)->Name ("openingTheWindow/firstInProcess")->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (openingTheWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (firstPaintAt1000x660)->Unit (benchmark::kMillisecond);
BENCHMARK (idleTick)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
BENCHMARK (liveCurveTickWhileSixteenNotesPlay)->Unit (benchmark::kMicrosecond);
BENCHMARK (tickWhileTenNotesPlay)->Unit (benchmark::kMicrosecond);
BENCHMARK (halfSecondOfTenNoteChords)->Unit (benchmark::kMillisecond);
