// Painting the front panel with JUCE's software renderer: the whole main document
// plus one skin at 2000 x 1320, and the repaint of one lit key's area, as the key
// animation asks for it.

#include "editor/vector/VectorUiReaders.h"
#include "support/FrontPanelSnapshot.h"

#include <benchmark/benchmark.h>

namespace
{
struct PanelFixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    lyr::LyrLookAndFeel lookAndFeel;
    lyr::VectorUiDocument mainDocument { "VeloranOpalKeysUI.lyrui", 0 };
    const lyr::test::SkinModel& model = lyr::test::skinModels()[0];
    lyr::VectorUiDocument skin { model.fileName, model.noteOffset };
    std::array<float, 128> keys = lyr::test::litKeys ({ 48, 55, 60, 63, 67 });
    juce::Image image { juce::Image::RGB, 2000, 1320, true, juce::SoftwareImageType() };
};

PanelFixture& fixture()
{
    static PanelFixture panel;
    return panel;
}

void fullPanelAt2000x1320 (benchmark::State& state)
{
    auto& panel = fixture();

    for (auto _ : state)
    {
        juce::Graphics g (panel.image);
        lyr::test::paintFrontPanel (g, { 2000, 1320 }, panel.lookAndFeel, panel.mainDocument, panel.skin, panel.model,
                                    panel.keys.data(), 0.0f, 0.0f, 0.35f);
    }
}

void oneLitKeyAt2000x1320 (benchmark::State& state)
{
    auto& panel = fixture();

    // The area of the key part of MIDI note 60, in pixels, as the editor would
    // repaint it; everything outside the clip is skipped by the renderer.
    const auto& part = *std::find_if (panel.skin.keyParts.begin(), panel.skin.keyParts.end(),
                                      [] (const lyr::KeyPart& p) { return p.note == 60; });
    const auto fit = *lyr::computeFitTransform (panel.skin.artBounds, panel.model.keyboardArea);
    const auto keyArea = lyr::readGeometry (part.element)
                             .transformedBy (fit.scaled (2.0f))
                             .getSmallestIntegerContainer()
                             .expanded (2);

    for (auto _ : state)
    {
        juce::Graphics g (panel.image);
        g.reduceClipRegion (keyArea);
        lyr::test::paintFrontPanel (g, { 2000, 1320 }, panel.lookAndFeel, panel.mainDocument, panel.skin, panel.model,
                                    panel.keys.data(), 0.0f, 0.0f, 0.35f);
    }
}
} // namespace

BENCHMARK (fullPanelAt2000x1320)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (oneLitKeyAt2000x1320)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
