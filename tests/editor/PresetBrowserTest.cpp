// The preset browser driven as the user drives it: hit areas, clicks, the wheel, the
// keys, what is auditioned, confirmed and cancelled, the scroll bar, and a few pixels
// of what it paints.

#include "e2e/FactoryPrograms.h"
#include "editor/browser/PresetBrowserComponent.h"

#include <gtest/gtest.h>

using lyr::BrowserTargetKind;
using lyr::UiLanguage;

namespace
{
// Builds the catalog from the factory program names; the tests rely on its shape of four
// categories holding 6, 1, 3 and 1 presets on programs 0 to 10, which lists as 15 rows with
// headers at rows 0, 7, 9 and 13.
lyr::PresetCatalog factoryCatalog()
{
    return lyr::buildPresetCatalog (lyr::e2e::factoryProgramNames());
}

// Categories of the given sizes, their entries on consecutive programs from 0.
lyr::PresetCatalog catalogOf (const std::vector<int>& sizes)
{
    lyr::PresetCatalog catalog;
    // The program counter runs across categories, so for sizes { 2, 3 } the entries get programs 0
    // and 1 and then 2, 3 and 4. Each category then lists as its header row plus one row per
    // entry.
    int program = 0;

    for (int size : sizes)
    {
        lyr::PresetCategory category;
        // Categories are named after their position, giving Category 0, Category 1 and so on.
        category.nameEn = "Category " + juce::String ((int) catalog.size());

        for (int j = 0; j < size; ++j)
        {
            lyr::PresetEntry entry;
            entry.program = program++;
            entry.nameEn = "Preset " + juce::String (entry.program);
            category.entries.push_back (entry);
        }

        catalog.push_back (category);
    }

    return catalog;
}

// Makes a mouse event at a position in the component's own coordinates, with the component as both
// event and original component and a click count of 1. The tests pass it straight to the handlers
// instead of going through the desktop.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, {},
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

// Builds a single vertical wheel step that is neither smooth nor inertial. The tests use deltas
// from 0.25 to 40 to show that only the direction, or a zero delta, changes what the browser does.
juce::MouseWheelDetails wheelBy (float deltaY)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = false;
    wheel.isInertial = false;
    return wheel;
}

// Builds a key press with the given modifier flags and no text character, so the browser can only
// judge it by key code and modifiers.
juce::KeyPress key (int code, int modifiers = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
}

// Each test gets a fresh browser on its own look-and-feel. The three callbacks record into the
// vectors and counter below, so expectations check exactly what was auditioned, confirmed or
// cancelled.
class PresetBrowser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The design canvas is 1000 by 660, so at this size mouse positions are design coordinates
        // unscaled.
        browser.setBounds (0, 0, 1000, 660);
        browser.onAudition = [this] (int program) { auditioned.push_back (program); };
        browser.onConfirm = [this] (int program) { confirmed.push_back (program); };
        browser.onCancel = [this] { ++cancels; };
    }

    // A click is sent as a mouse-up only; the browser acts on release, so no mouse-down is needed.
    void click (juce::Point<float> at) { browser.mouseUp (mouseAt (browser, at)); }
    void wheel (juce::Point<float> at, float deltaY) { browser.mouseWheelMove (mouseAt (browser, at), wheelBy (deltaY)); }

    // Gives the selection as { category, entry within it }, which is how the expectations are
    // written.
    std::pair<int, int> selection() const { return { browser.getSelectedCategory(), browser.getSelectedEntryIndex() }; }

    lyr::LyrLookAndFeel lookAndFeel;
    lyr::PresetBrowserComponent browser { lookAndFeel };
    std::vector<int> auditioned, confirmed;
    int cancels = 0;
};
} // namespace

// Before any catalog or open call there is no playing program (-1) and no selected entry. The
// browser is hidden but still wants keyboard focus, so the arrows, return and escape reach it once
// it is shown.
TEST_F (PresetBrowser, startsHiddenAndWantsTheKeyboardFocus)
{
    EXPECT_FALSE (browser.isVisible());
    EXPECT_TRUE (browser.getWantsKeyboardFocus());
    EXPECT_EQ (browser.getCurrentProgram(), -1);
    EXPECT_EQ (browser.getSelectedEntry(), nullptr);
}

TEST_F (PresetBrowser, listsEachCategorysHeaderAndThenItsPresets)
{
    browser.setCatalog (factoryCatalog());
    const auto& rows = browser.getRows();
    // The 15 rows are four headers plus eleven presets.
    ASSERT_EQ (rows.size(), 15u);

    // Each expected row is (category, entry, isHeader); a header carries entry -1 and comes before
    // its category's presets.
    const std::vector<std::tuple<int, int, bool>> expected = {
        { 0, -1, true },
        { 0, 0, false },
        { 0, 1, false },
        { 0, 2, false },
        { 0, 3, false },
        { 0, 4, false },
        { 0, 5, false },
        { 1, -1, true },
        { 1, 0, false },
        { 2, -1, true },
        { 2, 0, false },
        { 2, 1, false },
        { 2, 2, false },
        { 3, -1, true },
        { 3, 0, false },
    };

    for (size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ (std::make_tuple (rows[r].category, rows[r].entry, rows[r].isHeader), expected[r]) << r;

    // Each look-up is (category, entry, expected row). Entry 5 of category 0 is row 6 and category
    // 3's only entry is row 14. An entry past its category's end, a category past the last one, or
    // the header's -1 all give -1.
    const std::tuple<int, int, int> lookUps[] = { { 0, 0, 1 }, { 0, 5, 6 }, { 1, 0, 8 }, { 3, 0, 14 }, { 0, 6, -1 }, { 4, 0, -1 }, { 0, -1, -1 } };

    for (const auto& [category, entry, row] : lookUps)
        EXPECT_EQ (browser.findRow (category, entry), row) << category << " " << entry;
}

TEST_F (PresetBrowser, aNewCatalogKeepsTheSelectedCategoryInsideItAndSelectsItsFirstPreset)
{
    browser.setCatalog (factoryCatalog());
    browser.selectCategory (3);
    ASSERT_EQ (selection(), std::make_pair (3, 0));

    // Category 3 does not exist among two categories, so the selection is clamped to the last one,
    // 1.
    browser.setCatalog (catalogOf ({ 2, 3 }));
    EXPECT_EQ (selection(), std::make_pair (1, 0));

    // The rows are header 0, presets 1 and 2, header 3 and presets 4 to 6, so row 5 is category
    // 1's second entry.
    browser.selectRow (5);
    ASSERT_EQ (selection(), std::make_pair (1, 1));
    // The category index survives a catalog in which it still exists, but the entry goes back to
    // the first, even though entry 1 still exists.
    browser.setCatalog (catalogOf ({ 2, 3, 1 }));
    EXPECT_EQ (selection(), std::make_pair (1, 0));

    browser.setCatalog (catalogOf ({ 4 }));
    EXPECT_EQ (selection(), std::make_pair (0, 0));
    EXPECT_EQ (browser.getSelectedEntry()->program, 0);
}

TEST_F (PresetBrowser, findsTheTargetUnderADesignPoint)
{
    browser.setCatalog (factoryCatalog()); // rows 0 and 7 are headers

    struct Case
    {
        float x, y;
        BrowserTargetKind kind;
        int index;
    };

    // Each case pairs a design point with the expected (kind, index). A point at x.9 and one on
    // the next whole unit sit on either side of a right or bottom edge, and the first cases sit on
    // the left and top corners, so a bound moved by one unit fails. CONFIRM spans x 714 to 872 and
    // CANCEL 558 to 700, both over y 498 to 532. Category 0 spans x 106 to 264 and y 98 to 156,
    // and a preset row runs from x 277 to 523.
    const Case cases[] = {
        { 714.0f, 498.0f, BrowserTargetKind::confirm, -1 },
        { 871.9f, 531.9f, BrowserTargetKind::confirm, -1 },
        { 872.0f, 515.0f, BrowserTargetKind::none, -1 },
        { 707.0f, 515.0f, BrowserTargetKind::none, -1 }, // between the buttons
        { 558.0f, 498.0f, BrowserTargetKind::cancel, -1 },
        { 699.9f, 531.9f, BrowserTargetKind::cancel, -1 },
        { 600.0f, 532.0f, BrowserTargetKind::none, -1 },
        { 106.0f, 98.0f, BrowserTargetKind::category, 0 },
        { 263.9f, 155.9f, BrowserTargetKind::category, 0 },
        { 105.9f, 120.0f, BrowserTargetKind::none, -1 },
        { 264.0f, 120.0f, BrowserTargetKind::none, -1 },
        { 150.0f, 157.0f, BrowserTargetKind::none, -1 }, // between two categories
        { 150.0f, 160.0f, BrowserTargetKind::category, 1 },
        { 150.0f, 341.9f, BrowserTargetKind::category, 3 },
        { 150.0f, 350.0f, BrowserTargetKind::none, -1 }, // where a fifth category would be
        { 300.0f, 110.0f, BrowserTargetKind::none, -1 }, // header
        { 277.0f, 150.0f, BrowserTargetKind::presetRow, 1 },
        { 522.9f, 197.9f, BrowserTargetKind::presetRow, 1 },
        { 523.0f, 160.0f, BrowserTargetKind::none, -1 },
        { 300.0f, 148.0f, BrowserTargetKind::none, -1 }, // between rows
        { 300.0f, 420.0f, BrowserTargetKind::presetRow, 6 },
        { 300.0f, 470.0f, BrowserTargetKind::none, -1 }, // the second header, row 7
        { 300.0f, 520.0f, BrowserTargetKind::none, -1 }, // below the eighth row
        { 50.0f, 50.0f, BrowserTargetKind::none, -1 },
    };

    for (const auto& c : cases)
    {
        // A category target's index is its category, while a preset row's index is its row in the
        // whole list, not on screen.
        const auto target = browser.findTargetAt ({ c.x, c.y });
        EXPECT_EQ (target.kind, c.kind) << c.x << ", " << c.y;
        EXPECT_EQ (target.index, c.index) << c.x << ", " << c.y;
    }

    // Scrolled by seven rows the second header is on top and presets follow it.
    for (int i = 0; i < 7; ++i)
        wheel ({ 400.0f, 300.0f }, -1.0f);

    // Seven events move seven rows. Since 15 rows with eight shown allow a first row of at most 7,
    // this is also the bottom of the list.
    ASSERT_EQ (browser.getFirstVisibleRow(), 7);
    EXPECT_EQ (browser.findTargetAt ({ 300.0f, 110.0f }).kind, BrowserTargetKind::none);
    // The screen's second row is now list row 8 and its eighth row is list row 14.
    EXPECT_EQ (browser.findTargetAt ({ 300.0f, 160.0f }).index, 8);
    EXPECT_EQ (browser.findTargetAt ({ 300.0f, 470.0f }).index, 14);
}

TEST_F (PresetBrowser, mapsMousePositionsOntoTheDesignCanvasAtAnySize)
{
    browser.setCatalog (factoryCatalog());
    // At half the design size, each design coordinate is twice the mouse position.
    browser.setBounds (0, 0, 500, 330);
    browser.mouseMove (mouseAt (browser, { 150.0f, 75.0f })); // design 300, 150
    EXPECT_EQ (browser.getHoverKind(), BrowserTargetKind::presetRow);
    EXPECT_EQ (browser.getHoverIndex(), 1);

    // The click confirms without any open call; what gets confirmed is the first preset that
    // setCatalog selected, on program 0.
    browser.mouseUp (mouseAt (browser, { 400.0f, 257.5f })); // design 800, 515: CONFIRM
    EXPECT_EQ (confirmed, std::vector<int> { 0 });
}

TEST_F (PresetBrowser, hoverFollowsTheMouseAndLeavesWithIt)
{
    browser.setCatalog (factoryCatalog());

    struct Case
    {
        float x, y;
        BrowserTargetKind kind;
        int index;
        bool pointingHand;
    };

    // Each case is (position, kind, index, pointing hand). Every target shows the pointing hand,
    // while the info pane at 700, 300 is no target and shows a different cursor.
    const Case cases[] = {
        { 150.0f, 250.0f, BrowserTargetKind::category, 2, true },
        { 400.0f, 260.0f, BrowserTargetKind::presetRow, 3, true },
        { 600.0f, 510.0f, BrowserTargetKind::cancel, -1, true },
        { 800.0f, 510.0f, BrowserTargetKind::confirm, -1, true },
        { 700.0f, 300.0f, BrowserTargetKind::none, -1, false },
    };

    for (const auto& c : cases)
    {
        browser.mouseMove (mouseAt (browser, { c.x, c.y }));
        EXPECT_EQ (browser.getHoverKind(), c.kind) << c.x << ", " << c.y;
        EXPECT_EQ (browser.getHoverIndex(), c.index) << c.x << ", " << c.y;
        EXPECT_EQ (browser.getMouseCursor() == juce::MouseCursor::PointingHandCursor, c.pointingHand);
    }

    // Hovering a target and then leaving must clear the hover without a click.
    browser.mouseMove (mouseAt (browser, { 150.0f, 250.0f }));
    browser.mouseExit (mouseAt (browser, { 150.0f, 250.0f }));
    EXPECT_EQ (browser.getHoverKind(), BrowserTargetKind::none);
    EXPECT_EQ (browser.getHoverIndex(), -1);
    // Hovering alone does not audition.
    EXPECT_TRUE (auditioned.empty());
}

TEST_F (PresetBrowser, opensOnThePlayingPresetScrolledIntoViewWithTheHoverCleared)
{
    browser.setCatalog (factoryCatalog());

    struct Case
    {
        int program, editorCategory;
        std::pair<int, int> selection;
        int firstVisibleRow;
    };

    // Each case is (program, editor category, selection, first visible row). The playing program's
    // entry is selected, and when its row lies below the eighth, the list scrolls just far enough
    // to put that row at the bottom: row 10 gives first row 3 and row 14 gives 7. When no entry
    // plays the program, the editor's category is used, clamped to 0 to 3, with its first entry
    // selected.
    const Case cases[] = {
        { 3, 0, { 0, 3 }, 0 },
        { 7, 0, { 2, 0 }, 3 },  // row 10
        { 10, 1, { 3, 0 }, 7 }, // row 14
        { 99, 2, { 2, 0 }, 3 }, // no entry plays it: the editor's category
        { -1, 9, { 3, 0 }, 7 }, // ... clamped
        { -1, -4, { 0, 0 }, 0 },
    };

    for (const auto& c : cases)
    {
        // Hovering before each open checks that open clears the hover, and hiding first checks
        // that open shows the browser.
        browser.mouseMove (mouseAt (browser, { 150.0f, 250.0f }));
        browser.setVisible (false);
        browser.open (c.program, c.editorCategory);
        EXPECT_TRUE (browser.isVisible()) << c.program;
        EXPECT_EQ (browser.getCurrentProgram(), c.program);
        EXPECT_EQ (selection(), c.selection) << c.program;
        EXPECT_EQ (browser.getFirstVisibleRow(), c.firstVisibleRow) << c.program;
        EXPECT_EQ (browser.getHoverKind(), BrowserTargetKind::none);
        EXPECT_EQ (browser.getHoverIndex(), -1);
    }

    // Opening selects the entry without auditioning it.
    EXPECT_TRUE (auditioned.empty());

    // A program in two categories: the later category is shown.
    auto shared = catalogOf ({ 2, 2, 2 });
    // Program 4 now belongs to both category 1's second entry and category 2's first entry.
    shared[1].entries[1].program = 4;
    browser.setCatalog (shared);
    browser.open (4, 0);
    EXPECT_EQ (selection(), std::make_pair (2, 0));
    // With category 2's first entry now on program 0, program 4 is left only in category 1.
    shared[2].entries[0].program = 0;
    browser.setCatalog (shared);
    browser.open (4, 0);
    EXPECT_EQ (selection(), std::make_pair (1, 1));
}

TEST_F (PresetBrowser, keysMoveWithinTheCategoryAndAcrossCategoriesWrappingAtTheEnds)
{
    browser.setCatalog (factoryCatalog());
    // With program 0 playing, category 0's first entry is both selected and playing.
    browser.open (0, 0);

    struct Step
    {
        int key;
        std::pair<int, int> selection;
        int auditioned;
    };

    // Each step is (key, selection, the one program auditioned). Up and down wrap within a
    // category. Left and right wrap across categories and land on the category's playing preset,
    // or else on its first entry. So right from category 3 lands on program 0, and left into
    // category 2 gives its first entry, not the second one visited earlier.
    const Step steps[] = {
        { juce::KeyPress::downKey, { 0, 1 }, 1 },
        { juce::KeyPress::upKey, { 0, 0 }, 0 },
        { juce::KeyPress::upKey, { 0, 5 }, 5 },   // first to last
        { juce::KeyPress::downKey, { 0, 0 }, 0 }, // last to first
        { juce::KeyPress::rightKey, { 1, 0 }, 6 },
        { juce::KeyPress::downKey, { 1, 0 }, 6 }, // a category of one
        { juce::KeyPress::rightKey, { 2, 0 }, 7 },
        { juce::KeyPress::downKey, { 2, 1 }, 8 },
        { juce::KeyPress::rightKey, { 3, 0 }, 10 },
        { juce::KeyPress::rightKey, { 0, 0 }, 0 }, // last category to the first, on the playing preset
        { juce::KeyPress::leftKey, { 3, 0 }, 10 }, // and back
        { juce::KeyPress::leftKey, { 2, 0 }, 7 },
    };

    for (const auto& step : steps)
    {
        // Each key auditions exactly once, even when the selection stays put, as with down in the
        // one-entry category 1.
        auditioned.clear();
        EXPECT_TRUE (browser.keyPressed (key (step.key))) << step.key;
        EXPECT_EQ (selection(), step.selection) << step.key;
        EXPECT_EQ (auditioned, std::vector<int> { step.auditioned }) << step.key;
        // The selected row must stay among the eight rows shown.
        const int row = browser.findRow (step.selection.first, step.selection.second);
        EXPECT_GE (row, browser.getFirstVisibleRow());
        EXPECT_LT (row, browser.getFirstVisibleRow() + 8);
    }

    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (confirmed.empty());
    EXPECT_EQ (cancels, 0);
}

TEST_F (PresetBrowser, keysWithShiftControlOrAltAndOtherKeysAreLeftToOthers)
{
    browser.setCatalog (factoryCatalog());
    // Program 2 is entry 2 of category 0.
    browser.open (2, 0);

    // Modified navigation keys and keys the browser has no use for must return false, so they pass
    // on to other components. None of them may move the selection, audition, confirm or cancel.
    const juce::KeyPress ignored[] = {
        key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier),
        key (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier),
        key (juce::KeyPress::rightKey, juce::ModifierKeys::altModifier),
        key (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier),
        key (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier),
        key (juce::KeyPress::returnKey, juce::ModifierKeys::altModifier),
        key (juce::KeyPress::spaceKey),
        key (juce::KeyPress::tabKey),
        key ('a'),
        key (juce::KeyPress::pageDownKey),
    };

    for (const auto& press : ignored)
        EXPECT_FALSE (browser.keyPressed (press)) << press.getTextDescription();

    EXPECT_EQ (selection(), std::make_pair (0, 2));
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (auditioned.empty());
    EXPECT_TRUE (confirmed.empty());
    EXPECT_EQ (cancels, 0);
}

TEST_F (PresetBrowser, returnConfirmsAndEscapeCancelsHidingTheBrowserFirst)
{
    browser.setCatalog (factoryCatalog());
    // Records the browser's visibility from inside each callback, which shows the browser is
    // hidden before the callback runs.
    bool visibleInCallback = true;
    browser.onConfirm = [&] (int program) {
        confirmed.push_back (program);
        visibleInCallback = browser.isVisible();
    };
    browser.onCancel = [&] {
        ++cancels;
        visibleInCallback = browser.isVisible();
    };

    browser.open (4, 0);
    EXPECT_TRUE (browser.keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (confirmed, std::vector<int> { 4 });
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (visibleInCallback);

    browser.open (4, 0);
    // Reset here, since the confirm callback left it false.
    visibleInCallback = true;
    EXPECT_TRUE (browser.keyPressed (key (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancels, 1);
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (visibleInCallback);
    // Escape does not also confirm.
    EXPECT_EQ (confirmed.size(), 1u);
}

TEST_F (PresetBrowser, withNothingSelectableConfirmDoesNothingAndTheKeysAreStillTaken)
{
    const auto empty = lyr::buildPresetCatalog (juce::StringArray());
    browser.setCatalog (empty);
    // With no programs the fallback is one empty Presets category, so its header is the only row.
    ASSERT_EQ (browser.getRows().size(), 1u);
    browser.open (-1, 0);
    EXPECT_EQ (browser.getSelectedEntry(), nullptr);

    // With nothing selected, both the direct call and a click on CONFIRM do nothing, and the
    // browser stays visible.
    browser.confirmSelection();
    click ({ 800.0f, 515.0f });

    // Return and the arrows are still reported as handled.
    for (int code : { juce::KeyPress::returnKey, juce::KeyPress::downKey, juce::KeyPress::upKey,
                      juce::KeyPress::leftKey, juce::KeyPress::rightKey })
        EXPECT_TRUE (browser.keyPressed (key (code))) << code;

    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (confirmed.empty());
    EXPECT_TRUE (auditioned.empty());

    // An entry without a program cannot be confirmed either.
    auto catalog = catalogOf ({ 1 });
    catalog[0].entries[0].program = -1;
    browser.setCatalog (catalog);
    // Program 5 is not in this catalog, so category 0's first entry is selected, and its program
    // is -1.
    browser.open (5, 0);
    browser.confirmSelection();
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (confirmed.empty());
}

TEST_F (PresetBrowser, clicksPickCategoriesAndPresetsAndOnlyOutsideThePanelCancels)
{
    browser.setCatalog (factoryCatalog());
    // Program 1 selects category 0's second entry.
    browser.open (1, 0);

    click ({ 150.0f, 250.0f }); // category 2
    // Choosing category 2 auditions its first entry, program 7, and brings its header toward the
    // top, which here stops at first row 7.
    EXPECT_EQ (selection(), std::make_pair (2, 0));
    EXPECT_EQ (auditioned, std::vector<int> { 7 });

    browser.setCurrentProgram (7);
    click ({ 400.0f, 160.0f }); // row 1 of the scrolled list
    // With first row 7, screen row 1 is list row 8, which is category 1's only entry. The test
    // only checks that the selected entry's program is the one auditioned.
    const auto picked = selection();
    EXPECT_EQ (browser.getSelectedEntry()->program, auditioned.back());
    EXPECT_EQ (auditioned.size(), 2u);

    // These points are inside the panel but on no target, including the panel's corners at 105, 88
    // and 894.9, 547.9. They leave the browser open and change neither the selection nor the
    // auditions.
    for (const auto& inside : { juce::Point<float> (400.0f, 520.0f), { 700.0f, 300.0f }, { 150.0f, 500.0f }, { 105.0f, 88.0f }, { 894.9f, 547.9f }, { 707.0f, 515.0f } })
    {
        click (inside);
        EXPECT_TRUE (browser.isVisible()) << inside.toString();
    }

    EXPECT_EQ (selection(), picked);
    EXPECT_EQ (auditioned.size(), 2u);
    EXPECT_EQ (cancels, 0);

    // Each point lies just outside one panel edge, or far outside it. Each click hides the browser
    // and counts one cancel.
    for (const auto& outside : { juce::Point<float> (50.0f, 50.0f), { 104.9f, 300.0f }, { 895.0f, 300.0f }, { 500.0f, 87.9f }, { 500.0f, 548.0f } })
    {
        // Shown again directly, because the previous outside click hid it.
        browser.setVisible (true);
        const int before = cancels;
        click (outside);
        EXPECT_FALSE (browser.isVisible()) << outside.toString();
        EXPECT_EQ (cancels, before + 1) << outside.toString();
    }

    browser.open (7, 0);
    click ({ 600.0f, 515.0f });
    EXPECT_FALSE (browser.isVisible());
    // Six cancels: five outside clicks plus the CANCEL button.
    EXPECT_EQ (cancels, 6);

    browser.open (7, 0);
    click ({ 800.0f, 515.0f });
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (confirmed, std::vector<int> { 7 });
}

TEST_F (PresetBrowser, pickingARowAuditionsItAndHeadersOrRowsOutsideDoNothing)
{
    browser.setCatalog (factoryCatalog());
    browser.open (0, 0);

    // Row -1 and rows 15 and 99 lie outside the 15 rows, while rows 0, 7 and 13 are headers. None
    // of them selects or auditions anything.
    for (int row : { -1, 0, 7, 13, 15, 99 })
        browser.selectRow (row);

    EXPECT_TRUE (auditioned.empty());
    EXPECT_EQ (selection(), std::make_pair (0, 0));

    // Row 12 lies below the eight rows starting at 0, so the list scrolls to put it at the bottom:
    // 12 - 7 = 5.
    browser.selectRow (12);
    EXPECT_EQ (selection(), std::make_pair (2, 2));
    EXPECT_EQ (auditioned, std::vector<int> { 9 });
    EXPECT_EQ (browser.getFirstVisibleRow(), 5);

    // Row 2 lies above first row 5, so the list scrolls up to put it on top.
    browser.selectRow (2);
    EXPECT_EQ (browser.getFirstVisibleRow(), 2);
    EXPECT_EQ (auditioned, (std::vector<int> { 9, 1 }));

    // With no audition callback set, selecting still changes the selection.
    browser.onAudition = nullptr;
    browser.selectRow (3);
    EXPECT_EQ (selection(), std::make_pair (0, 2));
}

TEST_F (PresetBrowser, choosingACategorySelectsItsPlayingPresetAndKeepsItInView)
{
    // Ten presets, then two: with the header on top the tenth would be row 10, off
    // the eight rows shown.
    browser.setCatalog (catalogOf ({ 10, 2 }));
    // Program 9 is category 0's tenth entry, on row 10, and it is chosen although the editor's
    // category is 1.
    browser.open (9, 1);
    ASSERT_EQ (selection(), std::make_pair (0, 9));

    // Category 1 plays nothing, so its first entry is selected and auditioned.
    browser.selectCategory (1);
    EXPECT_EQ (selection(), std::make_pair (1, 0));
    EXPECT_EQ (auditioned, std::vector<int> { 10 });
    // The header is row 11, but the list stops where its last row is at the bottom.
    EXPECT_EQ (browser.getFirstVisibleRow(), 6);

    // Back in category 0 the playing entry on row 10 is chosen. Putting header 0 on top would
    // leave that row out of view, so the list puts the row at the bottom instead, at first row 3.
    browser.selectCategory (0);
    EXPECT_EQ (selection(), std::make_pair (0, 9));
    EXPECT_EQ (auditioned, (std::vector<int> { 10, 9 }));
    EXPECT_EQ (browser.getFirstVisibleRow(), 3);

    // The factory catalog: the playing preset, not the first, with its header on top.
    browser.setCatalog (factoryCatalog());
    // Program 9 is category 2's third entry.
    browser.open (9, 0);
    auditioned.clear();

    struct Case
    {
        int category;
        std::pair<int, int> selection;
        int auditioned, firstVisibleRow;
    };

    // Category 2's header is row 9 and category 3's is row 13, both past the last possible first
    // row 7. Category 1's header, row 7, fits exactly on top.
    const Case cases[] = {
        { 2, { 2, 2 }, 9, 7 },
        { 0, { 0, 0 }, 0, 0 },
        { 1, { 1, 0 }, 6, 7 },
        { 3, { 3, 0 }, 10, 7 },
    };

    for (const auto& c : cases)
    {
        auditioned.clear();
        browser.selectCategory (c.category);
        EXPECT_EQ (selection(), c.selection) << c.category;
        EXPECT_EQ (auditioned, std::vector<int> { c.auditioned }) << c.category;
        EXPECT_EQ (browser.getFirstVisibleRow(), c.firstVisibleRow) << c.category;
    }

    auditioned.clear();
    // Both indices are out of range and are ignored, so the last selection stays and nothing is
    // auditioned.
    browser.selectCategory (-1);
    browser.selectCategory (4);
    EXPECT_EQ (selection(), std::make_pair (3, 0));
    EXPECT_TRUE (auditioned.empty());
}

TEST_F (PresetBrowser, theWheelScrollsOneRowPerEventOnlyOverTheListAndStopsWithTheLastRowAtTheBottom)
{
    struct Case
    {
        std::vector<int> sizes;
        int lastFirstRow;
    };

    // 4 headers and 8 presets; 4 and 11; 1 and 5 (everything fits); 1 and 0.
    for (const auto& c : { Case { { 2, 2, 2, 2 }, 4 }, Case { { 6, 1, 3, 1 }, 7 }, Case { { 5 }, 0 }, Case { { 0 }, 0 } })
    {
        browser.setCatalog (catalogOf (c.sizes));
        browser.open (0, 0);

        // Twenty events are more than any case needs, so each case reaches its limit. The limit is
        // the row count minus eight, or 0 when everything fits: 12 - 8 = 4 and 15 - 8 = 7.
        for (int i = 0; i < 20; ++i)
            wheel ({ 400.0f, 300.0f }, -0.25f);

        EXPECT_EQ (browser.getFirstVisibleRow(), c.lastFirstRow);

        // A zero delta scrolls in neither direction.
        wheel ({ 400.0f, 300.0f }, 0.0f);
        EXPECT_EQ (browser.getFirstVisibleRow(), c.lastFirstRow);

        for (int i = 0; i < 20; ++i)
            wheel ({ 400.0f, 300.0f }, 0.25f);

        EXPECT_EQ (browser.getFirstVisibleRow(), 0);
    }

    browser.setCatalog (factoryCatalog());
    wheel ({ 400.0f, 300.0f }, -40.0f); // one row, however far the wheel turned
    EXPECT_EQ (browser.getFirstVisibleRow(), 1);
    // The list's own corners, 265, 88 and 534.9, 547.9, still take the wheel.
    wheel ({ 265.0f, 88.0f }, -1.0f);
    wheel ({ 534.9f, 547.9f }, -1.0f);
    EXPECT_EQ (browser.getFirstVisibleRow(), 3);

    // These points lie just outside each side of the list, plus one in the category column and one
    // in the info pane. None of them scrolls.
    for (const auto& outside : { juce::Point<float> (264.9f, 300.0f), { 535.0f, 300.0f }, { 400.0f, 87.9f }, { 400.0f, 548.0f }, { 150.0f, 200.0f }, { 700.0f, 200.0f } })
        wheel (outside, -1.0f);

    EXPECT_EQ (browser.getFirstVisibleRow(), 3);
    // The wheel does not audition.
    EXPECT_TRUE (auditioned.empty());
}

TEST_F (PresetBrowser, theScrollThumbShowsTheVisibleShareAndReachesTheTrackEnds)
{
    browser.setCatalog (catalogOf ({ 2, 2, 2, 2 })); // 12 rows
    auto thumb = browser.getScrollThumbBounds();
    // The thumb's height is the shown eight rows' share of the 406-unit track.
    EXPECT_NEAR (thumb.getHeight(), 8.0f / 12.0f * 406.0f, 1.0e-3f);
    EXPECT_NEAR (thumb.getHeight(), 270.67f, 0.005f);
    EXPECT_FLOAT_EQ (thumb.getX(), 528.0f);
    EXPECT_FLOAT_EQ (thumb.getWidth(), 3.0f);
    EXPECT_FLOAT_EQ (thumb.getY(), 101.0f);

    wheel ({ 400.0f, 300.0f }, -1.0f);
    // Twelve rows allow four rows of scroll, so each row moves the thumb down a quarter of the
    // track length the thumb leaves free.
    EXPECT_NEAR (browser.getScrollThumbBounds().getY(), 101.0f + (406.0f - thumb.getHeight()) / 4.0f, 1.0e-3f);

    // Five more events, though only three rows remain, so the list clamps at first row 4 and the
    // thumb meets the track bottom at 101 + 406.
    for (int i = 0; i < 5; ++i)
        wheel ({ 400.0f, 300.0f }, -1.0f);

    EXPECT_NEAR (browser.getScrollThumbBounds().getBottom(), 507.0f, 1.0e-3f);

    browser.setCatalog (catalogOf ({ 199 })); // 200 rows: never shorter than 24
    // The proportional height, 8 / 200 * 406, would be about 16 units, so the minimum height
    // applies.
    EXPECT_FLOAT_EQ (browser.getScrollThumbBounds().getHeight(), 24.0f);

    for (const auto& sizes : std::vector<std::vector<int>> { { 7 }, { 3, 3 } }) // 8 rows fit
    {
        browser.setCatalog (catalogOf (sizes));
        // With nothing to scroll there is no thumb.
        EXPECT_TRUE (browser.getScrollThumbBounds().isEmpty());
    }
}

namespace
{
// Paints over an opaque grey background, so any translucent layer reads back as a blend with a
// known colour.
juce::Image paintBrowser (lyr::PresetBrowserComponent& browser)
{
    juce::Image image (juce::Image::RGB, browser.getWidth(), browser.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff808080));
    browser.paintEntireComponent (g, true);
    return image;
}

// Compares only red, green and blue, each within the tolerance, so small rounding in blending does
// not fail the checks.
bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
        && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
}
} // namespace

TEST_F (PresetBrowser, paintsThePanelsColoursAtTheirPlaces)
{
    browser.setCatalog (factoryCatalog());
    browser.open (3, 0);
    browser.keyPressed (key (juce::KeyPress::downKey)); // entry 4 selected, entry 3 still playing
    browser.setVisible (true);
    const auto image = paintBrowser (browser);

    const auto accent = juce::Colour (0xffee514c);
    const auto listColour = juce::Colour (0xff1d1f24);
    // The expected thumb is two layers blended onto the list colour: black at alpha 0x59, then a
    // light grey at alpha 0xc2.
    const auto thumb = listColour.overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x59))
                           .overlaidWith (juce::Colour (0xffa7a8ab).withAlpha ((juce::uint8) 0xc2));

    struct Case
    {
        const char* what;
        int x, y;
        juce::Colour colour;
    };

    // Each case names what its pixel should show. The dimmed editor is the grey background under a
    // black layer at alpha 0x4c.
    const Case cases[] = {
        { "dimmed editor", 50, 50, juce::Colour (0xff808080).overlaidWith (juce::Colours::black.withAlpha ((juce::uint8) 0x4c)) },
        { "category column", 180, 500, juce::Colour (0xff17191e) },
        { "selected category's bar", 107, 120, accent },
        { "preset list", 400, 530, listColour },
        { "info pane", 700, 450, juce::Colour (0xff1b1d22) },
        { "info pane's border", 535, 300, juce::Colour (0xff383a40) },
        { "line above the buttons", 600, 477, juce::Colour (0xff383a40) },
        { "CONFIRM", 720, 502, accent },
        { "playing preset's dot", 287, 327, accent }, // entry 3 on row 4, y 303
        { "scroll thumb", 529, 150, thumb },
    };

    for (const auto& c : cases)
    {
        const auto actual = image.getPixelAt (c.x, c.y);
        EXPECT_TRUE (isNear (actual, c.colour))
            << c.what << ": " << actual.toDisplayString (false) << " instead of " << c.colour.toDisplayString (false);
    }
}

// Chinese and Japanese paragraphs have no spaces: they wrap only with the editor's own
// line breaker.
TEST_F (PresetBrowser, theDescriptionWrapsInsideTheInfoPaneInEveryLanguage)
{
    browser.setCatalog (factoryCatalog());
    browser.open (0, 0);
    const auto pane = juce::Colour (0xff1b1d22);

    // The painted text follows the look-and-feel's current language, so each pass paints the same
    // description in a different language.
    for (auto language : { UiLanguage::English, UiLanguage::SimplifiedChinese, UiLanguage::Japanese })
    {
        lookAndFeel.currentLanguage = language;
        const auto image = paintBrowser (browser);
        int lowestInk = 0;

        // Scans rows 187 to 440. Columns 873 to 893 are the pane's right margin and must be
        // exactly the pane colour, so no line runs past x 872. Any pixel in columns 558 to 871
        // more than 8 away from the pane colour counts as ink, and lowestInk ends at the last row
        // that has any.
        for (int y = 187; y < 441; ++y)
        {
            for (int x = 873; x < 894; ++x)
                EXPECT_TRUE (isNear (image.getPixelAt (x, y), pane, 0)) << (int) language << " ink at " << x << ", " << y;

            for (int x = 558; x < 872; ++x)
                if (! isNear (image.getPixelAt (x, y), pane, 8))
                    lowestInk = y;
        }

        // At least three lines of 13-unit text.
        EXPECT_GT (lowestInk, 187 + 2 * 15) << (int) language;
    }
}
