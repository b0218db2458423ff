// The option list of the control panel's choice boxes: where it opens, how it grows
// and shrinks on its clock, which clicks and keys it takes, and its life cycle up to
// the dismissal its owner deletes it from.

#include "editor/widgets/AnimatedChoiceMenu.h"

#include "support/ChoiceWidgetStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using lyr::AnimatedChoiceMenu;
using lyr::test::mouseEventAt;

// Four options give a full menu of 4 rows plus 8 pixels of padding.
const juce::StringArray velocityCurves { "Linear", "Soft", "Hard", "Fixed" };

// Reference cubic ease-out over 150 ms, clamped to [0, 1]. At 50 ms t = 1/3 and 1 - (2/3)^3 ≈
// 0.704.
float easedAt (double ms)
{
    const double t = juce::jlimit (0.0, 1.0, ms / 150.0);
    return (float) (1.0 - std::pow (1.0 - t, 3.0));
}

// The stage supplies the window, the look-and-feel and a clock the test moves by hand. SetUp
// places the anchor on the stage's page. `picks` and `dismissals` record what reaches the owner.
class AnimatedChoiceMenuTest : public ::testing::Test
{
protected:
    lyr::test::ChoiceWidgetStage stage;
    juce::Component anchor;
    std::unique_ptr<AnimatedChoiceMenu> menu;
    std::vector<int> picks;
    int dismissals = 0;

    void SetUp() override { stage.place (anchor); }

    // A menu as an owner makes it: the callbacks reach the owner only while the test
    // (standing in for it) is there, which it always is here.
    AnimatedChoiceMenu& open (int selected = 1, juce::StringArray options = velocityCurves)
    {
        // The dismiss callback deletes the menu, as an owner would. Later checks of `menu ==
        // nullptr` tell whether a dismissal was delivered.
        menu = std::make_unique<AnimatedChoiceMenu> (
            stage.lookAndFeel, std::move (options), selected, [this] (int row) { picks.push_back (row); },
            [this] {
                ++dismissals;
                menu.reset();
            });
        // The menu reads time from the stage clock, so moving that clock and calling timerCallback
        // by hand drives the animation without a real timer.
        menu->setClock (stage.clock());
        menu->showAt (anchor);
        return *menu;
    }

    // A whole open takes 150 ms, so one tick after advancing that far leaves progress at 1.
    AnimatedChoiceMenu& openFully (int selected = 1)
    {
        auto& m = open (selected);
        stage.advance (150.0);
        m.timerCallback();
        return m;
    }

    // This needs a live menu; tests that delete it reopen before stepping again.
    void step (double ms)
    {
        stage.advance (ms);
        menu->timerCallback();
    }

    // Returns whether the menu took the key, which lets tests tell handled keys from ones left to
    // others.
    bool press (int keyCode, juce::ModifierKeys modifiers = {})
    {
        return menu->keyPressed (juce::KeyPress (keyCode, modifiers, 0));
    }
};
} // namespace

TEST_F (AnimatedChoiceMenuTest, opensOnTheTopLevelComponentAboveItsAnchorSizedFromIt)
{
    struct Case
    {
        juce::Rectangle<int> anchorBounds; // on the page, which sits at (20, 40) in the window
        int rowHeight;
        int width;
    };

    // The row height is the anchor's height but at least 27, and the width is the anchor's width
    // but at least 118. The menu's bottom sits 4 pixels above the anchor's top. In the first case
    // the anchor reaches the window at (47, 271) and the menu is 4*31+8 = 132 high, so its y is
    // 271-132-4 = 135.
    const Case cases[] = {
        { { 27, 231, 125, 31 }, 31, 125 },
        { { 10, 200, 80, 20 }, 27, 118 }, // at least 27 high and 118 wide
        { { 300, 250, 200, 40 }, 40, 200 },
    };

    for (const auto& c : cases)
    {
        anchor.setBounds (c.anchorBounds);
        auto& m = openFully();

        EXPECT_EQ (m.getParentComponent(), &stage.window);
        EXPECT_EQ (m.getComponentID(), "lyr-custom-choice-menu");
        EXPECT_TRUE (m.getWantsKeyboardFocus());
        EXPECT_TRUE (m.isVisible());
        EXPECT_EQ (m.getRowHeight(), c.rowHeight);
        EXPECT_EQ (m.getMenuHeight(), c.rowHeight * 4 + 8);
        const auto anchorInWindow = c.anchorBounds.translated (20, 40);
        EXPECT_EQ (m.getBounds(), juce::Rectangle<int> (anchorInWindow.getX(), anchorInWindow.getY() - m.getMenuHeight() - 4, c.width, m.getMenuHeight()));
        EXPECT_FLOAT_EQ (m.getAlpha(), 1.0f);
    }
}

TEST_F (AnimatedChoiceMenuTest, growsUpwardWithACubicEaseOutOver150Milliseconds)
{
    auto& m = open();
    const int full = m.getMenuHeight();
    // This is the anchor's top on the page (231) plus the page's offset of 40 in the window. The
    // times below are written as 1000 + elapsed, so the menu opened at stage time 1000.
    const int anchorTop = 231 + 40;

    EXPECT_FLOAT_EQ (m.getProgress(), 0.0f);
    EXPECT_EQ (m.getHeight(), 1); // never zero high
    EXPECT_TRUE (m.isTimerRunning());

    for (double ms : { 20.0, 50.0, 75.0, 120.0, 149.0, 150.0 })
    {
        stage.now = 1000.0 + ms;
        m.timerCallback();
        const float expected = easedAt (ms);
        EXPECT_NEAR (m.getProgress(), expected, 1.0e-6f) << ms;
        // The height follows the eased progress but never drops below 1, and the top moves up to
        // keep the bottom fixed. For example, at 50 ms h = round(132*0.704) = 93, so y = 271-93-4
        // = 174.
        const int h = std::max (juce::roundToInt ((float) full * expected), 1);
        EXPECT_EQ (m.getHeight(), h) << ms;
        EXPECT_EQ (m.getY(), anchorTop - h - 4) << ms;
        // A component keeps its alpha in eight bits.
        EXPECT_NEAR (m.getAlpha(), expected * 0.55f + 0.45f, 0.5f / 255.0f + 1.0e-6f) << ms;
    }

    // Once the open completes the timer stops by itself, and no close or dismissal has started.
    EXPECT_FALSE (m.isTimerRunning());
    EXPECT_FALSE (m.isClosing());
    EXPECT_EQ (dismissals, 0);
}

TEST_F (AnimatedChoiceMenuTest, findsTheRowUnderAPointWhereverTheGrowingMenuStands)
{
    auto& m = openFully (0);
    // Rows start below 4 pixels of top padding, and y is rounded before row = (y-4)/rh. So 3.4
    // becomes 3, which is padding and gives -1. 34.4 becomes 34, row 0, and 34.6 becomes 35, row
    // 1. 4+4*31 = 128 lies past the last row.
    const int rh = m.getRowHeight(); // 31

    struct Case
    {
        float y;
        int row;
    };

    // y is rounded to a whole pixel first.
    for (const auto& c : { Case { 0.0f, -1 }, Case { 3.4f, -1 }, Case { 4.0f, 0 }, Case { 4.0f + (float) rh - 0.6f, 0 }, Case { 4.0f + (float) rh - 0.4f, 1 },
                           Case { 4.0f + 2.0f * (float) rh, 2 }, Case { 4.0f + 4.0f * (float) rh - 1.0f, 3 },
                           Case { 4.0f + 4.0f * (float) rh, -1 } })
        EXPECT_EQ (m.getRowAt (c.y), c.row) << c.y;

    // Partly open, the rows hang from the bottom edge: the lower part shows first.
    menu.reset();
    auto& growing = open (0);
    stage.advance (50.0);
    growing.timerCallback();
    // While growing, the rows keep their full-height layout shifted up by o, so row i starts at
    // o+4+i*rh. At 50 ms h = 93 and o = -39, so y 59 and y h-5 = 88 both fall in row 3, while o+3
    // lies in the top padding.
    const int o = growing.getHeight() - growing.getMenuHeight();
    ASSERT_LT (o, 0);
    EXPECT_EQ (growing.getRowAt ((float) (o + 4 + 3 * rh + 1)), 3);
    EXPECT_EQ (growing.getRowAt ((float) growing.getHeight() - 5.0f), 3);
    EXPECT_EQ (growing.getRowAt ((float) (o + 3)), -1);
}

TEST_F (AnimatedChoiceMenuTest, ignoresClicksUntilTheOpeningHasReached92Percent)
{
    auto& m = open (0);

    // 80 ms: 0.898 of the way; 90 ms: 0.936.
    step (80.0);
    ASSERT_LT (m.getProgress(), 0.92f);
    // Below the threshold a click is dropped entirely: no pick, no close, no change of selection.
    // At or above it the same click picks, selects and starts closing.
    lyr::test::clickRow (m, 2);
    EXPECT_TRUE (picks.empty());
    EXPECT_FALSE (m.isClosing());
    EXPECT_EQ (m.getSelectedIndex(), 0);

    step (10.0);
    ASSERT_GE (m.getProgress(), 0.92f);
    lyr::test::clickRow (m, 2);
    EXPECT_EQ (picks, std::vector<int> { 2 });
    EXPECT_EQ (m.getSelectedIndex(), 2);
    EXPECT_TRUE (m.isClosing());
}

TEST_F (AnimatedChoiceMenuTest, aClickOutsideTheRowsChoosesNothing)
{
    auto& m = openFully();

    // y 1 lies in the top padding and height-2 in the bottom padding, so neither click hits a row.
    for (float y : { 1.0f, (float) m.getHeight() - 2.0f })
        m.mouseUp (mouseEventAt (m, { 50.0f, y }));

    EXPECT_TRUE (picks.empty());
    EXPECT_FALSE (m.isClosing());
}

TEST_F (AnimatedChoiceMenuTest, tracksTheHoveredRowAndForgetsItWhenThePointerLeaves)
{
    auto& m = openFully();
    // The hover follows the row under the pointer and clears over padding or when the pointer
    // leaves.
    m.mouseMove (mouseEventAt (m, lyr::test::rowCentre (m, 3), {}));
    EXPECT_EQ (m.getHoveredIndex(), 3);
    m.mouseMove (mouseEventAt (m, { 50.0f, 1.0f }, {}));
    EXPECT_EQ (m.getHoveredIndex(), -1);
    m.mouseMove (mouseEventAt (m, lyr::test::rowCentre (m, 0), {}));
    m.mouseExit (mouseEventAt (m, { -5.0f, -5.0f }, {}));
    EXPECT_EQ (m.getHoveredIndex(), -1);
}

TEST_F (AnimatedChoiceMenuTest, closesByShrinkingFromWhereItStandsThenHidesAndPostsTheDismissal)
{
    // Closing reuses the 150 ms ease but scales it by the progress reached, giving
    // reached*(1-eased(elapsed)). It reaches 0 after a full 150 ms, then hides and stops the
    // timer.
    auto& m = open();
    step (50.0);
    const float reached = m.getProgress();

    // A close request while opening turns back from the current height.
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    EXPECT_TRUE (m.isClosing());
    EXPECT_FLOAT_EQ (m.getProgress(), reached);

    step (75.0);
    EXPECT_NEAR (m.getProgress(), reached * (1.0f - easedAt (75.0)), 1.0e-6f);
    EXPECT_TRUE (m.isVisible());

    step (75.0);
    EXPECT_FLOAT_EQ (m.getProgress(), 0.0f);
    EXPECT_FALSE (m.isVisible());
    EXPECT_FALSE (m.isTimerRunning());

    // The menu never goes away inside its own call: its owner deletes it when the
    // posted dismissal arrives.
    EXPECT_EQ (dismissals, 0);
    ASSERT_NE (menu, nullptr);
    // Delivering the posted message runs the dismiss callback, which deletes the menu and takes it
    // off the window.
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (dismissals, 1);
    EXPECT_EQ (menu, nullptr);
    EXPECT_EQ (stage.window.getNumChildComponents(), 1); // the page only
    EXPECT_TRUE (picks.empty());
}

TEST_F (AnimatedChoiceMenuTest, aCloseRequestWhileClosingChangesNothing)
{
    // The close started at progress 1, so after 60 + 40 ms it stands at 1 - eased(100); the second
    // Escape and the focus loss did not restart it. At 150 ms in total it ends and posts one
    // dismissal.
    auto& m = openFully();
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    step (60.0);
    const float progress = m.getProgress();

    // Escape is still taken, focus loss and a click do nothing; the close runs on
    // from where it was started.
    EXPECT_TRUE (press (juce::KeyPress::escapeKey));
    m.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_FLOAT_EQ (m.getProgress(), progress);
    step (40.0);
    EXPECT_NEAR (m.getProgress(), 1.0f - easedAt (100.0), 1.0e-6f);

    step (50.0);
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (dismissals, 1);
}

TEST_F (AnimatedChoiceMenuTest, losingTheFocusClosesWithoutChoosing)
{
    auto& m = openFully();
    // Losing focus, by a click or otherwise, starts the same close as Escape but picks nothing.
    m.focusLost (juce::Component::focusChangedByMouseClick);
    EXPECT_TRUE (m.isClosing());
    step (150.0);
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (dismissals, 1);
    EXPECT_TRUE (picks.empty());
}

TEST_F (AnimatedChoiceMenuTest, arrowKeysMoveTheHoverFromTheHoveredOrElseTheSelectedRow)
{
    struct Case
    {
        int selected;
        std::vector<int> keys;
        int hovered;
    };

    const int up = juce::KeyPress::upKey, down = juce::KeyPress::downKey;
    // Each key moves one row from the hovered row, or failing that from the selected one, clamped
    // to rows 0 to 3. With selection 2, up-down-down goes 1, 2, 3. Negative selections start down
    // from row 0. Selection 9 moves up to 8 and clamps to 3.
    const Case cases[] = {
        { 1, { down }, 2 },
        { 1, { up }, 0 },
        { 1, { down, down, down, down }, 3 }, // clamped at the last row
        { 1, { up, up, up }, 0 },             // and at the first
        { 3, { down }, 3 },
        { 2, { up, down, down }, 3 },
        { -1, { down }, 0 }, // no row marked ("No IR"): from the first row
        { -1, { up }, 0 },
        { -2, { down }, 0 }, // "Custom"
        { 9, { up }, 3 },
    };

    for (const auto& c : cases)
    {
        auto& m = openFully (c.selected);

        for (int key : c.keys)
            EXPECT_TRUE (press (key));

        EXPECT_EQ (m.getHoveredIndex(), c.hovered) << "selected " << c.selected;
        EXPECT_TRUE (picks.empty());
    }
}

TEST_F (AnimatedChoiceMenuTest, returnChoosesTheHoveredRowLikeAClick)
{
    // With no row hovered, Return returns false. After one Down from selection 1 the hover is 2,
    // which Return picks.
    auto& m = openFully (1);

    // Nothing hovered: Return is left to others.
    EXPECT_FALSE (press (juce::KeyPress::returnKey));
    EXPECT_TRUE (picks.empty());

    EXPECT_TRUE (press (juce::KeyPress::downKey));
    EXPECT_TRUE (press (juce::KeyPress::returnKey));
    EXPECT_EQ (picks, std::vector<int> { 2 });
    EXPECT_EQ (m.getSelectedIndex(), 2);
    EXPECT_TRUE (m.isClosing());
}

TEST_F (AnimatedChoiceMenuTest, keysWithModifiersAndOtherKeysAreLeftToOthers)
{
    auto& m = openFully (1);

    // Shift, Ctrl or Alt with any handled key, and any other key, return false and change nothing.
    for (const auto modifiers :
         { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
        for (int key : { (int) juce::KeyPress::escapeKey, (int) juce::KeyPress::upKey, (int) juce::KeyPress::downKey,
                         (int) juce::KeyPress::returnKey })
            EXPECT_FALSE (press (key, modifiers)) << key;

    for (int key : { (int) 'a', (int) juce::KeyPress::tabKey, (int) juce::KeyPress::spaceKey,
                     (int) juce::KeyPress::leftKey })
        EXPECT_FALSE (press (key)) << key;

    EXPECT_FALSE (m.isClosing());
    EXPECT_EQ (m.getHoveredIndex(), -1);
}

TEST_F (AnimatedChoiceMenuTest, anOwnerMayDeleteTheMenuFromInsideThePick)
{
    // The pick arrives while the menu's own mouse handler runs.
    open (0);
    // This owner deletes the menu inside onSelect, during the menu's own click handling. The test
    // only passes if nothing touches the menu after the pick.
    menu->onSelect = [this] (int row) {
        picks.push_back (row);
        menu.reset();
    };
    step (150.0);
    lyr::test::clickRow (*menu, 1);
    EXPECT_EQ (menu, nullptr);
    EXPECT_EQ (picks, std::vector<int> { 1 });

    open (0);
    menu->onSelect = [this] (int) { menu.reset(); };
    step (150.0);
    press (juce::KeyPress::downKey);
    // keyPressed still reports the key as taken although the menu died inside the call. The posted
    // messages then bring no dismissal: a menu deleted during its pick posts none.
    EXPECT_TRUE (menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (menu, nullptr);
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (dismissals, 0);
}

TEST_F (AnimatedChoiceMenuTest, aDismissalArrivingAfterTheMenuIsGoneReachesOnlyItsCallback)
{
    // The owner dropped the menu for its own reasons while the dismissal was on its
    // way; the posted call holds its own copy of the callback, never the menu.
    auto& m = openFully();
    // The counter replaces the deleting callback, so the menu survives its close until the test
    // drops it. The test drops it before the posted call runs, and the dismissal still counts
    // once.
    m.onDismiss = [this] { ++dismissals; };
    press (juce::KeyPress::escapeKey);
    step (150.0);
    menu.reset();
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (dismissals, 1);
}

TEST_F (AnimatedChoiceMenuTest, deletedWhileAnimatingItStopsAndPostsNothing)
{
    // Deleted mid-open, the menu no longer reacts to the clock. It posts no dismissal and leaves
    // the window holding the page alone.
    open();
    step (40.0);
    menu.reset();
    stage.advance (500.0);
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (dismissals, 0);
    EXPECT_EQ (stage.window.getNumChildComponents(), 1);
}

TEST_F (AnimatedChoiceMenuTest, marksTheSelectedRowWithAnAccentBarAndDotAndTheHoveredRowWithAShade)
{
    // Row 2 is selected and row 0 hovered. The accent bar is sampled at x 7 and the dot at
    // width-14 in the selected row, and the shade at width-8 in the hovered row.
    auto& m = openFully (2);
    m.mouseMove (mouseEventAt (m, lyr::test::rowCentre (m, 0), {}));

    const auto image = m.createComponentSnapshot (m.getLocalBounds(), false, 1.0f);
    const int rh = m.getRowHeight();
    const auto rowMiddle = [rh] (int row) { return 4 + row * rh + rh / 2; };
    const juce::Colour accent (0xffe34a46), shade (0xff282e35);

    // Colours count as near when the summed RGB differences stay under 24, which allows for
    // antialiased edges.
    auto near = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
            + std::abs (a.getBlue() - b.getBlue())
            < 24;
    };

    EXPECT_TRUE (near (image.getPixelAt (7, rowMiddle (2)), accent));
    EXPECT_TRUE (near (image.getPixelAt (m.getWidth() - 14, rowMiddle (2)), accent));
    EXPECT_FALSE (near (image.getPixelAt (7, rowMiddle (1)), accent));
    EXPECT_FALSE (near (image.getPixelAt (m.getWidth() - 14, rowMiddle (1)), accent));
    EXPECT_TRUE (near (image.getPixelAt (m.getWidth() - 8, rowMiddle (0)), shade));
    EXPECT_FALSE (near (image.getPixelAt (m.getWidth() - 8, rowMiddle (1)), shade));
}
