#pragma once

#include "editor/text/TextFitting.h"
#include "editor/vector/LazyVectorUiDocument.h"
#include "editor/vector/VectorUiDocument.h"

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// What the window shows at the moment, as far as the front panel's hot spots depend on
// it. The skins are read only when a point comes to them, so a skin the window does
// not show is never read for a mouse move.
struct FrontPanelScene
{
    bool aboutVisible = false;
    bool browserVisible = false;
    bool atRest = false;                            // the control panel stands closed and still
    const LazyVectorUiDocument* skin = nullptr;     // the keyboard model's skin
    const LazyVectorUiDocument* demoSkin = nullptr; // the skin with the demo button, if the model has one
    juce::Rectangle<float> keyboardArea;
};

// The hot spot the pointer lights.
enum class FrontPanelHover
{
    none = 0,
    logo = 1,
    closeBox = 2,
    demoButton = 3
};

// What a click (a press and release in place) on the front panel opens or changes.
enum class FrontPanelClick
{
    none,
    closeBox,
    logo,
    presetFrame,
    previousModel,
    nextModel
};

// The front panel's hot spots in the 1000 x 660 design space, where the main document
// puts them (else where the layout has always had them), and what a point over them
// means: the lit hot spot, the pointing hand and the click's target. Keys and the demo
// button are found on the keyboard model's own skin. Left and top edges are inside,
// right and bottom outside.
//
// Threads: message thread only (the editor's paint and mouse callbacks).
class FrontPanelHitTest
{
public:
    explicit FrontPanelHitTest (const VectorUiDocument& mainDocumentIn) : mainDocument (mainDocumentIn) {}

    juce::Rectangle<float> getDistanceSliderBounds() const;
    juce::Rectangle<float> getPresetFrameBounds() const;
    // How the current preset's name fits between the frame's edge and its chevron.
    TextFit getPresetNameFit() const;
    juce::Rectangle<float> getPreviousModelBounds() const;
    juce::Rectangle<float> getNextModelBounds() const;
    juce::Rectangle<float> getLogoHitBounds() const;
    juce::Rectangle<float> getCloseBoxBounds() const;

    // The demo button grown by 4 units; never while the model has none.
    bool isOnDemoButton (const FrontPanelScene& scene, juce::Point<float> p) const;
    KeyHit keyAt (const FrontPanelScene& scene, juce::Point<float> p) const;

    FrontPanelHover hoverAt (const FrontPanelScene& scene, juce::Point<float> p) const;

    // Whether the pointer shows a hand: over whatever takes a click, the about page's
    // links included (`onLink`: the about page found one under it).
    bool pointsAt (const FrontPanelScene& scene, juce::Point<float> p, bool onLink) const;

    FrontPanelClick clickAt (const FrontPanelScene& scene, juce::Point<float> p) const;

private:
    const VectorUiDocument& mainDocument;
};
} // namespace lyr
