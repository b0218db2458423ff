/*
 * Answers where the front panel's hot spots lie and what a pointer position over them means. Each
 * bounds getter asks the main document for a named element's rectangle and falls back to a fixed
 * design-space rectangle; hoverAt, pointsAt and clickAt then test a point against those bounds in
 * a fixed order that depends on the FrontPanelScene flags. Keys and the demo button are looked up
 * on the scene's skins, and only when the cheaper checks before them have not already decided. The
 * class keeps no copy of any bounds, so each call reads the document again.
 */
#include "editor/panel/FrontPanelHitTest.h"

namespace lyr
{
namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Where the front panel's hot spots sit when the main document does not say.
const juce::Rectangle<float> sliderFallback { 355.0f, 345.1f, 290.0f, 24.0f };
const juce::Rectangle<float> presetFrameFallback { 382.5f, 0.0f, 235.0f, 58.0f };
const juce::Rectangle<float> logoFallback { 0.0f, 0.0f, 259.0f, 58.0f };
const juce::Rectangle<float> closeBoxFallback { 934.0f, 0.0f, 66.0f, 58.0f };
const juce::Rectangle<float> modelBoxFallback { 400.0f, 87.1f, 200.0f, 45.0f };
const juce::Rectangle<float> presetNameFallback { 392.5f, 23.5f, 215.0f, 18.0f };
const juce::Rectangle<float> presetChevronFallback { 585.0f, 26.0f, 10.0f, 5.0f };

// A preset name too long for the frame is drawn down to this share of its size before
// it is cut, and keeps this much room (design units) before the frame's chevron.
constexpr float presetNameMinimumScale = 0.8f;
constexpr float presetNameChevronGap = 6.0f;

// Half-open test: a point on the left or top edge counts and one on the right or bottom edge does
// not, so two rectangles that touch never both claim a point.
bool inside (juce::Rectangle<float> r, juce::Point<float> p)
{
    return r.getX() <= p.x && p.x < r.getRight() && r.getY() <= p.y && p.y < r.getBottom();
}
} // namespace

juce::Rectangle<float> FrontPanelHitTest::getDistanceSliderBounds() const
{
    return mainDocument.getElementBoundsByName (utf8 ("滑杆"), sliderFallback);
}

juce::Rectangle<float> FrontPanelHitTest::getPresetFrameBounds() const
{
    return mainDocument.getElementBoundsByName (utf8 ("预设边框"), presetFrameFallback);
}

TextFit FrontPanelHitTest::getPresetNameFit() const
{
    // The name is centred in its box, which reaches under the chevron: it may take as
    // much room on either side of the middle as it has before the chevron.
    const auto box = mainDocument.getElementBoundsByName (utf8 ("预设名称文字"), presetNameFallback);
    const auto chevron = mainDocument.getPartBoundsByName (utf8 ("预设下拉符号"), presetChevronFallback);
    // Room from the box's centre to the gap before the chevron, doubled because the name is
    // centred. With the fallbacks: centre 392.5 + 215 / 2 = 500, chevron at 585, so halfWidth =
    // 585 - 6 - 500 = 79 and the name may take 158 units.
    const float halfWidth = chevron.getX() - presetNameChevronGap - box.getCentreX();
    // The clamp keeps the width at zero when the chevron sits left of centre plus gap, and never
    // lets it exceed the box itself.
    return { juce::jlimit (0.0f, box.getWidth(), 2.0f * halfWidth), presetNameMinimumScale };
}

juce::Rectangle<float> FrontPanelHitTest::getPreviousModelBounds() const
{
    const auto box = mainDocument.getElementBoundsByName (utf8 ("矩形"), modelBoxFallback);
    // A 40-unit strip touching the model box on its left, as tall as the box; with the fallback
    // box that is x 360 to 400.
    return { box.getX() - 40.0f, box.getY(), 40.0f, box.getHeight() };
}

juce::Rectangle<float> FrontPanelHitTest::getNextModelBounds() const
{
    const auto box = mainDocument.getElementBoundsByName (utf8 ("矩形"), modelBoxFallback);
    // The matching strip on the box's right; with the fallback box that is x 600 to 640.
    return { box.getX() + box.getWidth(), box.getY(), 40.0f, box.getHeight() };
}

juce::Rectangle<float> FrontPanelHitTest::getLogoHitBounds() const
{
    return mainDocument.getElementBoundsByName (utf8 ("logo点击判定框"), logoFallback);
}

juce::Rectangle<float> FrontPanelHitTest::getCloseBoxBounds() const
{
    return mainDocument.getElementBoundsByName (utf8 ("叉号点击判定框"), closeBoxFallback);
}

bool FrontPanelHitTest::isOnDemoButton (const FrontPanelScene& scene, juce::Point<float> p) const
{
    // A model without a demo skin answers false without reading any skin.
    if (scene.demoSkin == nullptr)
        return false;

    const auto bounds = scene.demoSkin->get().getDemoButtonBounds (scene.keyboardArea);
    // The skin may report no button at all; a found button is grown by 4 units on every side, so a
    // point up to 4 units outside it still counts.
    return bounds.has_value() && inside (bounds->expanded (4.0f), p);
}

KeyHit FrontPanelHitTest::keyAt (const FrontPanelScene& scene, juce::Point<float> p) const
{
    // Without a keyboard skin this is a default KeyHit and no skin is read.
    if (scene.skin == nullptr)
        return {};

    return scene.skin->get().hitTestKey (p, scene.keyboardArea);
}

FrontPanelHover FrontPanelHitTest::hoverAt (const FrontPanelScene& scene, juce::Point<float> p) const
{
    // The close box lights only while the about page shows; the logo and the demo button light
    // only while it does not, and the demo button also stays dark while the browser shows. Keys
    // never light a hot spot here.
    if (scene.aboutVisible && inside (getCloseBoxBounds(), p))
        return FrontPanelHover::closeBox;

    if (! scene.aboutVisible && inside (getLogoHitBounds(), p))
        return FrontPanelHover::logo;

    if (! scene.aboutVisible && ! scene.browserVisible && isOnDemoButton (scene, p))
        return FrontPanelHover::demoButton;

    return FrontPanelHover::none;
}

bool FrontPanelHitTest::pointsAt (const FrontPanelScene& scene, juce::Point<float> p, bool onLink) const
{
    // With the browser open nothing on the front panel shows a hand.
    if (scene.browserVisible)
        return false;

    // On the about page only the close box and the links the about page found take a click.
    if (scene.aboutVisible)
        return inside (getCloseBoxBounds(), p) || onLink;

    // The short-circuit order means the key hit test, which reads the skin, runs only when none of
    // the fixed rectangles matched; the model arrows count only while the panel is at rest.
    return inside (getLogoHitBounds(), p) || inside (getPresetFrameBounds(), p)
        || (scene.atRest && (inside (getPreviousModelBounds(), p) || inside (getNextModelBounds(), p)))
        || keyAt (scene, p).note >= 0;
}

FrontPanelClick FrontPanelHitTest::clickAt (const FrontPanelScene& scene, juce::Point<float> p) const
{
    // While the about page shows, every click but one on the close box is swallowed.
    if (scene.aboutVisible)
        return inside (getCloseBoxBounds(), p) ? FrontPanelClick::closeBox : FrontPanelClick::none;

    // Tested in order, so where rectangles overlap the earlier target wins the click.
    if (inside (getLogoHitBounds(), p))
        return FrontPanelClick::logo;

    if (inside (getPresetFrameBounds(), p))
        return FrontPanelClick::presetFrame;

    if (scene.atRest)
    {
        if (inside (getPreviousModelBounds(), p))
            return FrontPanelClick::previousModel;

        if (inside (getNextModelBounds(), p))
            return FrontPanelClick::nextModel;
    }

    return FrontPanelClick::none;
}
} // namespace lyr
