// The control panel: its pages and tabs, the cross-fade between BASIC and the advanced
// pages, its frames' telemetry rule and the BASIC page's cards.

#include "editor/panel/BasicPage.h"
#include "editor/panel/ParameterPage.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

using lyr::ProductControlPanel;

namespace
{
struct PanelFixture : ::testing::Test
{
    lyr::test::ScopedConfigHome home;
    VeloranOpalKeysAudioProcessor processor;
    lyr::LyrLookAndFeel lookAndFeel;
    // The panel's constructor uses `processor` and `lookAndFeel`, which are declared above it and
    // so are built before it; `home` is declared first of all, so it is in place before the
    // processor is made.
    ProductControlPanel panel { lyr::makeEditorContext (processor), lookAndFeel, { 1, 2, 3, 4 } };
    int pageChanges = 0;

    PanelFixture()
    {
        panel.setBounds (0, 0, 1000, 380);
        // `pageChanges` only ever grows, so each case below checks a running total of
        // `onPageChanged` calls, not the calls made by that one step.
        panel.onPageChanged = [this] { ++pageChanges; };
    }
};
} // namespace

TEST_F (PanelFixture, showPageClampsAndIgnoresTheVisiblePage)
{
    struct Case
    {
        int asked, shown, changes;
    };

    // Traced: 7 is clamped to 4, the last of the five pages, and counts one change. Asking for 4
    // again, while 4 is already shown, adds none. -1 is clamped to 0 and makes the count 2. 0
    // again adds none, and 2 makes it 3.
    const Case cases[] = { { 7, 4, 1 }, { 4, 4, 1 }, { -1, 0, 2 }, { 0, 0, 2 }, { 2, 2, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        panel.showPage (c.asked);
        EXPECT_EQ (panel.getCurrentPage(), c.shown);
        EXPECT_EQ (pageChanges, c.changes);

        // In every case, exactly the shown page is visible and exactly its tab is toggled on; each
        // other page and tab is off.
        for (int i = 0; i < panel.getNumPages(); ++i)
        {
            EXPECT_EQ (panel.getPage (i).isVisible(), i == c.shown);
            EXPECT_EQ (panel.getTab (i).getToggleState(), i == c.shown);
        }
    }
}

TEST_F (PanelFixture, anAdvancedPageIsBuiltWhenFirstAskedForInItsRememberedSectionAndSize)
{
    // Page 4 is not yet a child of the panel, and `restoreView` below does not build it either.
    EXPECT_EQ (panel.findChildWithID ("lyr-advanced-page-4"), nullptr);

    lyr::EditorViewMemory view;
    view.sections = { 0, 1, 1, 7, 2 }; // the LFO page has no sections: 7 is clamped to 0
    panel.restoreView (view);
    EXPECT_EQ (panel.findChildWithID ("lyr-advanced-page-4"), nullptr);
    // The view clamps the LFO page's section to 0 when it is restored, before that page exists.
    EXPECT_EQ (panel.getView().sections, (std::array<int, 5> { 0, 1, 1, 0, 2 }));

    // `getPage (4)` builds the page here. It starts in its remembered section 2, and its height is
    // the panel's 380 minus the 30-pixel tab row: round (0.03 × 1000) is 30, under the cap of 380
    // / 3.
    auto& page = dynamic_cast<ProductControlPanel::ParameterPage&> (panel.getPage (4));
    EXPECT_EQ (panel.findChildWithID ("lyr-advanced-page-4"), static_cast<juce::Component*> (&page));
    EXPECT_EQ (page.getSelectedSection(), 2);
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 1000, 350));
    // The page is built hidden, because page 0 is still the one shown.
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (panel.getView().sections, (std::array<int, 5> { 0, 1, 1, 0, 2 }));

    panel.showPage (4);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (&panel.getPage (4), &page); // built once
}

TEST_F (PanelFixture, onlyASwitchAcrossBasicMakesASnapshotAndTheNewPageTakesClicksWhenFaded)
{
    // Going from BASIC (page 0) to an advanced page crosses BASIC, so the panel takes a snapshot.
    panel.showPage (1);
    EXPECT_TRUE (panel.hasTransitionSnapshot());

    panel.setTransitionProgress (0.5f);
    EXPECT_NEAR (panel.getPage (1).getAlpha(), 0.5f, 1.0f / 255.0f); // alpha is kept in 8 bits
    bool self = true, children = true;
    // Halfway through the fade, the incoming page blocks clicks both on itself and on its
    // children.
    panel.getPage (1).getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);

    // A progress of 1 ends the fade: the snapshot is dropped and the page takes clicks again.
    panel.setTransitionProgress (1.0f);
    EXPECT_FALSE (panel.hasTransitionSnapshot());
    panel.getPage (1).getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self && children);

    panel.showPage (3); // advanced to advanced: no snapshot
    EXPECT_FALSE (panel.hasTransitionSnapshot());

    panel.showPage (0);
    EXPECT_TRUE (panel.hasTransitionSnapshot());
    // Dropping the snapshot by hand also sets the progress to 1, as the check below shows.
    panel.dropTransitionSnapshot();
    EXPECT_FALSE (panel.hasTransitionSnapshot());
    EXPECT_FLOAT_EQ (panel.getTransitionProgress(), 1.0f);
}

TEST_F (PanelFixture, tabsFillTheBottomRowAtEveryWidth)
{
    struct Case
    {
        int width, height, tabHeight, tabWidth, lastWidth;
    };

    // Tab height: round (30 / 1000 of the width), at least 15, at most a third of the height.
    const Case cases[] = { { 1000, 380, 30, 200, 200 }, { 1503, 571, 45, 300, 303 }, { 500, 190, 15, 100, 100 }, { 1000, 60, 20, 200, 200 } };

    // Traced for 1503 × 571: round (45.09) gives a tab height of 45. Each tab is 1503 / 5 = 300
    // wide, and the last tab takes the 3 pixels left over, so it is 303 wide. For 1000 × 60 the
    // rounded 30 is capped at 60 / 3 = 20. For 500 × 190 the result is 15, the minimum.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        panel.setBounds (0, 0, c.width, c.height);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (panel.getTab (i).getBounds(), juce::Rectangle<int> (i * c.tabWidth, c.height - c.tabHeight, c.tabWidth, c.tabHeight));
        EXPECT_EQ (panel.getTab (4).getBounds(), juce::Rectangle<int> (4 * c.tabWidth, c.height - c.tabHeight, c.lastWidth, c.tabHeight));
        // Both page heights follow the width alone, not the height. At 1000 × 60, page 2 is 350
        // pixels tall.
        EXPECT_EQ (panel.getPage (0).getHeight(), (int) std::lround (c.width * 0.2));
        EXPECT_EQ (panel.getPage (2).getHeight(), (int) std::lround (c.width * 0.35));
    }

    // These are the tab's component ID and its `lyrEditorName` property, and the test looks the
    // tab up by them.
    EXPECT_EQ (panel.getTab (3).getComponentID(), "lyr-page-tab-3");
    EXPECT_EQ (panel.getTab (3).getProperties()["lyrEditorName"].toString(), "LFO");
}

TEST_F (PanelFixture, theBasicCardsHaveTheirExactRectangles)
{
    auto& basic = dynamic_cast<ProductControlPanel::BasicPage&> (panel.getPage (0));

    struct Case
    {
        int width;
        std::array<juce::Rectangle<int>, 3> cards;
    };

    // m = round (16 s), v = round (10 s), gap = round (18 s), cw = (W - 2 gap) / 3.
    const Case cases[] = {
        { 1000, { { { 16, 10, 310, 180 }, { 344, 10, 310, 180 }, { 672, 10, 312, 180 } } } },
        { 1500, { { { 24, 15, 466, 270 }, { 517, 15, 466, 270 }, { 1010, 15, 466, 270 } } } },
        { 500, { { { 8, 5, 155, 90 }, { 172, 5, 155, 90 }, { 336, 5, 156, 90 } } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // Traced at 1000: m = 16, v = 10 and gap = 18, so W = 1000 − 32 = 968 and cw = (968 − 36)
        // / 3 = 310. The last card gets the remainder, 312. The x positions are 16, then 16 + 310
        // + 18 = 344, then 672. The height is page 0's 200 minus 2v, which is 180.
        panel.setBounds (0, 0, c.width, c.width);
        EXPECT_EQ (basic.getCardBounds(), c.cards);
    }
}

TEST_F (PanelFixture, theBasicPageMadeWithTheCurrentValuesHasNothingToRefreshAtItsFirstFrame)
{
    auto& basic = dynamic_cast<ProductControlPanel::BasicPage&> (panel.getPage (0));
    // The page was made from the current values, so this first refresh finds no change and the
    // count stays 0.
    basic.refreshFromParameters();
    EXPECT_EQ (basic.getRefreshCount(), 0);
}

TEST_F (PanelFixture, theBasicPageRefreshesOnlyWhenOneOfItsParametersChanged)
{
    auto& basic = dynamic_cast<ProductControlPanel::BasicPage&> (panel.getPage (0));
    basic.refreshFromParameters();
    const int first = basic.getRefreshCount();

    basic.refreshFromParameters();
    EXPECT_EQ (basic.getRefreshCount(), first);

    auto* unwatched = processor.getParameterTree().getParameter ("reverbDryWet");
    // Setting 0.9 or 0.1, whichever is on the other side of 0.5, makes sure the value really
    // changes. `reverbDryWet` is not watched by BASIC, but `irWet` below is.
    unwatched->setValueNotifyingHost (unwatched->getValue() < 0.5f ? 0.9f : 0.1f);
    basic.refreshFromParameters();
    EXPECT_EQ (basic.getRefreshCount(), first);

    auto* wet = processor.getParameterTree().getParameter ("irWet");
    wet->setValueNotifyingHost (wet->getValue() < 0.5f ? 0.9f : 0.1f);
    basic.refreshFromParameters();
    EXPECT_EQ (basic.getRefreshCount(), first + 1);
}

TEST_F (PanelFixture, aHiddenPanelAsksForNoTracesAndAStaleFrameShowsNoVoices)
{
    auto& telemetry = processor.getVoiceTelemetry();
    // The flag is switched on first, so the check shows that `frameTick` switches it off while the
    // panel is not on screen.
    telemetry.setEnabled (true);

    panel.frameTick(); // not on screen: nothing wanted
    EXPECT_FALSE (telemetry.isEnabled());

    // A frame stamped 400 ms in the past is treated as stale and shows no voices. The fresh frame
    // published below passes its count through.
    telemetry.publishFrame (juce::Time::getMillisecondCounterHiRes() - 400.0, [] (lyr::VoiceTraceFrame& frame) { frame.count = 3; });
    panel.frameTick();
    EXPECT_EQ (panel.getTraceFrame().count, 0);

    telemetry.publishFrame (juce::Time::getMillisecondCounterHiRes(), [] (lyr::VoiceTraceFrame& frame) { frame.count = 2; });
    panel.frameTick();
    EXPECT_EQ (panel.getTraceFrame().count, 2);
}

TEST_F (PanelFixture, onScreenTheTelemetryFlagFollowsThePagesLiveCurve)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display: run under Xvfb, as the project's test script does";

    juce::Component window;
    window.setBounds (0, 0, 1000, 380);
    window.addAndMakeVisible (panel);
    // Putting the window on the desktop is what lets the panel count as on screen.
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);
    auto& telemetry = processor.getVoiceTelemetry();

    struct Case
    {
        int page, section;
        bool wanted;
    };

    // Amplitude envelope, no curve, filter envelope, LFO, reverb illustration.
    const Case cases[] = { { 1, 0, true }, { 1, 1, false }, { 2, 0, true }, { 3, 0, true }, { 4, 0, false }, { 0, 0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.page) + "/" + juce::String (c.section));
        panel.showPage (c.page);
        // The fade is forced to finish before the section is picked and the frame ticks.
        panel.setTransitionProgress (1.0f);
        // BASIC is not a `ParameterPage`, so the cast gives null and no section is selected for
        // page 0.
        if (auto* page = dynamic_cast<ProductControlPanel::ParameterPage*> (&panel.getPage (c.page)))
            page->selectSection (c.section);
        panel.frameTick();
        EXPECT_EQ (telemetry.isEnabled(), c.wanted);
    }

    panel.showPage (1);
    dynamic_cast<ProductControlPanel::ParameterPage&> (panel.getPage (1)).selectSection (0);
    panel.frameTick();
    EXPECT_TRUE (telemetry.isEnabled());
    // Hiding only the outer window is enough to turn the flag off at the next tick.
    window.setVisible (false); // hidden: nothing wanted
    panel.frameTick();
    EXPECT_FALSE (telemetry.isEnabled());

    window.removeFromDesktop();
    window.removeChildComponent (&panel);
}

//==============================================================================
TEST (PanelInTheEditor, aSecondAdvancedPageDuringTheSlideGoesOnFromTheFade)
{
    lyr::test::EditorHarness harness;
    auto& editor = harness.open();
    // With the manual clock, the test moves time forward itself. 140 ms is asserted to land
    // strictly inside the fade.
    editor.setClock (&lyr::test::ManualClock::read);
    auto& clock = lyr::test::ManualClock::time();
    auto& panel = editor.getControlPanel();

    panel.showPage (1);
    clock += 140.0;
    editor.frameTick();
    const float reached = panel.getTransitionProgress();
    ASSERT_GT (reached, 0.0f);
    ASSERT_LT (reached, 1.0f);

    // A second advanced page shown mid-slide carries on from the progress already reached, instead
    // of starting again. It takes that alpha and refuses clicks.
    panel.showPage (2);
    EXPECT_FLOAT_EQ (panel.getTransitionProgress(), reached);
    EXPECT_NEAR (panel.getPage (2).getAlpha(), reached, 1.0f / 255.0f);
    bool self = true, children = true;
    panel.getPage (2).getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);

    // Another 140 ms, 280 ms in all, brings the progress to exactly 1, and the page takes clicks
    // again.
    clock += 140.0;
    editor.frameTick();
    EXPECT_FLOAT_EQ (panel.getTransitionProgress(), 1.0f);
    panel.getPage (2).getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
}
