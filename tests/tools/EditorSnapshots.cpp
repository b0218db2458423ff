// Writes the editor's snapshots as PNG files into the folder given as the first
// argument (default: the current folder), for looking at by eye: the font specimen,
// the front panel with each keyboard model at three sizes, each skin fitted into its
// keyboard area with a chord lit, the Dizazir Oraz Idada lamp and glow, the logos, and
// the preset browser with the factory catalog in each language, the about overlay in
// each language with the language buttons, the live curves of the parameter pages in
// each language and with voice markers, the control panel's knobs, readouts, distance
// slider and choice widgets in each language, and the plug-in's window itself.

#include "editor/curves/CurveDisplay.h"
#include "editor/panel/AboutPage.h"
#include "editor/vector/VectorUiPainter.h"
#include "editor/widgets/LanguageSelector.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

#include "ChoiceWidgetSnapshots.h"
#include "ControlWidgetSnapshots.h"
#include "EditorWindowSnapshots.h"
#include "e2e/FactoryPrograms.h"
#include "editor/browser/PresetBrowserComponent.h"
#include "support/FontSpecimen.h"
#include "support/FrontPanelSnapshot.h"
#include "support/ScopedConfigHome.h"

#include <algorithm>
#include <iostream>
#include <memory>

namespace
{
bool write (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    return lyr::test::writeSnapshot (image, folder, name);
}

juce::Image frontPanel (const lyr::LyrLookAndFeel& lookAndFeel, const lyr::VectorUiDocument& mainDocument,
                        const lyr::test::SkinModel& model, juce::Point<int> size, const float* keys)
{
    const lyr::VectorUiDocument skin (model.fileName, model.noteOffset);
    juce::Image image (juce::Image::RGB, size.x, size.y, true);
    juce::Graphics g (image);
    lyr::test::paintFrontPanel (g, size, lookAndFeel, mainDocument, skin, model, keys, 0.0f, 0.0f, 0.35f);
    return image;
}

// The browser over a plain dark background, opened on `program`, after `keys` and
// with the mouse resting at `mouse` (design units).
juce::Image presetBrowser (lyr::LyrLookAndFeel& lookAndFeel, lyr::UiLanguage language, int program,
                           std::initializer_list<int> keys, juce::Point<float> mouse)
{
    const auto names = lyr::e2e::factoryProgramNames();
    lookAndFeel.currentLanguage = language;
    lyr::PresetBrowserComponent browser (lookAndFeel);
    browser.setBounds (0, 0, 1000, 660);
    browser.setCatalog (lyr::buildPresetCatalog (names));
    browser.open (program, 0);

    for (int key : keys)
        browser.keyPressed (juce::KeyPress (key));

    const auto now = juce::Time::getCurrentTime();
    browser.mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), mouse, {},
                                         juce::MouseInputSource::defaultPressure,
                                         juce::MouseInputSource::defaultOrientation,
                                         juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                         juce::MouseInputSource::defaultTiltY, &browser, &browser, now, mouse, now, 1,
                                         false));

    juce::Image image (juce::Image::RGB, 1000, 660, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff242831));
    browser.paintEntireComponent (g, true);
    lookAndFeel.currentLanguage = lyr::UiLanguage::English;
    return image;
}

// The editor with its about overlay shown, as it paints it: the front panel's body,
// the about page, the top chrome with the close cross, then the language buttons at
// their design place.
juce::Image aboutOverlay (lyr::LyrLookAndFeel& lookAndFeel, const lyr::VectorUiDocument& mainDocument,
                          lyr::UiLanguage language, juce::Point<int> size, const juce::String& hoveredLink = {})
{
    const lyr::VectorUiDocument maker ("ZephraLogo.lyrui", 0), studio ("VeloranLabsLogo.lyrui", 0);
    const auto& model = lyr::test::skinModels()[0];
    const lyr::VectorUiDocument skin (model.fileName, model.noteOffset);
    lookAndFeel.currentLanguage = language;

    lyr::AboutPage page (lookAndFeel, mainDocument, maker, studio);
    page.layout();
    page.hoveredLink = hoveredLink;

    juce::Image image (juce::Image::RGB, size.x, size.y, true);
    juce::Graphics g (image);
    {
        juce::Graphics::ScopedSaveState state (g);
        lyr::test::beginDesignSpace (g, size);
        lyr::test::paintFrontPanelBody (g, lookAndFeel, mainDocument, skin, model, nullptr, 0.0f, 0.0f, 0.35f);
        page.paint (g);
        lyr::test::paintFrontPanelChrome (g, lookAndFeel, mainDocument, true);
    }

    // The selector is a component of the editor, placed in screen pixels.
    const float sx = (float) size.x / 1000.0f, sy = (float) size.y / 660.0f;
    const auto place = juce::Rectangle<float> (804.0f * sx, 17.0f * sy, 116.0f * sx, 25.0f * sy).toNearestInt();
    lyr::LanguageSelector selector (lookAndFeel);
    selector.setBounds (place);
    juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (place.getPosition());
    selector.paintEntireComponent (g, false);
    lookAndFeel.currentLanguage = lyr::UiLanguage::English;
    return image;
}

// Each live curve at the size its parameter page gives it (a 1000-unit panel), one
// below the other on the page's background, drawn `scale` times larger.
struct PlacedCurve
{
    lyr::CurveMode mode;
    float width, height;
};

const PlacedCurve placedCurves[] = { { lyr::CurveMode::amplitudeEnvelope, 588.0f, 132.0f },
                                     { lyr::CurveMode::filterEnvelope, 564.0f, 132.0f },
                                     { lyr::CurveMode::velocityToCutoff, 562.0f, 142.0f },
                                     { lyr::CurveMode::lfo, 530.0f, 155.0f },
                                     { lyr::CurveMode::reverb, 348.0f, 164.0f },
                                     { lyr::CurveMode::saturation, 380.0f, 180.0f } };

constexpr double curveSnapshotTimeMs = 1.0e6;

juce::Image liveCurves (juce::AudioProcessorValueTreeState& tree, lyr::LyrLookAndFeel& lookAndFeel,
                        const lyr::VoiceTraceFrame& frame, lyr::UiLanguage language,
                        std::initializer_list<lyr::CurveMode> modes, float scale)
{
    constexpr int margin = 20, gap = 16;
    std::vector<PlacedCurve> shown;

    for (const auto& placed : placedCurves)
        if (std::find (modes.begin(), modes.end(), placed.mode) != modes.end())
            shown.push_back (placed);

    int width = 0, height = margin;

    for (const auto& placed : shown)
    {
        width = std::max (width, juce::roundToInt (placed.width * scale) + 2 * margin);
        height += juce::roundToInt (placed.height * scale) + gap;
    }

    lookAndFeel.currentLanguage = language;
    juce::Image image (juce::Image::RGB, width, height - gap + margin, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202429));
    int y = margin;

    for (const auto& placed : shown)
    {
        lyr::CurveDisplay display (tree, lookAndFeel, frame);
        display.setClock ([] { return curveSnapshotTimeMs; });
        display.mode = placed.mode;
        display.curveDesignWidth = placed.width;
        display.setBounds (margin, y, juce::roundToInt (placed.width * scale), juce::roundToInt (placed.height * scale));
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (display.getPosition());
        display.paintEntireComponent (g, false);
        y += display.getHeight() + gap;
    }

    lookAndFeel.currentLanguage = lyr::UiLanguage::English;
    return image;
}

// Voices at every stage of both envelopes, two of them at one place, with their LFOs
// spread over the cycle.
void fillVoiceFrame (lyr::VoiceTraceFrame& frame)
{
    struct Voice
    {
        int stage;
        float progress, lengthMs, lfoPhase;
    };

    const Voice voices[] = { { 1, 0.5f, 5.0f, 0.05f }, { 2, 0.3f, 120.0f, 0.2f }, { 3, 0.0f, 0.0f, 0.4f }, { 3, 0.0f, 0.0f, 0.4f }, { 4, 0.25f, 250.0f, 0.6f }, { 4, 0.7f, 250.0f, 0.85f } };

    frame.clear();
    frame.timeMs = curveSnapshotTimeMs;

    for (const auto& v : voices)
    {
        auto& slot = frame.slots[(size_t) frame.count++];
        slot.serial = (std::uint64_t) frame.count;
        slot.note = 60 + frame.count;
        slot.amp.stage = v.stage;
        slot.amp.stageProgress = v.progress;
        slot.amp.stageLengthMs = v.lengthMs;
        slot.amp.releasing = v.stage >= 4;
        slot.filter = slot.amp;
        slot.filterActive = true;
        slot.lfoPhase = v.lfoPhase;
        slot.lfoActive = true;
    }
}

bool writeLiveCurveSnapshots (const juce::File& folder, lyr::LyrLookAndFeel& lookAndFeel)
{
    lyr::test::ScopedConfigHome configHome;
    VeloranOpalKeysAudioProcessor processor;

    // The tone defaults, with a filter envelope that has a sustain to show.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    if (auto* sustain = processor.getParameterTree().getParameter ("filterEnvelopeSustain"))
        sustain->setValueNotifyingHost (sustain->convertTo0to1 (0.35f));

    auto& tree = processor.getParameterTree();
    auto frame = std::make_unique<lyr::VoiceTraceFrame>();
    const auto allModes = { lyr::CurveMode::amplitudeEnvelope, lyr::CurveMode::filterEnvelope, lyr::CurveMode::velocityToCutoff,
                            lyr::CurveMode::lfo, lyr::CurveMode::reverb, lyr::CurveMode::saturation };
    const std::pair<lyr::UiLanguage, const char*> languages[] = { { lyr::UiLanguage::English, "en" },
                                                                  { lyr::UiLanguage::SimplifiedChinese, "zh-cn" },
                                                                  { lyr::UiLanguage::Japanese, "ja" } };
    bool ok = true;

    for (const auto& [language, code] : languages)
        ok = write (liveCurves (tree, lookAndFeel, *frame, language, allModes, 1.0f), folder,
                    juce::String ("live-curves-") + code + ".png")
            && ok;

    fillVoiceFrame (*frame);
    const auto markedModes = { lyr::CurveMode::amplitudeEnvelope, lyr::CurveMode::filterEnvelope, lyr::CurveMode::lfo };
    ok = write (liveCurves (tree, lookAndFeel, *frame, lyr::UiLanguage::English, markedModes, 1.0f), folder,
                "live-curves-voices.png")
        && ok;
    ok = write (liveCurves (tree, lookAndFeel, *frame, lyr::UiLanguage::Japanese, markedModes, 2.0f), folder,
                "live-curves-voices-ja-2x.png")
        && ok;
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : juce::File::getCurrentWorkingDirectory();

    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::vector<lyr::test::SpecimenLine> lines;

    if (! write (lyr::test::renderFontSpecimen (lines), folder, "font-specimen.png"))
        return 1;

    lyr::LyrLookAndFeel lookAndFeel;
    const lyr::VectorUiDocument mainDocument ("VeloranOpalKeysUI.lyrui", 0);
    const auto chord = lyr::test::litKeys ({ 48, 55, 60, 63, 67 }); // C minor, spread: white and black keys
    const char* const slugs[] = { "durid-u1", "durid-u2", "rarod-i", "dizazir-oraz-idada" };
    bool ok = true;

    for (size_t i = 0; i < lyr::test::skinModels().size(); ++i)
    {
        const auto& model = lyr::test::skinModels()[i];
        const juce::String slug (slugs[i]);
        ok = ok && write (frontPanel (lookAndFeel, mainDocument, model, { 1000, 660 }, chord.data()), folder, "front-panel-" + slug + "-1000x660.png");

        // The skin alone, fitted into its keyboard area at twice the design scale.
        const lyr::VectorUiDocument skin (model.fileName, model.noteOffset);
        const auto area = model.keyboardArea.withPosition (10.0f, 10.0f) * 2.0f;
        ok = ok && write (lyr::test::renderSkin (skin, lookAndFeel, { (int) area.getRight() + 20, (int) area.getBottom() + 20 }, area, chord.data(), 0.0f, 0.0f), folder, "skin-" + slug + "-chord.png");
    }

    const auto& dizazir = lyr::test::skinModels()[3];
    ok = ok && write (frontPanel (lookAndFeel, mainDocument, lyr::test::skinModels()[0], { 500, 330 }, chord.data()), folder, "front-panel-durid-u1-500x330.png");
    ok = ok && write (frontPanel (lookAndFeel, mainDocument, dizazir, { 2000, 1320 }, chord.data()), folder, "front-panel-dizazir-oraz-idada-2000x1320.png");

    {
        // Lamp lit and the demo button hovered, then pressed, one above the other.
        const lyr::VectorUiDocument skin (dizazir.fileName, dizazir.noteOffset);
        const auto area = juce::Rectangle<float> (10.0f, 10.0f, 614.0f * 2.0f, 113.0f * 2.0f);
        juce::Image image (juce::Image::RGB, (int) area.getRight() + 10, (int) area.getHeight() * 3 + 40, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff242831));
        const auto keys = lyr::test::litKeys ({ 60 });
        const lyr::VectorUiPainter skinArt (skin, lookAndFeel);
        skinArt.paint (g, area, keys.data(), 1.0f, 0.0f);
        skinArt.paint (g, area.translated (0.0f, area.getHeight() + 10.0f), nullptr, 0.0f, 0.17f);
        skinArt.paint (g, area.translated (0.0f, 2.0f * (area.getHeight() + 10.0f)), keys.data(), 1.0f, -0.3f);
        ok = ok && write (image, folder, "skin-dizazir-oraz-idada-lamp-glow.png");
    }

    {
        const lyr::VectorUiDocument maker ("ZephraLogo.lyrui", 0), studio ("VeloranLabsLogo.lyrui", 0);
        juce::Image image (juce::Image::RGB, 800, 260, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1b1f25));
        const lyr::VectorUiPainter makerArt (maker, lookAndFeel), studioArt (studio, lookAndFeel);
        makerArt.paint (g, { 20.0f, 20.0f, 360.0f, 100.0f }, nullptr, 0.0f, 0.0f);
        studioArt.paint (g, { 420.0f, 20.0f, 360.0f, 100.0f }, nullptr, 0.0f, 0.0f);
        makerArt.paint (g, { 20.0f, 160.0f, 180.0f, 50.0f }, nullptr, 0.0f, 0.0f);
        studioArt.paint (g, { 420.0f, 160.0f, 180.0f, 50.0f }, nullptr, 0.0f, 0.0f);
        ok = ok && write (image, folder, "logos.png");
    }

    {
        using lyr::UiLanguage;
        const juce::Point<float> overCategory (150.0f, 250.0f), overRow (400.0f, 260.0f), overCancel (620.0f, 515.0f),
            overConfirm (800.0f, 515.0f);
        // The first preset plays, the second is picked: the dot and the check mark.
        ok = ok && write (presetBrowser (lookAndFeel, UiLanguage::English, 0, { juce::KeyPress::downKey }, overCategory), folder, "preset-browser-en.png");
        ok = ok && write (presetBrowser (lookAndFeel, UiLanguage::SimplifiedChinese, 0, {}, overRow), folder, "preset-browser-zh.png");
        ok = ok && write (presetBrowser (lookAndFeel, UiLanguage::Japanese, 0, {}, overConfirm), folder, "preset-browser-ja.png");
        // Scrolled to the end, on the last preset.
        ok = ok && write (presetBrowser (lookAndFeel, UiLanguage::English, 10, {}, overCancel), folder, "preset-browser-en-scrolled.png");
        ok = ok && write (presetBrowser (lookAndFeel, UiLanguage::Japanese, 7, { juce::KeyPress::downKey }, overRow), folder, "preset-browser-ja-scrolled.png");
    }

    const std::pair<lyr::UiLanguage, const char*> languages[] = { { lyr::UiLanguage::English, "en" },
                                                                  { lyr::UiLanguage::SimplifiedChinese, "zh-cn" },
                                                                  { lyr::UiLanguage::Japanese, "ja" } };

    for (const auto& [language, code] : languages)
        ok = ok && write (aboutOverlay (lookAndFeel, mainDocument, language, { 1000, 660 }), folder, juce::String ("about-") + code + "-1000x660.png");

    // A video link under the mouse: underlined in the highlight colour.
    ok = ok && write (aboutOverlay (lookAndFeel, mainDocument, lyr::UiLanguage::English, { 1000, 660 }, "https://example.org/profile/5520916"), folder, "about-en-hovered-link-1000x660.png");
    ok = ok && write (aboutOverlay (lookAndFeel, mainDocument, lyr::UiLanguage::Japanese, { 2000, 1320 }, "https://example.com/zephra-tonecraft/support"), folder, "about-ja-hovered-link-2000x1320.png");

    ok = writeLiveCurveSnapshots (folder, lookAndFeel) && ok;
    ok = writeControlWidgetSnapshots (folder) && ok;
    ok = writeChoiceWidgetSnapshots (folder) && ok;
    ok = writeEditorWindowSnapshots (folder) && ok;
    return ok ? 0 : 1;
}
