// The front panel's hot spots: which one a point means in each state of the window,
// against a main document that names none, so the layout's own places hold.

#include "editor/panel/FrontPanelHitTest.h"

#include <gtest/gtest.h>

namespace
{
using lyr::FrontPanelClick;
using lyr::FrontPanelHover;

// Points inside the layout's own boxes: the logo, the preset frame, the close box and
// the arrows either side of the model box.
const juce::Point<float> onLogo { 100.0f, 30.0f };
// All points are in design units. onNothing, at (700, 200), lies in none of the layout's hot
// spots.
const juce::Point<float> onPresetFrame { 500.0f, 30.0f };
const juce::Point<float> onCloseBox { 960.0f, 30.0f };
const juce::Point<float> onPreviousModel { 380.0f, 100.0f };
const juce::Point<float> onNextModel { 620.0f, 100.0f };
const juce::Point<float> onNothing { 700.0f, 200.0f };

// The window states the cases are run in.
enum class Shown
{
    frontPanel,
    panelOpen, // the control panel raised or moving: the model arrows take no clicks
    about,
    browser
};

// Only the front panel and the browser are at rest. panelOpen is the one state with all three
// flags false, and the about page is visible but not at rest.
lyr::FrontPanelScene sceneOf (Shown shown)
{
    lyr::FrontPanelScene scene;
    scene.aboutVisible = shown == Shown::about;
    scene.browserVisible = shown == Shown::browser;
    scene.atRest = shown == Shown::frontPanel || shown == Shown::browser;
    return scene;
}
} // namespace

// For each state and point, this checks the click, the hover and the pointing result. The preset
// frame and model arrows click without a hover. The close box answers only on the about page. In
// the browser, clicks and hovers still resolve but nothing points.
TEST (FrontPanelHitTest, eachPointMeansItsHotSpotOnlyWhereTheWindowShowsIt)
{
    // An empty JSON document names no parts, so the hit test falls back to its own layout places.
    const auto document = lyr::VectorUiDocument::fromText ("{}", 0);
    const lyr::FrontPanelHitTest hitTest (document);

    struct Case
    {
        Shown shown;
        juce::Point<float> point;
        FrontPanelClick click;
        FrontPanelHover hover;
        bool pointing;
    };

    const Case cases[] = {
        { Shown::frontPanel, onLogo, FrontPanelClick::logo, FrontPanelHover::logo, true },
        { Shown::frontPanel, onPresetFrame, FrontPanelClick::presetFrame, FrontPanelHover::none, true },
        { Shown::frontPanel, onPreviousModel, FrontPanelClick::previousModel, FrontPanelHover::none, true },
        { Shown::frontPanel, onNextModel, FrontPanelClick::nextModel, FrontPanelHover::none, true },
        { Shown::frontPanel, onCloseBox, FrontPanelClick::none, FrontPanelHover::none, false },
        { Shown::frontPanel, onNothing, FrontPanelClick::none, FrontPanelHover::none, false },
        { Shown::panelOpen, onPreviousModel, FrontPanelClick::none, FrontPanelHover::none, false },
        { Shown::panelOpen, onNextModel, FrontPanelClick::none, FrontPanelHover::none, false },
        { Shown::panelOpen, onLogo, FrontPanelClick::logo, FrontPanelHover::logo, true },
        { Shown::about, onCloseBox, FrontPanelClick::closeBox, FrontPanelHover::closeBox, true },
        { Shown::about, onLogo, FrontPanelClick::none, FrontPanelHover::none, false },
        { Shown::about, onPresetFrame, FrontPanelClick::none, FrontPanelHover::none, false },
        { Shown::browser, onPresetFrame, FrontPanelClick::presetFrame, FrontPanelHover::none, false },
        { Shown::browser, onLogo, FrontPanelClick::logo, FrontPanelHover::logo, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.shown) + " at " + c.point.toString());
        const auto scene = sceneOf (c.shown);
        EXPECT_EQ (hitTest.clickAt (scene, c.point), c.click);
        EXPECT_EQ (hitTest.hoverAt (scene, c.point), c.hover);
        // The last argument is false, meaning no about link lies under the point.
        EXPECT_EQ (hitTest.pointsAt (scene, c.point, false), c.pointing);
    }
}

TEST (FrontPanelHitTest, anAboutLinkPointsOnlyWhileTheAboutPageShows)
{
    const auto document = lyr::VectorUiDocument::fromText ("{}", 0);
    const lyr::FrontPanelHitTest hitTest (document);

    // With an about link under the point, pointsAt is true on the about page even at onNothing. In
    // the other states it is false, even on the close box.
    EXPECT_TRUE (hitTest.pointsAt (sceneOf (Shown::about), onNothing, true));
    EXPECT_FALSE (hitTest.pointsAt (sceneOf (Shown::frontPanel), onNothing, true));
    EXPECT_FALSE (hitTest.pointsAt (sceneOf (Shown::browser), onCloseBox, true));
}

TEST (FrontPanelHitTest, withoutSkinsNoKeyAndNoDemoButtonIsHit)
{
    const auto document = lyr::VectorUiDocument::fromText ("{}", 0);
    const lyr::FrontPanelHitTest hitTest (document);
    auto scene = sceneOf (Shown::frontPanel);
    // The keyboard area spans 150 to 400 down, so (500, 300) is inside it. Still, no key (note −1)
    // and no demo button answer, and nothing is hovered.
    scene.keyboardArea = { 0.0f, 150.0f, 1000.0f, 250.0f };

    EXPECT_EQ (hitTest.keyAt (scene, { 500.0f, 300.0f }).note, -1);
    EXPECT_FALSE (hitTest.isOnDemoButton (scene, { 500.0f, 300.0f }));
    EXPECT_EQ (hitTest.hoverAt (scene, { 500.0f, 300.0f }), FrontPanelHover::none);
}
