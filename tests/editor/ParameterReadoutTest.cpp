// A readout row of the parameter pages: its value text in the panel's units, typed
// values read with unit words, wheel steps, and one change gesture per change.

#include "editor/widgets/ParameterReadout.h"
#include "editor/widgets/ParameterValueText.h"
#include "support/ParameterGestureLog.h"
#include "support/ValueEditorInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using lyr::test::mouseEventAt;

class ParameterReadoutTest : public ::testing::Test
{
protected:
    // Each call replaces the previous readout, destroying it. The 150 × 51 size is one design unit
    // per pixel.
    lyr::ParameterReadout& make (const char* id, const char* label = "Label")
    {
        readout = std::make_unique<lyr::ParameterReadout> (host.parameter (id), lookAndFeel, id, label);
        readout->setBounds (0, 0, 150, 51);
        readout->setVisible (true);
        return *readout;
    }

    lyr::DoubleClickValueEditor& editor() { return readout->getEditor(); }

    // Double-click, type over the selected text, press Return.
    void typeAndReturn (const juce::String& text)
    {
        lyr::test::doubleClick (editor(), { 20.0f, 10.0f });
        ASSERT_TRUE (editor().isEditing());
        editor().insertTextAtCaret (text);
        lyr::test::pressReturn (editor());
    }

    void wheel (float deltaY, juce::ModifierKeys mods = {})
    {
        // The wheel event is sent to the editor at a point inside it, with the given modifiers.
        editor().mouseWheelMove (mouseEventAt (editor(), { 20.0f, 10.0f }, mods), lyr::test::wheelNotch (deltaY));
    }

    lyr::test::ProcessorUnderTest host;
    lyr::LyrLookAndFeel lookAndFeel;
    // readout is declared last, so it is destroyed first, while the host and look and feel it was
    // built from still exist.
    std::unique_ptr<lyr::ParameterReadout> readout;
};

juce::Colour pixel (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }
} // namespace

TEST_F (ParameterReadoutTest, showsTheFormattedValueInATransparentUnindentedEditorNamedForItsParameter)
{
    host.setPlain ("sustain", 0.8f);
    auto& r = make ("sustain", "Sustain");

    // 0.8 is shown as a percentage with one decimal.
    EXPECT_EQ (editor().getText(), "80.0%");
    EXPECT_EQ (editor().getComponentID(), "lyr-advanced-value-sustain");
    EXPECT_EQ (editor().getParentComponent(), &r);
    EXPECT_TRUE (editor().isVisible());
    EXPECT_TRUE (editor().findColour (juce::TextEditor::backgroundColourId).isTransparent());
    EXPECT_TRUE (editor().findColour (juce::TextEditor::outlineColourId).isTransparent());
    EXPECT_TRUE (editor().findColour (juce::TextEditor::focusedOutlineColourId).isTransparent());
    EXPECT_EQ (editor().findColour (juce::TextEditor::textColourId), juce::Colour (0xfff3f1ec));
    EXPECT_EQ (editor().getLeftIndent(), 0);
    EXPECT_EQ (editor().getTopIndent(), 0);
    // The editor stays read-only until a double-click starts editing.
    EXPECT_TRUE (editor().isReadOnly());
}

TEST_F (ParameterReadoutTest, showsTextsTranslatedIntoTheLookAndFeelsLanguage)
{
    host.setPlain ("envelopeQuantizationLevels", 0.0f);
    make ("envelopeQuantizationLevels");
    EXPECT_EQ (editor().getText(), "Continuous");

    lookAndFeel.currentLanguage = lyr::UiLanguage::SimplifiedChinese;
    // A change of language reaches the text only after a refresh.
    readout->refreshText();
    EXPECT_EQ (editor().getText(), juce::String::fromUTF8 ("连续"));

    lookAndFeel.currentLanguage = lyr::UiLanguage::Japanese;
    readout->refreshText();
    EXPECT_EQ (editor().getText(), juce::String::fromUTF8 ("連続"));
}

TEST_F (ParameterReadoutTest, typedValuesAreReadWithTheirUnitWordsInOneGesture)
{
    struct Case
    {
        const char* id;
        float start;
        const char* typed;
        float expected;
        const char* shown;
    };

    // Sentinel: an expected value of big marks text that must be rejected.
    const float big = 1.0e9f;
    // Bare numbers take the display unit ("75" means 75%). Unit words rescale, so "1.5 s" becomes
    // 1500 ms and "2k" becomes 2000 Hz. Out-of-range numbers clamp, so polyphony "-5" becomes 1.
    // The word for Continuous is accepted in any of the three languages, but only by a parameter
    // that has that state.
    const Case cases[] = {
        { "sustain", 0.8f, "75", 0.75f, "75.0%" },
        { "sustain", 0.8f, "75%", 0.75f, "75.0%" },
        { "sustain", 0.8f, " 50 ", 0.5f, "50.0%" },
        { "sustain", 0.8f, "99999", 1.0f, "100.0%" }, // out of range: the range's end
        { "attackMs", 5.0f, "1.5 s", 1500.0f, "1500.0 ms" },
        { "attackMs", 5.0f, "1.5ms", 1.5f, "1.5 ms" },
        { "filterCutoffHz", 9000.0f, "2k", 2000.0f, "2000 Hz" },
        { "filterCutoffHz", 9000.0f, "440 Hz", 440.0f, "440 Hz" },
        { "masterGainDb", -6.0f, "-12 dB", -12.0f, "-12.0 dB" },
        { "lfoPmdCents", 100.0f, "12 ct", 12.0f, "12 cents" },
        { "envelopeQuantizationLevels", 8.0f, " CONTINUOUS ", 0.0f, "Continuous" },
        { "lfoPitchQuantizationCents", 50.0f, "连续", 0.0f, "Continuous" },
        { "lfoPitchQuantizationCents", 50.0f, "連続", 0.0f, "Continuous" },
        { "polyphony", 24.0f, "-5", 1.0f, "1" },
        { "masterGainDb", -6.0f, "", big, "-6.0 dB" }, // rejected: the value stays and its text returns
        { "sustain", 0.8f, "x", big, "80.0%" },
        { "sustain", 0.8f, "连续", big, "80.0%" },
    };

    for (const auto& c : cases)
    {
        host.setPlain (c.id, c.start);
        make (c.id);
        typeAndReturn (juce::String::fromUTF8 (c.typed));
        const bool rejected = c.expected == big;

        // A rejected entry leaves the value at its start.
        EXPECT_NEAR (host.plain (c.id), rejected ? c.start : c.expected, 1.0e-3f) << c.id << " " << c.typed;
        // An accepted entry logs exactly one change gesture. A rejected one logs nothing.
        EXPECT_EQ (host.shape (c.id), rejected ? "" : "[v]") << c.id << " " << c.typed;
        EXPECT_EQ (host.gestureEventsOfOthers (c.id), 0) << c.typed;
        EXPECT_EQ (editor().getText(), c.shown) << c.id << " " << c.typed;
        // Return ends editing whether the text was accepted or not.
        EXPECT_FALSE (editor().isEditing());
    }
}

TEST_F (ParameterReadoutTest, clickingElsewhereOrHidingTheReadoutCommitsTheTypedValue)
{
    host.setPlain ("sustain", 0.8f);
    make ("sustain");

    lyr::test::doubleClick (editor(), { 20.0f, 10.0f });
    editor().insertTextAtCaret ("30");
    editor().focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_NEAR (host.plain ("sustain"), 0.3f, 1.0e-6f);
    EXPECT_EQ (host.shape ("sustain"), "[v]");

    // The log is cleared so that the next shape counts only the commit made by hiding.
    host.log.clear();
    lyr::test::doubleClick (editor(), { 20.0f, 10.0f });
    editor().insertTextAtCaret ("40");
    readout->setVisible (false);
    EXPECT_NEAR (host.plain ("sustain"), 0.4f, 1.0e-6f);
    EXPECT_EQ (host.shape ("sustain"), "[v]");
    EXPECT_EQ (editor().getText(), "40.0%");
}

TEST_F (ParameterReadoutTest, aRefreshWhileTypingLeavesTheTypedTextAlone)
{
    host.setPlain ("sustain", 0.8f);
    make ("sustain");

    lyr::test::doubleClick (editor(), { 20.0f, 10.0f });
    editor().insertTextAtCaret ("3");
    host.setPlain ("sustain", 0.1f);
    readout->refreshText();
    // The typed "3" stays on screen even though the value changed underneath.
    EXPECT_EQ (editor().getText(), "3");

    lyr::test::pressReturn (editor());
    readout->refreshText();
    // Return commits "3" as 3%, replacing the 0.1 that was set while typing.
    EXPECT_EQ (editor().getText(), "3.0%");
}

TEST_F (ParameterReadoutTest, eachWheelNotchIsOneGestureOfTheParametersStep)
{
    struct Case
    {
        const char* id;
        float start;
        float deltaY;
        juce::ModifierKeys mods;
        float expected;
    };

    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier), ctrl (juce::ModifierKeys::ctrlModifier);
    // One notch moves sustain by 0.01. Ctrl moves it by 0.1, here downward. The cutoff moves by 10
    // Hz, or 1 Hz with shift. Quantization levels step between 0 and 2 in either direction.
    const Case cases[] = {
        { "sustain", 0.5f, 0.1f, {}, 0.51f },
        { "sustain", 0.5f, -0.1f, ctrl, 0.4f },
        { "filterCutoffHz", 9000.0f, 0.1f, {}, 9010.0f },
        { "filterCutoffHz", 9000.0f, 0.1f, shift, 9001.0f },
        { "envelopeQuantizationLevels", 0.0f, 0.1f, {}, 2.0f },
        { "envelopeQuantizationLevels", 2.0f, -0.1f, {}, 0.0f },
    };

    for (const auto& c : cases)
    {
        host.setPlain (c.id, c.start);
        make (c.id);
        wheel (c.deltaY, c.mods);

        EXPECT_NEAR (host.plain (c.id), c.expected, 1.0e-2f) << c.id << " " << c.deltaY;
        EXPECT_EQ (host.shape (c.id), "[v]") << c.id;
        // The text must match the formatted, translated value after the step.
        EXPECT_EQ (editor().getText(), lookAndFeel.translate (lyr::formatParameterValue (host.parameter (c.id), c.id)));
    }
}

TEST_F (ParameterReadoutTest, partialWheelMovementWaitsForAWholeStepAndZeroOrInertialEventsAreIgnored)
{
    host.setPlain ("sustain", 0.5f);
    make ("sustain");

    // Half a notch does not yet make a step.
    wheel (0.05f);
    EXPECT_EQ (host.shape ("sustain"), "");
    editor().mouseWheelMove (mouseEventAt (editor(), {}), lyr::test::wheelNotch (0.0f));
    // A zero delta and inertial events, the second argument true, are ignored both in the editor
    // and in the readout.
    editor().mouseWheelMove (mouseEventAt (editor(), {}), lyr::test::wheelNotch (0.5f, true));
    readout->mouseWheelMove (mouseEventAt (*readout, {}), lyr::test::wheelNotch (0.5f, true));
    EXPECT_EQ (host.shape ("sustain"), "");

    // The second half notch completes one step: 0.50 to 0.51.
    wheel (0.05f);
    EXPECT_NEAR (host.plain ("sustain"), 0.51f, 1.0e-6f);
    EXPECT_EQ (host.shape ("sustain"), "[v]");

    // Over the label the readout takes the wheel itself.
    readout->mouseWheelMove (mouseEventAt (*readout, { 5.0f, 5.0f }), lyr::test::wheelNotch (0.1f));
    EXPECT_NEAR (host.plain ("sustain"), 0.52f, 1.0e-6f);
    EXPECT_EQ (host.shape ("sustain"), "[v][v]");
}

TEST_F (ParameterReadoutTest, theWheelWhileTypingFirstCommitsTheTextThenStepsFromIt)
{
    host.setPlain ("sustain", 0.8f);
    make ("sustain");

    lyr::test::doubleClick (editor(), { 20.0f, 10.0f });
    editor().insertTextAtCaret ("30");
    // The wheel first commits "30" as 0.30 and then steps to 0.31, which makes two gestures.
    wheel (0.1f);

    EXPECT_FALSE (editor().isEditing());
    EXPECT_NEAR (host.plain ("sustain"), 0.31f, 1.0e-6f);
    EXPECT_EQ (host.shape ("sustain"), "[v][v]");
    EXPECT_EQ (editor().getText(), "31.0%");
}

TEST_F (ParameterReadoutTest, aDragOnTheValueIsOneGestureAndUpdatesTheText)
{
    host.setPlain ("sustain", 0.5f);
    make ("sustain");

    // Dragging 24 pixels upward (negative y) raises sustain by 0.1.
    lyr::test::dragBy (editor(), { 20.0f, 10.0f }, -24.0f);

    EXPECT_NEAR (host.plain ("sustain"), 0.6f, 1.0e-6f);
    EXPECT_EQ (host.shape ("sustain"), "[v]");
    EXPECT_EQ (editor().getText(), "60.0%");
}

TEST_F (ParameterReadoutTest, laysOutItsValueTextInFiftyOneUnitsOfHeight)
{
    make ("sustain");

    for (const int height : { 51, 102 })
    {
        readout->setSize (150, height);
        const float u = (float) height / 51.0f;
        // The value text sits 18 units below the top and is 29 units tall at full width, with an
        // 18-unit font. At height 102, u = 2, so y = 36 and height = 58.
        EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, juce::roundToInt (18.0f * u), 150, juce::roundToInt (29.0f * u)));
        EXPECT_EQ (editor().getFont(), lookAndFeel.getUiFont (2, 18.0f * u, false, false));
    }
}

TEST_F (ParameterReadoutTest, drawsTheBottomRuleOnlyWhenItHasWidth)
{
    // The label is empty, so only the rule can leave ink.
    make ("sustain", "");

    for (const int width : { 0, 40 })
    {
        readout->setSize (width, 51);
        juce::Image image (juce::Image::ARGB, 50, 51, true);
        juce::Graphics g (image);
        readout->paint (g);

        // The rule is the last row (y = 50) across the readout's width. At width 40, x = 45 lies
        // outside it, and row 49 stays clear, so the rule is one pixel tall.
        EXPECT_EQ (pixel (image, 10, 50), width > 0 ? juce::Colour (0xff3b4149) : juce::Colours::transparentBlack) << width;
        EXPECT_EQ (pixel (image, 45, 50), juce::Colours::transparentBlack);
        EXPECT_EQ (pixel (image, 10, 49), juce::Colours::transparentBlack);
    }
}

TEST_F (ParameterReadoutTest, drawsItsLabelInTheTopFifteenUnits)
{
    make ("sustain", "Sustain");
    readout->setSize (150, 51);
    juce::Image image (juce::Image::ARGB, 150, 51, true);
    juce::Graphics g (image);
    readout->paint (g);

    int inked = 0;

    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < 150; ++x)
            if (pixel (image, x, y).getAlpha() > 0 && y != 50)
            {
                EXPECT_LT (y, 15);
                ++inked;
            }

    // More than 20 inked pixels shows that the label was actually drawn.
    EXPECT_GT (inked, 20);
}
