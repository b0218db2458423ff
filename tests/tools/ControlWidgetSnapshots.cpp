// The control panel's value widgets on one sheet per language at the panel's design
// scale (1000 pixels wide): the pitch knob in each input mode, the BASIC page's
// captioned knobs, a bare knob, the parameter pages' knobs with their row labels, the
// readouts (one of them being typed into) and the distance slider, each at a few
// values, with grey notes saying what each shows.

#include "ControlWidgetSnapshots.h"

#include "editor/widgets/AdvancedDistanceSlider.h"
#include "editor/widgets/AdvancedKnob.h"
#include "editor/widgets/LinkedPitchKnob.h"
#include "editor/widgets/ParameterReadout.h"
#include "editor/widgets/PrecisionKnob.h"
#include "support/FrontPanelSnapshot.h"
#include "support/ParameterTreeHost.h"
#include "support/ValueEditorInput.h"

#include <memory>
#include <vector>

namespace
{
// A caption drawn in grey under a widget, in the area that add computes from the widget's bounds.
struct Note
{
    juce::Rectangle<int> area;
    juce::String text;
};

// The panel's backdrop with a card behind each group and the notes under the widgets.
struct Sheet : juce::Component
{
    explicit Sheet (const lyr::LyrLookAndFeel& lnf) : lookAndFeel (lnf) {}

    // A reference only, so the look-and-feel passed in must outlive the sheet.
    const lyr::LyrLookAndFeel& lookAndFeel;
    std::vector<juce::Rectangle<int>> cards;
    std::vector<Note> notes;
    // Owns every added widget; paintEntireComponent paints these children over the cards and notes
    // that paint draws.
    std::vector<std::unique_ptr<juce::Component>> widgets;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1b1f25));

        for (const auto& card : cards)
        {
            g.setColour (juce::Colour (0xff25292f));
            g.fillRoundedRectangle (card.toFloat(), 4.0f);
            g.setColour (juce::Colour (0xff3b4149));
            g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 4.0f, 1.0f);
        }

        g.setColour (juce::Colour (0xff7d858f));
        // Each note takes up to two lines, centred at the top of its area.
        g.setFont (lookAndFeel.getUiFont (2, 11.0f, false, false));

        for (const auto& note : notes)
            g.drawFittedText (note.text, note.area, juce::Justification::centredTop, 2);
    }

    // Places the widget, adds a note area 10 wider on each side and 28 tall starting 2 below it,
    // and takes ownership. For example, bounds {25, 25, 86, 129} give the note {15, 156, 106, 28}.
    // The returned reference lives as long as widgets holds the widget.
    template <typename Widget>
    Widget& add (std::unique_ptr<Widget> widget, juce::Rectangle<int> bounds, const juce::String& note)
    {
        auto& added = *widget;
        addAndMakeVisible (added);
        added.setBounds (bounds);
        notes.push_back ({ { bounds.getX() - 10, bounds.getBottom() + 2, bounds.getWidth() + 20, 28 }, note });
        widgets.push_back (std::move (widget));
        return added;
    }
};

// Dereferences the lookup, so id must exist; plain is converted through the parameter's range
// before the host is notified.
void setPlain (juce::AudioProcessorValueTreeState& tree, const char* id, float plain)
{
    auto* parameter = tree.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

juce::Image controlWidgetSheet (lyr::LyrLookAndFeel& lookAndFeel, lyr::UiLanguage language)
{
    lookAndFeel.currentLanguage = language;
    // Each sheet gets a new parameter tree, so values set here do not carry over to another
    // language's sheet.
    lyr::test::ParameterTreeHost host;
    auto& tree = host.tree;

    Sheet sheet (lookAndFeel);
    // Set on the sheet so the added children paint with it.
    sheet.setLookAndFeel (&lookAndFeel);
    sheet.setSize (1000, 560);

    // Row 1: the BASIC page's knobs at their design size, 86 x 129.
    sheet.cards.push_back ({ 10, 10, 460, 190 });
    const char* const modeNotes[] = { "pitch: cents mode", "pitch: A4 mode", "pitch: crystal mode" };
    // All three pitch values are set first. Each knob is then built and refreshed while the mode
    // parameter holds its own mode, and the mode is left at 2 when the sheet is painted.
    setPlain (tree, "standardPitchCents", -12.0f);
    setPlain (tree, "standardPitchA4Hz", 432.0f);
    setPlain (tree, "standardPitchCrystalKHz", 33868.8f);

    for (int mode = 0; mode < 3; ++mode)
    {
        setPlain (tree, "standardPitchInputMode", (float) mode);
        auto& linked = sheet.add (std::make_unique<lyr::LinkedPitchKnob> (tree, lookAndFeel),
                                  { 25 + mode * 110, 25, 86, 129 }, modeNotes[mode]);
        linked.refresh();
    }

    setPlain (tree, "velocitySensitivity", 0.75f);
    sheet.add (std::make_unique<lyr::PrecisionKnob> (*tree.getParameter ("velocitySensitivity"), lookAndFeel,
                                                     "velocitySensitivity", "Sensitivity"),
               { 355, 25, 86, 129 }, "sensitivity 0.75");

    sheet.cards.push_back ({ 480, 10, 510, 190 });
    const float mixes[] = { 0.0f, 0.35f, 1.0f };

    for (int i = 0; i < 3; ++i)
    {
        // Each knob needs a parameter of its own value: the sheet shows three at once.
        auto* parameter = tree.getParameter (i == 0 ? "irWet" : i == 1 ? "irDistanceMix"
                                                                       : "saturationMix");
        // A direct setValueNotifyingHost, so these mixes are taken as normalized values rather
        // than converted like setPlain's.
        parameter->setValueNotifyingHost (mixes[i]);
        sheet.add (std::make_unique<lyr::PrecisionKnob> (*parameter, lookAndFeel, parameter->getParameterID(), "Mix"),
                   { 495 + i * 100, 25, 86, 129 }, "mix " + juce::String (mixes[i], 2));
    }

    setPlain (tree, "sustain", 0.8f);
    // Empty labels give the bare knobs. Polyphony's 60 x 90 knob starts at x 895 and ends at 955,
    // inside the card that ends at 990.
    sheet.add (std::make_unique<lyr::PrecisionKnob> (*tree.getParameter ("sustain"), lookAndFeel, "sustain", ""),
               { 800, 25, 86, 129 }, "bare: boxed value");
    setPlain (tree, "polyphony", 24.0f);
    sheet.add (std::make_unique<lyr::PrecisionKnob> (*tree.getParameter ("polyphony"), lookAndFeel, "polyphony", ""),
               { 895, 60, 60, 90 }, "60 x 90");

    // Row 2: the parameter pages' knobs, with the row label across the caption.
    sheet.cards.push_back ({ 10, 210, 980, 190 });
    struct Advanced
    {
        const char* id;
        float plain;
        const char* label;
    };

    const Advanced advanced[] = {
        { "attackMs", 120.0f, "Attack" },
        { "envelopeQuantizationLevels", 0.0f, "Volume steps" },
        { "lfoPitchQuantizationCents", 50.0f, "Pitch quantization" },
        { "filterCutoffHz", 9000.0f, "Cutoff" },
        { "lfoRateHz", 5.0f, "Speed" },
        { "masterGainDb", -6.0f, "Output" },
        { "filterEnvelopeAmountOctaves", 1.5f, "Envelope amount" },
        { "reducerBitDepth", 12.0f, "Bit depth" },
    };

    for (int i = 0; i < (int) std::size (advanced); ++i)
    {
        const auto& a = advanced[i];
        setPlain (tree, a.id, a.plain);
        // Eight knobs 120 apart; the last starts at 862 and ends at 972.
        sheet.add (std::make_unique<lyr::AdvancedKnob> (*tree.getParameter (a.id), lookAndFeel, a.id, a.label),
                   { 22 + i * 120, 225, 110, 129 }, a.id);
    }

    // Row 3: readouts (the last one being typed into) and the distance slider.
    sheet.cards.push_back ({ 10, 410, 980, 140 });
    const Advanced readouts[] = {
        { "decayMs", 1500.0f, "Decay" },
        { "reverbDryWet", 0.25f, "Dry / Wet" },
        { "reducerSampleRateHz", 24000.0f, "Output rate" },
        { "saturationDriveDb", 6.0f, "Drive" },
        { "filterVelocityMinimumPercent", 40.0f, "Velocity minimum" },
        { "releaseMs", 350.0f, "Release" },
    };

    for (int i = 0; i < (int) std::size (readouts); ++i)
    {
        const auto& r = readouts[i];
        setPlain (tree, r.id, r.plain);
        auto& readout = sheet.add (std::make_unique<lyr::ParameterReadout> (*tree.getParameter (r.id), lookAndFeel, r.id,
                                                                            r.label),
                                   { 25 + i * 160, 425, 145, 51 }, i == 5 ? juce::String ("typing (selected)") : juce::String (r.id));

        // A double-click at (20, 10) inside the last readout's editor opens typing before the
        // sheet is painted.
        if (i == 5)
            lyr::test::doubleClick (readout.getEditor(), { 20.0f, 10.0f });
    }

    const float distances[] = { 0.0f, 0.35f, 1.0f };

    for (int i = 0; i < 3; ++i)
    {
        // The sliders are bound to no parameter; the value is set without notification and no text
        // box is shown.
        auto slider = std::make_unique<lyr::AdvancedDistanceSlider>();
        slider->setSliderStyle (juce::Slider::LinearHorizontal);
        slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider->setRange (0.0, 1.0);
        slider->setValue (distances[i], juce::dontSendNotification);
        sheet.add (std::move (slider), { 25 + i * 320, 500, 300, 30 }, "distance " + juce::String (distances[i], 2));
    }

    // The image is the same size as the sheet, so 1000 x 560 at scale 1.
    juce::Image image (juce::Image::RGB, sheet.getWidth(), sheet.getHeight(), true);
    {
        juce::Graphics g (image);
        sheet.paintEntireComponent (g, true);
    }

    // The widgets go before the look-and-feel they use changes language again.
    sheet.widgets.clear();
    // Detached only after the children are gone; English is then restored for whoever uses the
    // look-and-feel next.
    sheet.setLookAndFeel (nullptr);
    lookAndFeel.currentLanguage = lyr::UiLanguage::English;
    return image;
}
} // namespace

bool writeControlWidgetSnapshots (const juce::File& folder)
{
    // One look-and-feel serves all three sheets; each call sets the language and restores English.
    lyr::LyrLookAndFeel lookAndFeel;
    bool ok = true;

    // Because write && ok evaluates write first, every sheet is written even after an earlier one
    // has failed.
    for (const auto& [language, code] : { std::pair<lyr::UiLanguage, const char*> { lyr::UiLanguage::English, "en" },
                                          { lyr::UiLanguage::SimplifiedChinese, "zh-cn" },
                                          { lyr::UiLanguage::Japanese, "ja" } })
        ok = lyr::test::writeSnapshot (controlWidgetSheet (lookAndFeel, language), folder,
                                       juce::String ("control-widgets-") + code + "-1000.png")
            && ok;

    return ok;
}
