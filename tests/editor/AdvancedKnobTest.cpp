// A knob of the parameter pages' knob rows: the rows' value texts and typed units,
// with the row label drawn where the caption would be.

#include "editor/widgets/AdvancedKnob.h"
#include "support/ParameterGestureLog.h"
#include "support/ValueEditorInput.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
// Each test gets a fresh host and look-and-feel. Every knob is built from the host's parameter of
// the same ID, so the plain values set through the host are the ones the knob shows and edits.
class AdvancedKnobTest : public ::testing::Test
{
protected:
    lyr::test::ProcessorUnderTest host;
    lyr::LyrLookAndFeel lookAndFeel;
};

// Pixels of `colour` inside and anything drawn outside `row`.
std::pair<int, int> inkAround (const juce::Image& image, juce::Rectangle<int> row, juce::Colour colour)
{
    // Two different tests are made on the pixels. Inside the row only exact matches of `colour`
    // count. Outside it any pixel with nonzero alpha counts whatever its colour, so a caller
    // expecting zero outside fails on any stray ink.
    int inside = 0, outside = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);

            if (row.contains (x, y))
                inside += pixel == colour ? 1 : 0;
            else
                outside += pixel.getAlpha() > 0 ? 1 : 0;
        }

    return { inside, outside };
}
} // namespace

TEST_F (AdvancedKnobTest, showsTheRowsFormattedValueUnderABlankCaption)
{
    host.setPlain ("irWet", 0.35f);
    lyr::AdvancedKnob knob (host.parameter ("irWet"), lookAndFeel, "irWet", "Wet mix");
    auto& inner = knob.getKnob();

    // The inner knob formats its text through the parameter, so a plain 0.35 reads "35.0%". Its
    // caption holds a single space rather than an empty string and stays visible, keeping the
    // caption row that the outer knob paints its label over.
    EXPECT_TRUE (inner.usesParameterFormatting);
    EXPECT_EQ (inner.getValueName(), "irWet");
    EXPECT_EQ (inner.getCaptionLabel().getText(), " ");
    EXPECT_TRUE (inner.getCaptionLabel().isVisible());
    EXPECT_EQ (inner.getValueEditor().getText(), "35.0%");
    EXPECT_EQ (inner.getParentComponent(), &knob);
}

TEST_F (AdvancedKnobTest, readsTypedValuesWithTheRowsUnitWords)
{
    struct Case
    {
        const char* id;
        float start;
        const char* keys;
        float expected;
        const char* shown;
    };

    // This sentinel lies outside every case's range and marks input the knob must refuse. A
    // refused entry must leave the plain value at `start`, record no gesture and restore the shown
    // text.
    const float rejected = 1.0e9f;
    // Unit words scale the number before it is clamped to the range: "1.5 s" on a millisecond row
    // becomes 1500 ms, and "50" on the percentage row becomes 0.5. "Hz" carries no number and is
    // refused.
    const Case cases[] = {
        { "standardPitchA4Hz", 440.0f, "44k", 880.0f, "880 Hz" }, // 44 kHz, so the range's end
        { "filterCutoffHz", 9000.0f, "2k", 2000.0f, "2000 Hz" },
        { "attackMs", 5.0f, "1.5 s", 1500.0f, "1500.0 ms" },
        { "irWet", 0.35f, "50", 0.5f, "50.0%" },
        { "irWet", 0.35f, "Hz", rejected, "35.0%" },
    };

    for (const auto& c : cases)
    {
        host.setPlain (c.id, c.start);
        lyr::AdvancedKnob knob (host.parameter (c.id), lookAndFeel, c.id, "Label");
        knob.setSize (86, 129);
        auto& text = knob.getKnob().getValueEditor();

        // Each edit follows the user's order: a double click inside the text, the typed keys, then
        // Return to commit.
        lyr::test::doubleClick (text, { 20.0f, 5.0f });
        lyr::test::typeKeys (text, c.keys);
        lyr::test::pressReturn (text);
        const bool wasRejected = c.expected == rejected;

        EXPECT_NEAR (host.plain (c.id), wasRejected ? c.start : c.expected, 1.0e-2f) << c.id << " " << c.keys;
        // A committed entry must leave the gesture shape "[v]" and a refused one an empty shape,
        // so a refusal also sends no parameter change.
        EXPECT_EQ (host.shape (c.id), wasRejected ? "" : "[v]") << c.id << " " << c.keys;
        EXPECT_EQ (text.getText(), c.shown) << c.id << " " << c.keys;
    }
}

TEST_F (AdvancedKnobTest, translatesContinuousAndStepsLevelsPastOne)
{
    // A plain 0 shows the row's word for continuous, here in the chosen Chinese UI language.
    host.setPlain ("envelopeQuantizationLevels", 0.0f);
    lookAndFeel.currentLanguage = lyr::UiLanguage::SimplifiedChinese;
    lyr::AdvancedKnob knob (host.parameter ("envelopeQuantizationLevels"), lookAndFeel, "envelopeQuantizationLevels",
                            "Volume steps");
    knob.setSize (86, 129);
    auto& inner = knob.getKnob();
    EXPECT_EQ (inner.getValueEditor().getText(), juce::String::fromUTF8 ("连续"));

    // One wheel notch from 0 lands on 2, not 1, so the level count skips the value one. The text
    // then shows the bare number and one value change is logged.
    inner.mouseWheelMove (lyr::test::mouseEventAt (inner, { 43.0f, 40.0f }), lyr::test::wheelNotch (0.1f));
    EXPECT_FLOAT_EQ (host.plain ("envelopeQuantizationLevels"), 2.0f);
    EXPECT_EQ (inner.getValueEditor().getText(), "2");
    EXPECT_EQ (host.shape ("envelopeQuantizationLevels"), "[v]");
}

TEST_F (AdvancedKnobTest, centresAKnobOfTheDesignProportionsInItsBounds)
{
    lyr::AdvancedKnob knob (host.parameter ("irWet"), lookAndFeel, "irWet", "Wet mix");

    struct Case
    {
        int width, height;
        juce::Rectangle<int> inner;
    };

    // The inner knob keeps the 86:129 design ratio at the full height and is centred across the
    // width. At 200x129 it is 86 wide at x (200-86)/2 = 57. At 100x258 it is 172 wide and
    // overhangs to x -36. At 150x100 it is 100*86/129 ≈ 67 wide at x 42.
    for (const auto& c : { Case { 200, 129, { 57, 0, 86, 129 } }, Case { 100, 258, { -36, 0, 172, 258 } },
                           Case { 150, 100, { 42, 0, 67, 100 } } })
    {
        knob.setSize (c.width, c.height);
        EXPECT_EQ (knob.getKnob().getBounds(), c.inner) << c.width << "x" << c.height;
    }
}

TEST_F (AdvancedKnobTest, paintsTheTranslatedLabelAcrossTheCaptionRow)
{
    const juce::Colour labelColour (0xfff3f5f7);

    // paintOverChildren is called on its own, so only the label layer is drawn. "Attack" must put
    // more than 10 pixels of the label colour in the caption row (y 89 to 104), while an empty
    // label draws nothing there. Neither may ink anything outside that row.
    for (const auto* label : { "Attack", "" })
    {
        lyr::AdvancedKnob knob (host.parameter ("attackMs"), lookAndFeel, "attackMs", label);
        knob.setSize (120, 129);
        juce::Image image (juce::Image::ARGB, 120, 129, true);
        juce::Graphics g (image);
        knob.paintOverChildren (g);

        const auto [inside, outside] = inkAround (image, { 0, 89, 120, 16 }, labelColour);
        EXPECT_EQ (inside > 10, juce::String (label).isNotEmpty()) << label;
        EXPECT_EQ (outside, 0) << label;
    }
}
