// The control panel's box for a choice parameter, on the instrument's own parameter
// tree: its options, the text it shows, the menu it opens and what the host hears of
// each change.

#include "editor/widgets/PrecisionChoice.h"
#include "editor/widgets/ChoiceBoxPainting.h"

#include "support/BareXServerAtoms.h"
#include "support/ChoiceWidgetStage.h"
#include "support/DisplayFocusLock.h"
#include "support/ParameterGestureLog.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Before any test of the program opens a window (see the header).
[[maybe_unused]] auto* const windowManagerAtoms =
    ::testing::AddGlobalTestEnvironment (new lyr::test::WindowManagerAtomsEnvironment);

using lyr::test::mouseEventAt;
using lyr::test::wheelBy;

// Fixture for the box tests: gtest builds a fresh instrument and stage for each test, and make
// puts a box on one parameter. Menu animation moves only when a test calls stage.advance and then
// the menu's timerCallback by hand.
class PrecisionChoiceTest : public ::testing::Test
{
protected:
    // Holds the instrument's parameters and a log of what the host hears, read as "begin id,
    // id=value, end id" per gesture through log.text and cleared between cases.
    lyr::test::ProcessorUnderTest instrument;
    lyr::test::ChoiceWidgetStage stage;

    // The caller owns the returned box. Boxes made in a test body are locals, so they are
    // destroyed before the fixture's instrument and stage.
    std::unique_ptr<lyr::PrecisionChoice> make (const juce::String& id)
    {
        // The id goes in twice, once to look up the parameter and once as the box's own argument.
        // Both are the same here, so the names table and the parameter always agree.
        auto choice = std::make_unique<lyr::PrecisionChoice> (instrument.parameter (id), stage.lookAndFeel, id);
        // The box's menus take their time from the stage's clock, so stage.advance can move an
        // animation without the test waiting.
        choice->setMenuClock (stage.clock());
        stage.place (*choice);
        return choice;
    }

    // Stands for a click by sending only a release at local point (60, 15). The tests therefore
    // need the box to act on mouseUp alone.
    static void click (juce::Component& component) { component.mouseUp (mouseEventAt (component, { 60.0f, 15.0f })); }

    // Opens the list, moves its clock 150 ms and ticks it once so the opening is complete. Rows
    // can be picked only after this; at 80 ms a pick is ignored. It uses EXPECT_NE because gtest's
    // ASSERT macros work only in functions returning void.
    lyr::AnimatedChoiceMenu& openFully (lyr::PrecisionChoice& choice)
    {
        click (choice);
        auto* menu = choice.getMenu();
        EXPECT_NE (menu, nullptr);
        stage.advance (150.0);
        menu->timerCallback();
        return *menu;
    }

    // Lets a closing menu finish and its dismissal arrive.
    void finishClosing (lyr::PrecisionChoice& choice)
    {
        // With no menu there is nothing to animate, but posted messages are still run so a
        // dismissal already queued arrives.
        if (auto* menu = choice.getMenu())
        {
            stage.advance (150.0);
            menu->timerCallback();
        }

        // The dismissal arrives as a posted message, so the box lets go of its menu only once the
        // queue runs. The test stops if the queue cannot be run.
        ASSERT_TRUE (lyr::test::runPostedMessages());
    }

    // Snapshots the component at scale 1 into an image the size of its local bounds, for pixel
    // comparison with boxWith.
    juce::Image paintOf (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
    }

    // Draws the expected look of a box showing the given text, using the shared painting routine
    // on a transparent 125 x 31 image. The size must match the bounds stage.place gives the box,
    // or samePixels fails at once.
    juce::Image boxWith (const juce::String& text)
    {
        juce::Image image (juce::Image::ARGB, 125, 31, true);
        juce::Graphics g (image);
        lyr::paintChoiceBox (g, stage.lookAndFeel, 125, 31, text, 0.72f);
        return image;
    }

    // Compares exactly: images of different bounds differ, and so does any single pixel, with no
    // tolerance. Any change to fonts or painting shows up here.
    static bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
};

// One row of the names table: a parameter id and its option names in index order.
struct OptionCase
{
    const char* id;
    juce::StringArray options;
};

// Position in each list is the plain value, so velocityCurve at 2 shows "Hard".
const OptionCase optionCases[] = {
    { "standardPitchInputMode", { "Cents", "A4 Hz", "Crystal kHz" } },
    { "envelopeCurve", { "Linear", "Exponential" } },
    { "envelopeDecayCurve", { "Linear", "Exponential" } },
    { "envelopeReleaseCurve", { "Linear", "Exponential" } },
    { "filterEnvelopeCurve", { "Linear", "Exponential" } },
    { "filterEnvelopeDecayCurve", { "Linear", "Exponential" } },
    { "filterEnvelopeReleaseCurve", { "Linear", "Exponential" } },
    { "lfoWaveform", { "Sine", "Triangle" } },
    { "filterType", { "Bypass", "Low-pass", "High-pass", "Band-pass" } },
    { "filterVelocityMode", { "Linear", "Logarithmic" } },
    { "velocityCurve", { "Linear", "Soft", "Hard", "Fixed" } },
    { "sampleInterpolationMode", { "Zero order", "Linear / FIR", "Smooth", "Hold + 1-pole" } },
    { "reducerMode", { "Zero order", "Linear", "Smooth" } },
    { "reducerPostFilterSlope", { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct" } },
};
} // namespace

// Each table row must match getOptionNames for its id, and its length must match the parameter's
// own value strings.
TEST_F (PrecisionChoiceTest, namesEachChoiceOfTheInstrumentInItsOwnWordsOneOptionPerChoice)
{
    for (const auto& c : optionCases)
    {
        auto& parameter = instrument.parameter (c.id);
        EXPECT_EQ (lyr::PrecisionChoice::getOptionNames (c.id, parameter), c.options) << c.id;
        // As many options as the parameter has choices, or the indices would drift.
        EXPECT_EQ (parameter.getAllValueStrings().size(), c.options.size()) << c.id;
    }
}

// Ids missing from the table fall back to the parameter's getAllValueStrings.
TEST_F (PrecisionChoiceTest, anyOtherParameterOffersItsOwnValueStrings)
{
    for (const char* id : { "irEnabled", "irWet", "polyphony" })
    {
        auto& parameter = instrument.parameter (id);
        EXPECT_EQ (lyr::PrecisionChoice::getOptionNames (id, parameter), parameter.getAllValueStrings()) << id;
    }

    // The table goes by the id given, whatever parameter comes with it.
    EXPECT_EQ (lyr::PrecisionChoice::getOptionNames ("lfoWaveform", instrument.parameter ("irEnabled")),
               (juce::StringArray { "Sine", "Triangle" }));
}

// Plain value 2 of velocityCurve is the third option, "Hard". After the language switch the same
// box paints the translation. English is set back before the dash case, so the expected "-" uses
// English drawing.
TEST_F (PrecisionChoiceTest, showsTheCurrentOptionTranslatedOrADashWithoutOptions)
{
    instrument.setPlain ("velocityCurve", 2.0f);
    auto curve = make ("velocityCurve");
    EXPECT_TRUE (samePixels (paintOf (*curve), boxWith ("Hard")));

    stage.lookAndFeel.currentLanguage = lyr::UiLanguage::SimplifiedChinese;
    EXPECT_TRUE (samePixels (paintOf (*curve), boxWith (juce::String::fromUTF8 ("硬"))));
    stage.lookAndFeel.currentLanguage = lyr::UiLanguage::English;

    auto continuous = make ("irWet");
    EXPECT_TRUE (continuous->getOptions().isEmpty());
    EXPECT_TRUE (samePixels (paintOf (*continuous), boxWith ("-")));
}

// The list is a child of the stage's window, not of the box, and it marks row 2 for plain value 2.
// Just opening the list sends the host nothing.
TEST_F (PrecisionChoiceTest, aClickOpensTheListOnTheTopLevelComponentWithTheCurrentOptionMarked)
{
    instrument.setPlain ("velocityCurve", 2.0f);
    auto choice = make ("velocityCurve");
    EXPECT_EQ (choice->getMenu(), nullptr);

    auto& menu = openFully (*choice);
    EXPECT_EQ (menu.getParentComponent(), &stage.window);
    EXPECT_EQ (menu.getOptions(), choice->getOptions());
    EXPECT_EQ (menu.getSelectedIndex(), 2);
    // Fixed sums pin the list's bottom and left edges. Moving the box or changing the list's
    // layout changes them.
    EXPECT_EQ (menu.getBounds().getBottom(), 40 + 231 - 4);
    EXPECT_EQ (menu.getX(), 20 + 27);
    EXPECT_TRUE (instrument.log.text().isEmpty());
}

// A pick is logged as one begin, one value and one end, and the log is written before the list
// finishes closing. Checking the log again after the dismissal shows that closing adds nothing.
TEST_F (PrecisionChoiceTest, eachPickIsExactlyOneChangeGesture)
{
    struct Case
    {
        const char* id;
        float start;
        int row;
        const char* heard;
    };

    const Case cases[] = {
        { "velocityCurve", 0.0f, 2, "begin velocityCurve, velocityCurve=2, end velocityCurve" },
        { "velocityCurve", 3.0f, 0, "begin velocityCurve, velocityCurve=0, end velocityCurve" },
        // The current option again is still a pick the host hears.
        { "velocityCurve", 1.0f, 1, "begin velocityCurve, velocityCurve=1, end velocityCurve" },
        { "filterType", 0.0f, 3, "begin filterType, filterType=3, end filterType" },
        { "standardPitchInputMode", 0.0f, 2,
          "begin standardPitchInputMode, standardPitchInputMode=2, end standardPitchInputMode" },
    };

    for (const auto& c : cases)
    {
        instrument.setPlain (c.id, c.start);
        auto choice = make (c.id);
        // Row and plain value coincide: clicking row 3 of filterType sets its plain value to 3.
        lyr::test::clickRow (openFully (*choice), c.row);

        // Other parameters may follow the pitch mode; this one is set once.
        EXPECT_EQ (instrument.log.text (c.id), c.heard) << c.id;
        EXPECT_FLOAT_EQ (instrument.plain (c.id), (float) c.row) << c.id;
        ASSERT_NE (choice->getMenu(), nullptr);
        EXPECT_TRUE (choice->getMenu()->isClosing());

        finishClosing (*choice);
        EXPECT_EQ (choice->getMenu(), nullptr) << c.id;
        // One child remains on the window, so the closed list has been removed, not just hidden.
        EXPECT_EQ (stage.window.getNumChildComponents(), 1) << c.id;
        EXPECT_EQ (instrument.log.text (c.id), c.heard) << c.id;
        instrument.log.clear();
    }
}

// Each way of dismissing without a pick starts the closing animation. After the dismissal
// velocityCurve is still 1 and the log is empty.
TEST_F (PrecisionChoiceTest, closingWithoutAPickLeavesTheParameterAlone)
{
    enum class Close
    {
        escape,
        focusLoss,
        secondClick
    };

    // Every pass makes a new box, and the previous one is destroyed at the end of the loop body.
    for (auto how : { Close::escape, Close::focusLoss, Close::secondClick })
    {
        instrument.setPlain ("velocityCurve", 1.0f);
        auto choice = make ("velocityCurve");
        auto& menu = openFully (*choice);

        if (how == Close::escape)
            EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else if (how == Close::focusLoss)
            menu.focusLost (juce::Component::focusChangedByMouseClick);
        else
            click (*choice);

        EXPECT_TRUE (menu.isClosing());
        finishClosing (*choice);
        EXPECT_EQ (choice->getMenu(), nullptr);
        EXPECT_TRUE (instrument.log.text().isEmpty());
        EXPECT_FLOAT_EQ (instrument.plain ("velocityCurve"), 1.0f);
    }
}

// The second click lands 30 ms into the closing. The box keeps the closing list rather than
// opening another, and only after the dismissal does a click open a new list.
TEST_F (PrecisionChoiceTest, aClickWhileTheListClosesOpensNoSecondList)
{
    auto choice = make ("velocityCurve");
    auto& menu = openFully (*choice);
    click (*choice);
    stage.advance (30.0);
    menu.timerCallback();
    click (*choice);

    EXPECT_EQ (choice->getMenu(), &menu);
    EXPECT_TRUE (menu.isClosing());
    finishClosing (*choice);
    EXPECT_EQ (choice->getMenu(), nullptr);

    // Once the list is gone, a click opens a new one.
    click (*choice);
    EXPECT_NE (choice->getMenu(), nullptr);
}

// At 80 ms the list is still opening, so clicking row 3 sends no gesture, starts no closing and
// keeps the same menu.
TEST_F (PrecisionChoiceTest, aClickOnAnOptionDuringTheOpeningDoesNothing)
{
    instrument.setPlain ("velocityCurve", 0.0f);
    auto choice = make ("velocityCurve");
    click (*choice);
    auto* menu = choice->getMenu();
    stage.advance (80.0);
    menu->timerCallback();
    lyr::test::clickRow (*menu, 3);

    EXPECT_TRUE (instrument.log.text().isEmpty());
    EXPECT_FALSE (menu->isClosing());
    EXPECT_EQ (choice->getMenu(), menu);
}

// Only the sign of deltaY counts, with zero counting as forward. The result is one step, clamped
// to 0..3 for velocityCurve. For example, start 2 with -20 ends at 1, and start 3 with +1 stays at
// 3.
TEST_F (PrecisionChoiceTest, eachWheelEventMovesOneOptionInOneGesture)
{
    struct Case
    {
        float start;
        juce::MouseWheelDetails wheel;
        float end;
    };

    const Case cases[] = {
        { 1.0f, wheelBy (0.5f), 2.0f },
        { 1.0f, wheelBy (0.001f), 2.0f }, // no accumulation: the smallest movement is a step
        { 1.0f, wheelBy (-0.001f), 0.0f },
        { 1.0f, wheelBy (0.0f), 2.0f },       // zero counts as forward
        { 1.0f, wheelBy (0.3f, true), 2.0f }, // inertial events count
        { 3.0f, wheelBy (1.0f), 3.0f },       // clamped at the last option
        { 0.0f, wheelBy (-1.0f), 0.0f },      // and at the first
        { 2.0f, wheelBy (-20.0f), 1.0f },     // one option, however big the event
    };

    for (const auto& c : cases)
    {
        instrument.setPlain ("velocityCurve", c.start);
        auto choice = make ("velocityCurve");
        choice->mouseWheelMove (mouseEventAt (*choice, { 10.0f, 10.0f }, {}), c.wheel);
        EXPECT_FLOAT_EQ (instrument.plain ("velocityCurve"), c.end) << c.start << " " << c.wheel.deltaY;
        // Even a clamped step that leaves the value unchanged sends a full begin, value and end to
        // the host.
        EXPECT_EQ (instrument.log.text(), "begin velocityCurve, velocityCurve=" + juce::String ((int) c.end) + ", end velocityCurve");
        instrument.log.clear();
    }
}

// irWet has no options, so neither a click nor the wheel does anything. Its plain value is
// compared with a small tolerance rather than exactly.
TEST_F (PrecisionChoiceTest, withoutOptionsItNeitherOpensNorSteps)
{
    instrument.setPlain ("irWet", 0.4f);
    auto choice = make ("irWet");
    click (*choice);
    choice->mouseWheelMove (mouseEventAt (*choice, { 10.0f, 10.0f }, {}), wheelBy (1.0f));

    EXPECT_EQ (choice->getMenu(), nullptr);
    EXPECT_TRUE (instrument.log.text().isEmpty());
    EXPECT_NEAR (instrument.plain ("irWet"), 0.4f, 1.0e-6f);
}

// Hiding removes the list at once, with no closing animation. Running the queue afterwards sends
// the host nothing.
TEST_F (PrecisionChoiceTest, hidingTheBoxDeletesItsListAtOnce)
{
    auto choice = make ("velocityCurve");
    openFully (*choice);
    choice->setVisible (false);
    EXPECT_EQ (choice->getMenu(), nullptr);
    EXPECT_EQ (stage.window.getNumChildComponents(), 1);
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_TRUE (instrument.log.text().isEmpty());
}

// The old list's dismissal is queued when its closing ends. Hiding the box drops that list, and
// the list opened afterwards must still be the box's menu and visible after the late dismissal
// runs.
TEST_F (PrecisionChoiceTest, aLateDismissalOfAnOldListLeavesTheNewOneOpen)
{
    auto choice = make ("velocityCurve");
    auto& old = openFully (*choice);
    old.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    stage.advance (150.0);
    old.timerCallback(); // hidden; its dismissal is now on its way

    // Hidden and shown again before the dismissal arrives, then opened anew.
    choice->setVisible (false);
    choice->setVisible (true);
    click (*choice);
    auto* fresh = choice->getMenu();
    ASSERT_NE (fresh, nullptr);

    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (choice->getMenu(), fresh);
    EXPECT_TRUE (fresh->isVisible());
}

// Two passes: the box is deleted with its list fully open, and then after a focus loss has run the
// closing so a dismissal is queued. Either way the list leaves the window with the box, and the
// queue then runs without error.
TEST_F (PrecisionChoiceTest, deletingTheBoxTakesItsListAlongAndLeavesLateCallsHarmless)
{
    // Open; then closing with the dismissal on its way.
    for (bool dismissalPosted : { false, true })
    {
        auto choice = make ("velocityCurve");
        auto& menu = openFully (*choice);

        if (dismissalPosted)
        {
            menu.focusLost (juce::Component::focusChangedDirectly);
            stage.advance (150.0);
            menu.timerCallback();
        }

        // One child still remains after the box is destroyed, so its list went with it.
        choice.reset();
        EXPECT_EQ (stage.window.getNumChildComponents(), 1);
        ASSERT_TRUE (lyr::test::runPostedMessages());
    }

    EXPECT_TRUE (instrument.log.text().isEmpty());
}

TEST_F (PrecisionChoiceTest, inAWindowTheListTakesTheFocusAndClosesWhenItGoesElsewhere)
{
    if (! lyr::test::hasDisplay())
        GTEST_SKIP() << "needs an X display to open a window (run under xvfb-run -a)";

    // The keyboard focus is the display's: tests that move it take turns.
    lyr::test::ScopedDisplayFocusLock focusLock;

    // Something else on the page that takes the focus when clicked, as a text field does.
    juce::Component field;
    field.setWantsKeyboardFocus (true);
    // Placed at explicit bounds beside the box so a focus move has somewhere to go.
    stage.place (field, { 300, 231, 125, 31 });

    stage.window.addToDesktop (0);
    stage.window.setVisible (true);
    auto choice = make ("velocityCurve");

    // The server maps the window and hands it the focus in its own time.
    for (int i = 0; i < 400 && ! stage.window.getPeer()->isFocused(); ++i)
    {
        stage.window.toFront (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Deletes the box and takes the window off the desktop before skipping, because GTEST_SKIP
    // leaves the test body.
    if (! stage.window.getPeer()->isFocused())
    {
        choice.reset();
        stage.window.removeFromDesktop();
        GTEST_SKIP() << "the display gives the test window no keyboard focus";
    }

    auto& menu = openFully (*choice);
    // The open list holds the keyboard focus itself; false means its children do not count.
    EXPECT_TRUE (menu.hasKeyboardFocus (false));

    // Moving the focus to the field is a focus loss for the list, which starts closing without a
    // pick.
    field.grabKeyboardFocus();
    EXPECT_TRUE (menu.isClosing());
    finishClosing (*choice);
    EXPECT_EQ (choice->getMenu(), nullptr);
    EXPECT_TRUE (instrument.log.text().isEmpty());

    // Hidden while open: the list goes at once.
    openFully (*choice);
    choice->setVisible (false);
    EXPECT_EQ (choice->getMenu(), nullptr);

    // The box is destroyed while the window is still on the desktop, then the window is removed.
    choice.reset();
    stage.window.removeFromDesktop();
}
