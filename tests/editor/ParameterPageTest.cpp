// The advanced pages: every row where the placement table puts it, section tabs, the
// live curve's mode by section, and refreshes only of rows whose value changed.

#include "editor/panel/ParameterPage.h"
#include "editor/panel/ProductControlPanel.h"
#include "support/ScopedConfigHome.h"

#include <gtest/gtest.h>

using Page = lyr::ProductControlPanel::ParameterPage;

namespace
{
struct PageFixture : ::testing::Test
{
    // home is declared first, so it is constructed before the processor and destroyed after it.
    lyr::test::ScopedConfigHome home;
    VeloranOpalKeysAudioProcessor processor;
    lyr::LyrLookAndFeel lookAndFeel;
    lyr::VoiceTraceFrame frame;

    std::unique_ptr<Page> makePage (int number, int width = 1000)
    {
        auto page = std::make_unique<Page> (processor.getParameterTree(), lookAndFeel, number, frame,
                                            std::array<int, 4> { 1, 2, 3, 4 });
        // Height is 35% of the width: 350 at width 1000 and 700 at width 2000.
        page->setBounds (0, 0, width, (int) std::lround (width * 0.35));
        return page;
    }
};

// Toggles are cut to 20 design units wide. Labelled choices give up their top 20 units to the
// label, with the height clamped at zero. The result is then moved up by 280 units and scaled by
// s. For example, reducerEnabled (492, 343, 390, 30) at s = 2 becomes (984, (343 - 280) * 2 = 126,
// 40, 60).
juce::Rectangle<int> expectedBounds (const Page::Row& row, juce::Rectangle<float> design, float s)
{
    if (row.style == lyr::RowStyle::toggle)
        design.setWidth (20.0f);
    else if (row.style == lyr::RowStyle::choice && row.label.isNotEmpty())
        design = { design.getX(), design.getY() + 20.0f, design.getWidth(), std::max (design.getHeight() - 20.0f, 0.0f) };

    // Design y 280 is the top of the page, which is why it is subtracted before scaling.
    return { (int) std::lround (design.getX() * s), (int) std::lround ((design.getY() - 280.0f) * s),
             (int) std::lround (design.getWidth() * s), (int) std::lround (design.getHeight() * s) };
}
} // namespace

TEST_F (PageFixture, everyRowOfEverySectionSitsWhereTheTableSays)
{
    for (int number = 1; number <= 4; ++number)
    {
        auto page = makePage (number);
        // Pages without section tabs are checked once, at section 0.
        const int sections = std::max ((int) lyr::pageSections (number).size(), 1);

        for (int section = 0; section < sections; ++section)
        {
            SCOPED_TRACE (juce::String (number) + "/" + juce::String (section));
            page->selectSection (section);
            const auto layout = lyr::sectionLayout (number, section);
            int shown = 0;

            for (const auto& row : page->getRows())
            {
                const auto placed = std::find_if (layout.rows.begin(), layout.rows.end(),
                                                  [&] (const auto& p) { return row.parameterId == p.parameterId; });
                // A row is visible exactly when the current section places it, so rows of other
                // sections must be hidden.
                EXPECT_EQ (row.component->isVisible(), placed != layout.rows.end()) << row.parameterId;

                if (placed != layout.rows.end())
                {
                    ++shown;
                    // The page is 1000 wide here, and the expected bounds use a scale of 1.
                    EXPECT_EQ (row.component->getBounds(), expectedBounds (row, placed->bounds, 1.0f)) << row.parameterId;
                }
            }

            // Equal counts mean the section places no id that lacks a row on the page.
            EXPECT_EQ (shown, (int) layout.rows.size());
            EXPECT_EQ (page->getCurveDisplay().isVisible(), ! layout.curves.empty());
            if (! layout.curves.empty())
            {
                // The curve takes the mode that the section's layout gives its first curve.
                EXPECT_EQ (page->getCurveDisplay().mode, layout.curves.front().mode);
            }
        }
    }
}

TEST_F (PageFixture, togglesAreTwentyUnitsWideAndLabelledChoicesLeaveALabelBand)
{
    // At width 2000 every design unit is two pixels.
    auto page = makePage (4, 2000);
    page->selectSection (2);

    // "reducerEnabled" (492, 343, 390, 30): 20 wide; "reducerMode" (502, 466, 213, 56): 20 lower and shorter.
    EXPECT_EQ (page->findRow ("reducerEnabled")->component->getBounds(), juce::Rectangle<int> (984, 126, 40, 60));
    // Traced: 466 + 20 = 486 and 56 - 20 = 36, so y = (486 - 280) * 2 = 412 and the height is 72.
    EXPECT_EQ (page->findRow ("reducerMode")->component->getBounds(), juce::Rectangle<int> (1004, 412, 426, 72));

    auto amp = makePage (1, 2000);
    // "envelopeCurve" has no label: it keeps its full height.
    EXPECT_EQ (amp->findRow ("envelopeCurve")->component->getBounds(), juce::Rectangle<int> (72, 542, 253, 56));
}

TEST_F (PageFixture, sectionTabsSpreadOverTheirBandAndTheLfoPageHasNone)
{
    struct Case
    {
        int page, tabs;
        juce::Rectangle<int> first, last;
    };

    const Case cases[] = {
        { 1, 2, { 222, 9, 205, 37 }, { 427, 9, 205, 37 } },
        { 2, 2, { 402, 9, 284, 37 }, { 686, 9, 284, 37 } }, // 283.5 rounds to 284
        { 3, 0, {}, {} },
        { 4, 4, { 30, 9, 235, 37 }, { 735, 9, 235, 37 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        auto page = makePage (c.page);
        // Page 3 has no tabs, so it skips the position and click checks.
        ASSERT_EQ (page->getNumSectionTabs(), c.tabs);
        if (c.tabs == 0)
            continue;

        EXPECT_EQ (page->getSectionTab (0).getBounds(), c.first);
        EXPECT_EQ (page->getSectionTab (c.tabs - 1).getBounds(), c.last);
        // The first tab starts out selected.
        EXPECT_TRUE (page->getSectionTab (0).getToggleState());
        EXPECT_EQ (page->getSectionTab (c.tabs - 1).getComponentID(),
                   "lyr-advanced-section-" + juce::String (c.page) + "-" + juce::String (c.tabs - 1));

        page->getSectionTab (c.tabs - 1).triggerClick();
        // triggerClick posts its click as a message, so the loop has to run before the selection
        // can be checked.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (page->getSelectedSection(), c.tabs - 1);
        EXPECT_TRUE (page->getSectionTab (c.tabs - 1).getToggleState());
        // Selecting the last tab clears the first: one tab is on at a time.
        EXPECT_FALSE (page->getSectionTab (0).getToggleState());
    }
}

TEST_F (PageFixture, theDistanceSliderShowsOnlyWithTheSpeakerSectionAndMovesTheParameter)
{
    auto page = makePage (4);
    ASSERT_NE (page->getDistanceSlider(), nullptr);
    // The slider exists on page 4 but stays hidden until section 1 is selected.
    EXPECT_FALSE (page->getDistanceSlider()->isVisible());

    page->selectSection (1);
    EXPECT_TRUE (page->getDistanceSlider()->isVisible());
    EXPECT_EQ (page->getDistanceSlider()->getBounds(), juce::Rectangle<int> (108, 211, 777, 30));

    // The synchronous notification updates the parameter before it is read back. A slider value of
    // 0.25 shows up as a raw irDistanceMix value of 0.25.
    page->getDistanceSlider()->setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (processor.getParameterTree().getRawParameterValue ("irDistanceMix")->load(), 0.25f, 1.0e-6f);
    EXPECT_EQ (makePage (1)->getDistanceSlider(), nullptr);
}

TEST_F (PageFixture, onlyRowsWhoseValueChangedAreRefreshedAndLiveCurvesAskForTraces)
{
    auto page = makePage (1);
    page->refreshFromParameters();
    // The count is cumulative, so the later checks compare against this first value.
    const int first = page->getRowRefreshCount();
    EXPECT_EQ (first, 11); // every visible row once: their last value starts unknown

    page->refreshFromParameters();
    // Nothing changed, so nothing is refreshed.
    EXPECT_EQ (page->getRowRefreshCount(), first);

    auto* attack = processor.getParameterTree().getParameter ("attackMs");
    // Jumps to a value far from the current one so that the change is certain: below 0.5 goes to
    // 0.7, otherwise to 0.2.
    attack->setValueNotifyingHost (attack->getValue() < 0.5f ? 0.7f : 0.2f);
    page->refreshFromParameters();
    EXPECT_EQ (page->getRowRefreshCount(), first + 1);

    EXPECT_TRUE (page->needsContinuousRepaint()); // amplitude envelope
    page->selectSection (1);
    EXPECT_FALSE (page->needsContinuousRepaint());         // no curve in "Voice / Trigger"
    EXPECT_TRUE (makePage (3)->needsContinuousRepaint());  // LFO
    EXPECT_FALSE (makePage (4)->needsContinuousRepaint()); // reverb illustration
}

TEST_F (PageFixture, theLiveCurveRepaintsWhileVoicesSoundOrAValueChangedAndOtherwiseRests)
{
    auto page = makePage (1);
    page->refreshFromParameters();
    // The first refresh paints the curve once.
    const int first = page->getCurveRepaintCount();
    EXPECT_EQ (first, 1);

    for (int tick = 0; tick < 5; ++tick)
        page->refreshFromParameters();
    EXPECT_EQ (page->getCurveRepaintCount(), first); // an idle page paints nothing

    frame.count = 2; // voices sound: their markers move every tick
    page->refreshFromParameters();
    page->refreshFromParameters();
    EXPECT_EQ (page->getCurveRepaintCount(), first + 2);

    frame.count = 0; // the last voice ended: one more paint clears its marker
    page->refreshFromParameters();
    page->refreshFromParameters();
    EXPECT_EQ (page->getCurveRepaintCount(), first + 3);

    auto* sustain = processor.getParameterTree().getParameter ("sustain");
    // Same choice of value as for attackMs. A changed value costs one more paint even with no
    // voice sounding.
    sustain->setValueNotifyingHost (sustain->getValue() < 0.5f ? 0.8f : 0.2f);
    page->refreshFromParameters();
    EXPECT_EQ (page->getCurveRepaintCount(), first + 4);
}
