// The control panel's knob: its value texts, drag, wheel, reset and typed values on
// the instrument's own parameters, each change one gesture the host sees, and its
// layout and face.

#include "editor/widgets/PrecisionKnob.h"
#include "support/ParameterGestureLog.h"
#include "support/ValueEditorInput.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using lyr::test::mouseEventAt;

// Tests for the parameter knob. A fixture builds each knob on a test host's parameter, with the
// look-and-feel, at the design size 86×129. Tests feed mouse, wheel and key events straight into
// the knob or its value text, then read the parameter's plain or normalized value, the text shown,
// and the host's gesture log. In the log's shape string, a press shows as "[", its release as "]",
// and value changes fall between them, so "[v]" is one gesture holding one change. Each call to
// make or tuneKnob replaces the fixture's knob, so references from an earlier call go stale.
const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
// At 86×129 with a caption the face is (4, 7, 78, 78) with centre (43, 46), and without one it is
// (4, 2, 78, 78) with centre (43, 41), so this point lands inside the face either way.
const juce::Point<float> onFace { 43.0f, 40.0f };

// A parameter outside any range, with text of its own.
struct PlainParameter : juce::AudioProcessorParameter
{
    // Starts at 0.25, so the first text is "value 0.250 of one" cut to the length the knob asks
    // for.
    float value = 0.25f;

    float getValue() const override { return value; }
    void setValue (float newValue) override { value = newValue; }
    float getDefaultValue() const override { return 0.5f; }
    juce::String getName (int) const override { return "plain"; }
    juce::String getLabel() const override { return {}; }
    // Cuts to the length requested: the 18-character text becomes "value 0.250 of o" when 16 is
    // asked for.
    juce::String getText (float v, int length) const override { return ("value " + juce::String (v, 3) + " of one").substring (0, length); }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
};

class PrecisionKnobTest : public ::testing::Test
{
protected:
    // Height defaults to 129 because layout and drag speed are both measured against it. Assigning
    // to knob builds the new knob before the old one is destroyed.
    lyr::PrecisionKnob& make (const char* id, const char* caption,
                              lyr::KnobValueUnit unit = lyr::KnobValueUnit::omitted, int height = 129)
    {
        knob = std::make_unique<lyr::PrecisionKnob> (host.parameter (id), lookAndFeel, id, caption, unit);
        knob->setSize (86, height);
        return *knob;
    }

    // A knob as the linked tuning knobs make theirs: captioned "Tune", with the unit.
    lyr::PrecisionKnob& tuneKnob (const char* id, int height = 129)
    {
        return make (id, "Tune", lyr::KnobValueUnit::shown, height);
    }

    // Only valid after make or tuneKnob has built a knob.
    lyr::DoubleClickValueEditor& valueText() { return knob->getValueEditor(); }

    // The double-click at (20, 5) lands inside the value text and opens it for typing. A failed
    // ASSERT here returns only from this helper, so the calling test still runs its own checks.
    void typeAndReturn (const juce::String& keys)
    {
        lyr::test::doubleClick (valueText(), { 20.0f, 5.0f });
        ASSERT_TRUE (valueText().isEditing());
        lyr::test::typeKeys (valueText(), keys);
        lyr::test::pressReturn (valueText());
    }

    void wheelOnFace (float deltaY, juce::ModifierKeys mods = {})
    {
        knob->mouseWheelMove (mouseEventAt (*knob, onFace, mods), lyr::test::wheelNotch (deltaY));
    }

    lyr::test::ProcessorUnderTest host;
    lyr::LyrLookAndFeel lookAndFeel;
    // Declared after host and lookAndFeel so it is destroyed first, while the parameter and
    // look-and-feel it refers to still exist.
    std::unique_ptr<lyr::PrecisionKnob> knob;
};

// Calls paint directly instead of paintEntireComponent, so only what the knob's own paint draws
// lands on the transparent image.
juce::Image paintKnob (lyr::PrecisionKnob& knob)
{
    juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    juce::Graphics g (image);
    knob.paint (g);
    return image;
}
} // namespace

TEST_F (PrecisionKnobTest, holdsAFaceAValueTextAndACaptionOfWhichOnlyTheValueTextTakesClicks)
{
    auto& k = tuneKnob ("standardPitchA4Hz");

    // The child order fixes the z-order: face at the bottom, then value text, then caption.
    ASSERT_EQ (k.getNumChildComponents(), 3);
    EXPECT_EQ (k.getChildComponent (0), &k.getFace());
    EXPECT_EQ (k.getChildComponent (1), &valueText());
    EXPECT_EQ (k.getChildComponent (2), &k.getCaptionLabel());

    // The cast gives the initializer list one element type, Component*. Face and caption let
    // clicks pass through to the knob, so drags and double-clicks on them reach the knob's own
    // handlers, while the value text keeps its clicks for typing.
    for (auto* child : { &k.getFace(), static_cast<juce::Component*> (&k.getCaptionLabel()) })
    {
        bool self = true, children = true;
        child->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
        EXPECT_TRUE (child->isVisible());
    }

    EXPECT_EQ (k.getCaptionLabel().getText(), "Tune");
    EXPECT_EQ (k.getCaptionLabel().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (k.getCaptionLabel().findColour (juce::Label::textColourId), juce::Colour (0xfff3f5f7));
    EXPECT_EQ (valueText().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (k.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_EQ (valueText().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST_F (PrecisionKnobTest, boxesItsValueTextOnlyWithoutACaption)
{
    struct Case
    {
        const char* caption;
        bool boxed;
    };

    // A captioned knob shows its value text unboxed under the caption. An empty caption hides the
    // caption label and gives the value text a background, an outline and a focus outline instead.
    // The text colour is the same in both cases.
    for (const auto& c : { Case { "Mix", false }, Case { "", true } })
    {
        make ("irWet", c.caption);
        const auto colour = [&] (int id) { return valueText().findColour (id); };

        EXPECT_EQ (colour (juce::TextEditor::backgroundColourId), c.boxed ? juce::Colour (0xff15191e) : juce::Colours::transparentBlack);
        EXPECT_EQ (colour (juce::TextEditor::outlineColourId), c.boxed ? juce::Colour (0xff3b4149) : juce::Colours::transparentBlack);
        EXPECT_EQ (colour (juce::TextEditor::focusedOutlineColourId), c.boxed ? juce::Colour (0xffe34a46) : juce::Colours::transparentBlack);
        EXPECT_EQ (colour (juce::TextEditor::textColourId), juce::Colour (0xfff3f1ec));
        EXPECT_EQ (knob->getCaptionLabel().isVisible(), ! c.boxed);
    }
}

TEST_F (PrecisionKnobTest, showsEachValueWithItsDecimalsAndTheTuneUnit)
{
    constexpr auto shown = lyr::KnobValueUnit::shown;
    constexpr auto omitted = lyr::KnobValueUnit::omitted;

    struct Case
    {
        const char* id;
        const char* caption;
        lyr::KnobValueUnit unit;
        float plain;
        const char* text;
    };

    const Case cases[] = {
        { "standardPitchA4Hz", "Tune", shown, 440.0f, "440.00 Hz" },
        { "standardPitchCents", "Tune", shown, -12.0f, "-12 cents" },
        { "standardPitchCrystalKHz", "Tune", shown, 32000.0f, "32000.000 kHz" },
        { "standardPitchA4Hz", "Pitch", omitted, 440.0f, "440.00" }, // the unit belongs to the linked tuning knobs
        { "velocitySensitivity", "Sensitivity", omitted, 0.75f, "0.75" },
        { "irWet", "Mix", omitted, 0.35f, "0.35" },
        { "filterCutoffHz", "", omitted, 9000.0f, "9000.00" },
        { "lfoRateHz", "", omitted, 5.0f, "5.00" },
        { "attackMs", "", omitted, 1500.0f, "1500.0" }, // four digits: one decimal
        { "masterGainDb", "", omitted, -6.0f, "-6.00" },
        { "polyphony", "", omitted, 24.0f, "24" },                 // integer parameter
        { "reducerSampleRateHz", "", omitted, 24000.0f, "24000" }, // integer parameter
    };

    // The plain value is set before make, so the text checked is the one the constructor writes.
    // The decimal count is chosen per parameter, not by the number's size: 9000 keeps two decimals
    // while 1500 keeps one, and integer parameters show none. The unit suffix appears only with
    // KnobValueUnit::shown.
    for (const auto& c : cases)
    {
        host.setPlain (c.id, c.plain);
        make (c.id, c.caption, c.unit);
        EXPECT_EQ (valueText().getText(), c.text) << c.id;
    }
}

TEST_F (PrecisionKnobTest, withParameterFormattingShowsThePanelsTextTranslated)
{
    host.setPlain ("irWet", 0.35f);
    auto& k = make ("irWet", "Mix");
    // The flag alone changes nothing shown. The forced refresh rebuilds the text, so 0.35 reads
    // "35.0%" from the parameter's own formatting.
    k.usesParameterFormatting = true;
    k.refresh (true);
    EXPECT_EQ (valueText().getText(), "35.0%");

    host.setPlain ("envelopeQuantizationLevels", 0.0f);
    auto& levels = make ("envelopeQuantizationLevels", " ");
    levels.usesParameterFormatting = true;
    // The language is switched before the refresh, so the text comes from the parameter formatting
    // in that language.
    lookAndFeel.currentLanguage = lyr::UiLanguage::Japanese;
    levels.refresh (true);
    EXPECT_EQ (valueText().getText(), juce::String::fromUTF8 ("連続"));
}

TEST_F (PrecisionKnobTest, aParameterWithoutARangeShowsItsOwnTextAndIgnoresTheWheel)
{
    PlainParameter plain;
    // Built on the stack without the fixture's host. plain is declared first, so it outlives the
    // knob.
    lyr::PrecisionKnob k (plain, lookAndFeel, "plain", "");
    EXPECT_EQ (k.getValueEditor().getText(), "value 0.250 of o"); // at most 16 characters

    // A full notch changes nothing because this parameter has no range to step through.
    k.mouseWheelMove (mouseEventAt (k, onFace), lyr::test::wheelNotch (1.0f));
    EXPECT_FLOAT_EQ (plain.value, 0.25f);
}

TEST_F (PrecisionKnobTest, translatesItsCaptionWithTheLookAndFeelsLanguage)
{
    auto& k = make ("velocitySensitivity", "Sensitivity");
    lookAndFeel.currentLanguage = lyr::UiLanguage::SimplifiedChinese;
    // An unforced refresh is enough to re-translate the caption.
    k.refresh (false);
    EXPECT_EQ (k.getCaptionLabel().getText(), juce::String::fromUTF8 ("灵敏度"));

    lookAndFeel.currentLanguage = lyr::UiLanguage::Japanese;
    k.refresh (false);
    EXPECT_EQ (k.getCaptionLabel().getText(), juce::String::fromUTF8 ("感度"));
}

TEST_F (PrecisionKnobTest, anUnforcedRefreshLeavesTypingAloneAForcedOneDoesNot)
{
    host.setPlain ("standardPitchA4Hz", 440.0f);
    auto& k = tuneKnob ("standardPitchA4Hz");

    lyr::test::doubleClick (valueText(), { 20.0f, 5.0f });
    lyr::test::typeKeys (valueText(), "45");
    host.setPlain ("standardPitchA4Hz", 450.0f);

    // The editor still holds the unfinished "45", so an unforced refresh keeps it even though the
    // parameter has moved to 450.
    k.refresh (false);
    EXPECT_EQ (valueText().getText(), "45");

    // A forced refresh throws the typing away and shows the parameter's value with its unit.
    k.refresh (true);
    EXPECT_EQ (valueText().getText(), "450.00 Hz");
}

TEST_F (PrecisionKnobTest, dragsSweepTheRangeOverTwoPointFourHeightsTwelveWithShiftAndAtLeastEightyPixels)
{
    struct Case
    {
        int height;
        juce::ModifierKeys mods;
        float dy, change;
    };

    // One full range takes 2.4 heights of travel, 12 heights with shift, and never less than 80
    // pixels. At height 34 the range is 81.6 px, so dy −8.16 moves 0.1. At height 33 the 79.2 px
    // is raised to 80, so dy −8 moves 0.1. Upward motion (negative dy) raises the value.
    const Case cases[] = {
        { 129, {}, -30.96f, 0.1f },    // 129 x 2.4 = 309.6 px per range
        { 129, {}, 61.92f, -0.2f },    // down lowers
        { 129, ctrl, -30.96f, 0.1f },  // ctrl means nothing to the knob
        { 129, shift, -154.8f, 0.1f }, // fine: 129 x 12 = 1548 px
        { 34, {}, -8.16f, 0.1f },      // 81.6 px
        { 33, {}, -8.0f, 0.1f },       // 79.2 would be less than 80
        { 20, {}, -8.0f, 0.1f },       // 48 would be less than 80
        { 129, {}, -1000.0f, 1.0f },   // clamps at the top
        { 129, {}, 1000.0f, -1.0f },   // and at the bottom, no wrap
    };

    for (const auto& c : cases)
    {
        host.setPlain ("standardPitchA4Hz", 440.0f);
        // Read after setPlain, so start and change are both normalized and the expected value is
        // clamped to 0..1 the same way the knob clamps.
        const float start = host.parameter ("standardPitchA4Hz").getValue();
        tuneKnob ("standardPitchA4Hz", c.height);

        lyr::test::dragBy (*knob, onFace, c.dy, c.mods);

        const float expected = juce::jlimit (0.0f, 1.0f, start + c.change);
        EXPECT_NEAR (host.parameter ("standardPitchA4Hz").getValue(), expected, 2.0e-5f) << c.height << " " << c.dy;
        EXPECT_EQ (host.shape ("standardPitchA4Hz"), "[v]") << c.height << " " << c.dy;
        // A nesting depth of 1 shows the drag never opened a gesture inside another.
        EXPECT_EQ (host.log.deepestNesting(), 1);
        EXPECT_FALSE (knob->isDragging());
        // After the drag the text is rebuilt from the new plain value, with two decimals and the
        // unit.
        EXPECT_EQ (valueText().getText(), juce::String (host.plain ("standardPitchA4Hz"), 2) + " Hz");
    }
}

TEST_F (PrecisionKnobTest, aPressIsOneGestureUntilItsReleaseEvenWithoutMovement)
{
    host.setPlain ("irWet", 0.35f);
    auto& k = make ("irWet", "Mix");

    // A press on the face opens the gesture at once, before any movement.
    k.mouseDown (mouseEventAt (k, onFace));
    EXPECT_TRUE (k.isDragging());
    EXPECT_EQ (host.shape ("irWet"), "[");
    k.mouseUp (mouseEventAt (k, onFace));

    // Releasing without movement closes an empty gesture and leaves 0.35 as it was.
    EXPECT_EQ (host.shape ("irWet"), "[]");
    EXPECT_FLOAT_EQ (host.plain ("irWet"), 0.35f);

    // A drag event without a press moves nothing.
    host.log.clear();
    // With no press to open a gesture, the drag changes nothing and the release has no gesture to
    // close, so the log stays empty.
    k.mouseDrag (mouseEventAt (k, onFace.translated (0.0f, -50.0f)));
    k.mouseUp (mouseEventAt (k, onFace));
    EXPECT_EQ (host.shape ("irWet"), "");
}

TEST_F (PrecisionKnobTest, aDoubleClickOnTheFaceResetsToTheDefaultInExactlyOneGesture)
{
    using Input = std::function<void (lyr::PrecisionKnob&)>;
    const auto event = [] (lyr::PrecisionKnob& k) { return mouseEventAt (k, onFace); };

    struct Case
    {
        const char* name;
        Input input;
        const char* shape;
    };

    // Each sequence must land on the default of 0.75 with exactly one value change and no nested
    // or foreign gestures.
    const Case cases[] = {
        { "double-click alone", [&] (lyr::PrecisionKnob& k) { k.mouseDoubleClick (event (k)); }, "[v]" },
        // The press that JUCE delivers before the double-click opened the drag's
        // gesture: the reset goes into it instead of nesting a second one.
        { "press, double-click, release",
          [&] (lyr::PrecisionKnob& k) {
              k.mouseDown (event (k));
              k.mouseDoubleClick (event (k));
              // The reset also ends the drag, so the release that follows closes the gesture the
              // press opened and moves nothing.
              EXPECT_FALSE (k.isDragging());
              k.mouseUp (event (k));
          },
          "[v]" },
        // JUCE's whole sequence: the first click is a gesture of its own that changes
        // nothing; the reset is one more.
        { "JUCE's double-click", [&] (lyr::PrecisionKnob& k) { lyr::test::doubleClick (k, onFace); }, "[][v]" },
    };

    for (const auto& c : cases)
    {
        host.setPlain ("velocitySensitivity", 0.2f);
        make ("velocitySensitivity", "Sensitivity");

        c.input (*knob);

        EXPECT_NEAR (host.plain ("velocitySensitivity"), 0.75f, 1.0e-6f) << c.name;
        EXPECT_EQ (host.shape ("velocitySensitivity"), c.shape) << c.name;
        EXPECT_EQ (host.log.deepestNesting(), 1) << c.name;
        // Only the knob's own parameter may see gesture events.
        EXPECT_EQ (host.gestureEventsOfOthers ("velocitySensitivity"), 0) << c.name;
        EXPECT_EQ (valueText().getText(), "0.75") << c.name;
    }
}

TEST_F (PrecisionKnobTest, aDoubleClickOnTheValueTextStartsTypingInsteadOfResetting)
{
    host.setPlain ("velocitySensitivity", 0.2f);
    make ("velocitySensitivity", "Sensitivity");

    // The value text keeps its own clicks, so the double-click opens typing and never reaches the
    // knob's reset.
    lyr::test::doubleClick (valueText(), { 20.0f, 5.0f });

    EXPECT_TRUE (valueText().isEditing());
    EXPECT_NEAR (host.plain ("velocitySensitivity"), 0.2f, 1.0e-6f);
    EXPECT_TRUE (host.log.getEvents().empty());
}

TEST_F (PrecisionKnobTest, eachWheelNotchIsOneGestureOfTheParametersStep)
{
    struct Case
    {
        const char* id;
        float start, deltaY;
        juce::ModifierKeys mods;
        float expected;
    };

    // The step is the parameter's own: 0.01 Hz for the A4 pitch, 1 for cents, 0.01 for
    // sensitivity. Ctrl multiplies it by ten, giving 0.1 Hz. A deltaY of 0.3 is three steps, 440 →
    // 440.03, still inside one gesture.
    const Case cases[] = {
        { "standardPitchA4Hz", 440.0f, 0.1f, {}, 440.01f },
        { "standardPitchA4Hz", 440.0f, -0.1f, {}, 439.99f },
        { "standardPitchA4Hz", 440.0f, 0.1f, shift, 440.01f }, // 0.001 is finer than the range's 0.01
        { "standardPitchA4Hz", 440.0f, 0.1f, ctrl, 440.1f },
        { "standardPitchA4Hz", 440.0f, 0.3f, {}, 440.03f },
        { "standardPitchCents", 0.0f, 0.1f, {}, 1.0f },
        { "velocitySensitivity", 0.75f, 0.1f, {}, 0.76f },
    };

    for (const auto& c : cases)
    {
        host.setPlain (c.id, c.start);
        // All cases use the Tune knob, since caption and unit do not affect stepping.
        tuneKnob (c.id);
        wheelOnFace (c.deltaY, c.mods);

        EXPECT_NEAR (host.plain (c.id), c.expected, 2.0e-3f) << c.id << " " << c.deltaY;
        EXPECT_EQ (host.shape (c.id), "[v]") << c.id;
    }
}

TEST_F (PrecisionKnobTest, theWheelOverTheValueTextStepsTheSameWayAndCommitsTypingFirst)
{
    host.setPlain ("standardPitchA4Hz", 440.0f);
    tuneKnob ("standardPitchA4Hz");

    // The wheel over the value text steps exactly as it does over the face.
    valueText().mouseWheelMove (mouseEventAt (valueText(), { 20.0f, 5.0f }), lyr::test::wheelNotch (0.1f));
    EXPECT_NEAR (host.plain ("standardPitchA4Hz"), 440.01f, 2.0e-3f);
    EXPECT_EQ (host.shape ("standardPitchA4Hz"), "[v]");
    EXPECT_EQ (valueText().getText(), "440.01 Hz");

    host.log.clear();
    lyr::test::doubleClick (valueText(), { 20.0f, 5.0f });
    lyr::test::typeKeys (valueText(), "450");
    // With "450" still being typed, the wheel first commits it as one gesture and then steps from
    // 450 as a second, giving "[v][v]" and 450.01.
    valueText().mouseWheelMove (mouseEventAt (valueText(), { 20.0f, 5.0f }), lyr::test::wheelNotch (0.1f));

    EXPECT_FALSE (valueText().isEditing());
    EXPECT_NEAR (host.plain ("standardPitchA4Hz"), 450.01f, 2.0e-3f);
    EXPECT_EQ (host.shape ("standardPitchA4Hz"), "[v][v]");
    EXPECT_EQ (valueText().getText(), "450.01 Hz");
}

TEST_F (PrecisionKnobTest, ignoresTheWheelWhileTheButtonIsHeldAndZeroOrInertialEvents)
{
    host.setPlain ("standardPitchA4Hz", 440.0f);
    auto& k = tuneKnob ("standardPitchA4Hz");

    // While the button is held the wheel is ignored, so only the press's empty gesture appears.
    k.mouseDown (mouseEventAt (k, onFace));
    wheelOnFace (1.0f);
    k.mouseUp (mouseEventAt (k, onFace));
    EXPECT_EQ (host.shape ("standardPitchA4Hz"), "[]");

    host.log.clear();
    // A zero delta and an event flagged as inertial (the second argument) both change nothing and
    // open no gesture.
    wheelOnFace (0.0f);
    k.mouseWheelMove (mouseEventAt (k, onFace), lyr::test::wheelNotch (1.0f, true));
    EXPECT_EQ (host.shape ("standardPitchA4Hz"), "");
    EXPECT_FLOAT_EQ (host.plain ("standardPitchA4Hz"), 440.0f);
}

TEST_F (PrecisionKnobTest, typedValuesGoThroughTheParametersOwnParserInOneGesture)
{
    struct Case
    {
        const char* id;
        float start;
        const char* keys;
        float expected;
        const char* shown;
    };

    // A marker that no case can reach; a case carrying it expects the start value kept and an
    // empty log.
    const float rejected = 1.0e9f;
    const Case cases[] = {
        { "standardPitchA4Hz", 440.0f, "450 Hz", 450.0f, "450.00 Hz" },
        { "standardPitchA4Hz", 440.0f, "44k", 220.0f, "220.00 Hz" },   // the parameter reads 44: its minimum
        { "standardPitchCents", 0.0f, "-12 ct", -12.0f, "-12 cents" }, // 'c' cannot be typed: "-12 t"
        { "standardPitchCrystalKHz", 32000.0f, "32768", 32768.0f, "32768.000 kHz" },
        { "velocitySensitivity", 0.75f, "0.5", 0.5f, "0.50" },
        { "standardPitchA4Hz", 440.0f, "Hz", rejected, "440.00 Hz" }, // no number: nothing changes
        { "standardPitchA4Hz", 440.0f, "-", rejected, "440.00 Hz" },
    };

    for (const auto& c : cases)
    {
        host.setPlain (c.id, c.start);
        tuneKnob (c.id);
        typeAndReturn (c.keys);
        const bool wasRejected = c.expected == rejected;

        // Typed text is parsed by the parameter itself and clamped to its range: "44k" reaches the
        // parameter as 44 and ends at 220, the range's minimum. Text with no number leaves the
        // parameter untouched and the old text comes back.
        EXPECT_NEAR (host.plain (c.id), wasRejected ? c.start : c.expected, 2.0e-3f) << c.id << " " << c.keys;
        EXPECT_EQ (host.shape (c.id), wasRejected ? "" : "[v]") << c.id << " " << c.keys;
        EXPECT_EQ (host.gestureEventsOfOthers (c.id), 0);
        EXPECT_EQ (valueText().getText(), c.shown) << c.id << " " << c.keys;
    }
}

TEST_F (PrecisionKnobTest, theValueTextTakesAtMostTwentyFourOfTheNumberAndUnitCharacters)
{
    tuneKnob ("standardPitchA4Hz");
    lyr::test::doubleClick (valueText(), { 20.0f, 5.0f });

    // The value text filters keystrokes: here 'c' and 'a' are dropped and the rest is kept.
    lyr::test::typeKeys (valueText(), "-12 ct Hz abc%/+K");
    EXPECT_EQ (valueText().getText(), "-12 t Hz b%/+K");

    valueText().selectAll();
    // Input is cut off after 24 characters.
    lyr::test::typeKeys (valueText(), "123456789012345678901234567890");
    EXPECT_EQ (valueText().getText(), "123456789012345678901234");
}

TEST_F (PrecisionKnobTest, tagsItsPartsForLayoutTooling)
{
    struct Case
    {
        const char* caption;
        bool captionTagged;
    };

    for (const auto& c : { Case { "Mix", true }, Case { "", false } })
    {
        auto& k = make ("irWet", c.caption);
        // The first argument prefixes each part's component ID, and the second begins each part's
        // display name.
        k.setEditorIds ("lyr-basic-speaker-mix", "Speaker mix");

        const auto& face = k.getFace().getProperties();
        EXPECT_EQ (k.getFace().getComponentID(), "lyr-basic-speaker-mix-face");
        EXPECT_EQ (face["lyrEditorType"].toString(), "knob");
        EXPECT_EQ (face["lyrEditorName"].toString(), "Speaker mix knob");
        EXPECT_EQ (face["lyrParameterId"].toString(), "irWet");
        // Only the text parts carry a font size; the face has none.
        EXPECT_FALSE (face.contains ("lyrEditorFontSize"));

        const auto& value = valueText().getProperties();
        EXPECT_EQ (valueText().getComponentID(), "lyr-basic-speaker-mix-value");
        EXPECT_EQ (value["lyrEditorType"].toString(), "text");
        EXPECT_EQ (value["lyrEditorName"].toString(), "Speaker mix value");
        EXPECT_EQ (value["lyrParameterId"].toString(), "irWet");
        EXPECT_DOUBLE_EQ ((double) value["lyrEditorFontSize"], 10.0);

        const auto& label = k.getCaptionLabel().getProperties();
        EXPECT_EQ (k.getCaptionLabel().getComponentID(), c.captionTagged ? "lyr-basic-speaker-mix-caption" : "");
        // An empty caption leaves the caption label with no ID and no layout properties.
        EXPECT_EQ (label.contains ("lyrEditorSelectable"), c.captionTagged);

        if (c.captionTagged)
        {
            EXPECT_EQ (label["lyrEditorType"].toString(), "text");
            EXPECT_EQ (label["lyrEditorName"].toString(), "Speaker mix caption");
            EXPECT_EQ (label["lyrParameterId"].toString(), "");
            EXPECT_DOUBLE_EQ ((double) label["lyrEditorFontSize"], 15.0);
        }
    }
}

TEST_F (PrecisionKnobTest, laysOutFaceCaptionAndValueTextInDesignUnitsOfItsHeight)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        const char* caption;
        int width, height;
        R face, label, value;
        float valueTextUnits; // the value text's font height in design units
    };

    // Rectangles are in pixels for the given size, and fonts scale with height/129: at 172×258
    // every rectangle doubles. The value text's font is 0.56×18 design units with a caption and 11
    // without one. The caption's font follows the width, 15×width/86 but never below 6, so width
    // 86 gives 15 and width 300 gives about 52.3.
    const Case cases[] = {
        { "Mix", 86, 129, R (4, 7, 78, 78), R (11, 89, 64, 16), R (11, 106, 64, 18), 0.56f * 18.0f },
        { "", 86, 129, R (4, 2, 78, 78), R (5, 91, 76, 16), R (5, 108, 76, 21), 11.0f },
        { "Mix", 172, 258, R (8, 14, 156, 156), R (22, 178, 128, 32), R (22, 212, 128, 36), 0.56f * 18.0f },
        // Wide and short: the face follows the height, the texts the width.
        { "Mix", 300, 64, R (127, 3, 45, 45), R (5, 44, 289, 8), R (5, 53, 289, 9), 0.56f * 18.0f },
    };

    for (const auto& c : cases)
    {
        auto& k = make ("irWet", c.caption);
        // setSize after make overrides the size make chose, and layout follows it.
        k.setSize (c.width, c.height);
        const float s = (float) c.height / 129.0f;

        EXPECT_EQ (k.getFace().getBounds(), c.face) << c.width << "x" << c.height;
        EXPECT_EQ (k.getCaptionLabel().getBounds(), c.label) << c.width << "x" << c.height;
        EXPECT_EQ (valueText().getBounds(), c.value) << c.width << "x" << c.height;
        EXPECT_EQ (valueText().getFont(), lookAndFeel.getUiFont (2, c.valueTextUnits * s, false, false)) << c.width;
        EXPECT_EQ (k.getCaptionLabel().getFont(), lookAndFeel.getUiFont (2, juce::jmax ((float) c.width * 15.0f / 86.0f, 6.0f), false, false));
    }
}

TEST_F (PrecisionKnobTest, faceGeometryFollowsTheSmallerSideOfTheFace)
{
    const float pi = juce::MathConstants<float>::pi;
    // The face is 78×100, so 78 sets every radius and stroke, while the centre stays the
    // rectangle's centre: (4 + 39, 7 + 50) = (43, 57).
    const auto g = lyr::getKnobFaceGeometry ({ 4.0f, 7.0f, 78.0f, 100.0f }, 0.5f);

    EXPECT_EQ (g.centre, juce::Point<float> (43.0f, 57.0f));
    EXPECT_FLOAT_EQ (g.bodyRadius, 0.37f * 78.0f);
    EXPECT_FLOAT_EQ (g.arcRadius, 0.49f * 78.0f);
    EXPECT_FLOAT_EQ (g.outlineThickness, 0.018f * 78.0f);
    EXPECT_FLOAT_EQ (g.arcThickness, 0.045f * 78.0f);
    EXPECT_FLOAT_EQ (g.pointerThickness, 0.028f * 78.0f);
    EXPECT_FLOAT_EQ (g.startAngle, 1.25f * pi);
    EXPECT_FLOAT_EQ (g.endAngle, 2.75f * pi);
    // The sweep runs from 1.25π to 2.75π, so the value 0.5 lands at 2π, straight up.
    EXPECT_FLOAT_EQ (g.valueAngle, 2.0f * pi);
    EXPECT_NEAR (g.pointer.getStartX(), 43.0f, 1.0e-4f);
    // At 0.5 the pointer runs straight up from 0.25 to 0.72 of the body radius above the centre.
    EXPECT_NEAR (g.pointer.getStartY(), 57.0f - 0.25f * 0.37f * 78.0f, 1.0e-4f);
    EXPECT_NEAR (g.pointer.getEndY(), 57.0f - 0.72f * 0.37f * 78.0f, 1.0e-4f);

    // A tiny face keeps a 12-pixel knob and the minimum strokes; values clamp.
    const auto tiny = lyr::getKnobFaceGeometry ({ 0.0f, 0.0f, 6.0f, 6.0f }, 3.0f);
    EXPECT_FLOAT_EQ (tiny.bodyRadius, 0.37f * 12.0f);
    EXPECT_FLOAT_EQ (tiny.outlineThickness, 0.8f);
    EXPECT_FLOAT_EQ (tiny.arcThickness, 1.2f);
    EXPECT_FLOAT_EQ (tiny.pointerThickness, 1.0f);
    EXPECT_FLOAT_EQ (tiny.valueAngle, 2.75f * pi);
    EXPECT_FLOAT_EQ (lyr::getKnobFaceGeometry ({ 0.0f, 0.0f, 6.0f, 6.0f }, -1.0f).valueAngle, 1.25f * pi);
}

TEST_F (PrecisionKnobTest, paintsTheValueArcFromSevenThirtyAndThePointerAlongIt)
{
    const juce::Colour body (0xff15191e), track (0xff515861), accent (0xffe34a46), pointer (0xfff3f1ec);

    struct Case
    {
        float value;
        juce::Colour top, upperBody;
    };

    // Face (4, 7, 78, 78): centre (43, 46); the arc's top at y 7.8; body radius 28.9.
    for (const auto& c : { Case { 0.0f, track, body }, Case { 0.25f, track, body }, Case { 0.5f, accent, pointer },
                           Case { 1.0f, accent, body } })
    {
        // The normalized value is set before the knob is made, so its first paint shows it.
        host.parameter ("irWet").setValueNotifyingHost (c.value);
        auto& k = make ("irWet", "Mix");
        const auto image = paintKnob (k);

        // Pixel (42..43, 8) sits on the arc's top. Values 0 and 0.25 have not reached the top, so
        // track colour shows there, while 0.5 and 1 show the accent.
        EXPECT_EQ (image.getPixelAt (42, 8), c.top) << c.value;
        EXPECT_EQ (image.getPixelAt (43, 8), c.top) << c.value;
        // Pixel (42, 31) is 15 px above the centre. That falls inside the pointer's span of 7.2 to
        // 20.8 px at radii 0.25 and 0.72 of 28.9, so only the upright pointer at 0.5 covers it; at
        // other values it is body.
        EXPECT_EQ (image.getPixelAt (42, 31), c.upperBody) << c.value;
        EXPECT_EQ (image.getPixelAt (42, 62), body) << c.value;
        // 37 px below the centre is inside the arc radius of 0.49×78 ≈ 38.2, but the sweep leaves
        // a gap at the bottom, so nothing is painted there.
        EXPECT_EQ (image.getPixelAt (43, 46 + 37), juce::Colours::transparentBlack) << c.value; // the arc's gap at 6 o'clock
    }
}

TEST (PrecisionKnob, destroyedMidDragEndsItsGesture)
{
    // host and lookAndFeel are declared first, so they outlive the knob that refers to them.
    lyr::test::ProcessorUnderTest host;
    lyr::LyrLookAndFeel lookAndFeel;
    auto knob = std::make_unique<lyr::PrecisionKnob> (host.parameter ("irWet"), lookAndFeel, "irWet", "Mix");
    knob->setSize (86, 129);

    knob->mouseDown (mouseEventAt (*knob, onFace));
    knob->mouseDrag (mouseEventAt (*knob, onFace.translated (0.0f, -30.0f)));
    // Destroying the knob between a drag and its release must still close the gesture the press
    // opened.
    knob.reset();

    EXPECT_EQ (host.shape ("irWet"), "[v]");
}
