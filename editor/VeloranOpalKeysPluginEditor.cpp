/*
 * Builds and runs the plug-in window, drawing a vector front panel in a fixed 1000 x 660 design
 * space scaled to the window. The keyboard skin is chosen by the current preset category, a
 * control panel slides up over the front panel, and a preset browser and an about overlay sit on
 * top. Mouse positions are mapped into design space and handed to the front panel's hit test,
 * which settles hover, key presses and clicks. A frame tick runs only while ScreenPresence reports
 * the window on screen; it pulls program changes from the processor, advances the panel tween and
 * key animations, and repaints.
 */
#include "editor/VeloranOpalKeysPluginEditor.h"

#include "editor/text/UiSettings.h"
#include "editor/text/UiTranslations.h"
#include "editor/widgets/DesktopMousePolling.h"
#include "editor/widgets/KeyboardModels.h"
#include "editor/widgets/LinkLauncher.h"
#include "editor/widgets/StandardCursors.h"

#include <cmath>

namespace
{
using lyr::UiLanguage;

// A juce::String made straight from a char pointer is read as ASCII, so element names with other
// characters are converted from UTF-8 here.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

constexpr int designWidth = 1000;
constexpr int designHeight = 660;

// Under the default rounding mode, nearbyint rounds ties to even: 2.5 gives 2 and 3.5 gives 4,
// where std::round would give 3 and 4.
int roundHalfToEven (float v)
{
    return (int) std::nearbyint (v);
}

std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>
    createDistanceAttachment (juce::AudioProcessorValueTreeState& tree, juce::Slider& slider)
{
    // Without an "irDistanceMix" parameter no attachment is made; the slider then moves over its
    // own range with no parameter behind it.
    if (tree.getParameter ("irDistanceMix") == nullptr)
        return nullptr;

    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, "irDistanceMix", slider);
}

lyr::EditorContext contextOf (VeloranOpalKeysAudioProcessor& processor)
{
    return lyr::makeEditorContext (processor);
}
} // namespace

//==============================================================================
VeloranOpalKeysPluginEditor::DistanceSlider::DistanceSlider()
{
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The editor reads this value to draw the document's slider and to print it with two decimals.
    setRange (0.0, 1.0, 0.001);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

//==============================================================================
VeloranOpalKeysPluginEditor::VeloranOpalKeysPluginEditor (VeloranOpalKeysAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      sharedMainDocument (lyr::sharedVectorUiDocument ("VeloranOpalKeysUI.lyrui", 0)),
      mainDocument (*sharedMainDocument),
      controlPanel (contextOf (p), lookAndFeel, getSpeakerPairIndices()),
      presetBrowser (lookAndFeel),
      duridU1Skin ("DuridU1.lyrui", -12),
      duridU2Skin ("DuridU2.lyrui", -12),
      rarodISkin ("RarodI.lyrui", 0),
      dizazirOrazIdadaSkin ("DizazirOrazIdada.lyrui", 0),
      makerLogo ("ZephraLogo.lyrui", 0),
      studioLogo ("VeloranLabsLogo.lyrui", 0),
      languageSelector (lookAndFeel),
      onScreenKeyboard (p.getKeyboardFifo()),
      screenPresence (*this, [this] (bool onScreen) { onScreenChanged (onScreen); })
{
    lyr::keepStandardCursors();
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);
    setWantsKeyboardFocus (false);

    addAndMakeVisible (distanceSlider);
    distanceAttachment = createDistanceAttachment (processor.getParameterTree(), distanceSlider);
    // The slider paints nothing itself, so every value change must repaint the editor, which draws
    // the slider art and its value text.
    distanceSlider.onValueChange = [this] { repaint(); };

    addAndMakeVisible (controlPanel);
    controlPanel.onPageChanged = [this] { onPanelPageChanged(); };

    addAndMakeVisible (presetBrowser);
    // Added hidden: updateControlVisibility shows it only while the about page is up.
    addChildComponent (languageSelector);
    languageSelector.onLanguageChanged = [this] (UiLanguage language) { setLanguage (language, true); };
    presetBrowser.setVisible (false);
    presetBrowser.onAudition = [this] (int program) { audition.audition (program); };
    presetBrowser.onConfirm = [this] (int program) { onConfirm (program); };
    presetBrowser.onCancel = [this] { onCancel(); };

    // The catalog must exist before the browser gets it and before the sync, which searches it to
    // choose currentCategory for the current program.
    buildPresetCatalog();
    presetBrowser.setCatalog (catalog);
    syncModelFromProcessor (true);

    // A new window of this instance opens where the last one was left.
    restoreView (processor.getEditorViewMemory());

    setResizable (true, true);
    // Limits of 500 x 330 up to 2000 x 1320. The fixed aspect ratio keeps the x and y scales
    // equal, so the art is never stretched.
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio ((double) ((float) designWidth / (float) designHeight));
    setSize (designWidth, designHeight);

    // Passing false applies the stored preference without writing it back.
    setLanguage (lyr::loadUiLanguagePreference(), false);

    lyr::resetKeyAnimations (keyboardState, processor.getNoteActivity(), now());

    // In JUCE's VST3 client the window is embedded in the host's: one that is mapped
    // but not viewable is one the host hides.
    screenPresence.setPausesWindowWhileHidden (p.wrapperType == juce::AudioProcessor::wrapperType_VST3);
    // If the window is already on screen, ScreenPresence calls onScreenChanged(true), which starts
    // the frames.
    screenPresence.lookAgain();

    // The value texts just made started it.
    lyr::stopDesktopMousePolling();

    lyr::releaseHandedOnDocuments();
}

VeloranOpalKeysPluginEditor::~VeloranOpalKeysPluginEditor()
{
    // Stored on the processor, this is what the next editor's constructor passes to restoreView.
    processor.getEditorViewMemory() = controlPanel.getView();
    releaseHeldNote();
    // The frames stop before any other teardown, so frameTick cannot run on a half-destroyed
    // editor.
    frames.reset();

    // A host closing the window is inside its own call, so the audition is undone with
    // restoreOnClose instead of cancel.
    cancelAudition (AuditionEnd::byHostClosingWindow);

    // The callbacks capture this. They are cleared so that nothing the members do while being
    // destroyed calls back into the editor.
    distanceSlider.onValueChange = nullptr;
    presetBrowser.onAudition = nullptr;
    presetBrowser.onConfirm = nullptr;
    presetBrowser.onCancel = nullptr;
    controlPanel.onPageChanged = nullptr;
    distanceAttachment.reset();
    // JUCE expects a LookAndFeel to be cleared from its component before the LookAndFeel itself is
    // destroyed; lookAndFeel is a member.
    setLookAndFeel (nullptr);

    // Never shown: made only to see that there is an editor (JUCE's VST3 host does), and
    // the one to show comes next.
    if (! everOnScreen)
        lyr::handOnToNextEditor ({ sharedMainDocument });
}

//==============================================================================
juce::Rectangle<int> VeloranOpalKeysPluginEditor::designToScreen (juce::Rectangle<float> r) const
{
    // Worked example for a 500 x 330 window: sx = sy = 0.5, so the design box {804, 17, 116, 25}
    // becomes {402, 8, 58, 12}, because 8.5 and 12.5 round to even.
    const float sx = (float) getWidth() / (float) designWidth;
    const float sy = (float) getHeight() / (float) designHeight;
    return { roundHalfToEven (sx * r.getX()), roundHalfToEven (sy * r.getY()), roundHalfToEven (sx * r.getWidth()),
             roundHalfToEven (sy * r.getHeight()) };
}

juce::Point<float> VeloranOpalKeysPluginEditor::toDesign (juce::Point<float> screen) const
{
    const float sx = (float) getWidth() / (float) designWidth;
    const float sy = (float) getHeight() / (float) designHeight;
    // The scale is floored at 0.001 so that a zero-sized window does not divide by zero.
    return { screen.x / std::max (sx, 0.001f), screen.y / std::max (sy, 0.001f) };
}

// These getters forward to the hit test built on the main document; each result is in design
// units.
juce::Rectangle<float> VeloranOpalKeysPluginEditor::getPresetFrameBounds() const
{
    return frontPanel.getPresetFrameBounds();
}

lyr::TextFit VeloranOpalKeysPluginEditor::getPresetNameFit() const
{
    return frontPanel.getPresetNameFit();
}

juce::Rectangle<float> VeloranOpalKeysPluginEditor::getPreviousModelBounds() const
{
    return frontPanel.getPreviousModelBounds();
}

juce::Rectangle<float> VeloranOpalKeysPluginEditor::getNextModelBounds() const
{
    return frontPanel.getNextModelBounds();
}

juce::Rectangle<float> VeloranOpalKeysPluginEditor::getLogoHitBounds() const
{
    return frontPanel.getLogoHitBounds();
}

juce::Rectangle<float> VeloranOpalKeysPluginEditor::getCloseBoxBounds() const
{
    return frontPanel.getCloseBoxBounds();
}

lyr::FrontPanelScene VeloranOpalKeysPluginEditor::getFrontPanelScene() const
{
    // The scene is rebuilt on every call, so hover, presses and clicks always test against the
    // current overlay, tween and model.
    lyr::FrontPanelScene scene;
    scene.aboutVisible = aboutVisible;
    scene.browserVisible = presetBrowser.isVisible();
    scene.atRest = frontPanelAtRest();
    scene.skin = &getActiveSkinSource();
    // A null demoSkin means the current model has no demo button to hit.
    scene.demoSkin = lyr::modelHasDemoButton (getModelName()) ? &dizazirOrazIdadaSkin : nullptr;
    scene.keyboardArea = getKeyboardArea();
    return scene;
}

//==============================================================================
void VeloranOpalKeysPluginEditor::resized()
{
    languageSelector.setBounds (designToScreen ({ 804.0f, 17.0f, 116.0f, 25.0f }));
    // With the tween at 0, top is 430 and the panel is 230 high; at 1, top is 280 and the panel is
    // 380 high.
    const float top = 430.0f - 150.0f * panelTween.current;
    controlPanel.setBounds (designToScreen ({ 0.0f, top, 1000.0f, 660.0f - top }));
    distanceSlider.setBounds (designToScreen (frontPanel.getDistanceSliderBounds()));
    // The browser covers the whole window in screen pixels, not design units.
    presetBrowser.setBounds (0, 0, getWidth(), getHeight());
}

void VeloranOpalKeysPluginEditor::paint (juce::Graphics& g)
{
    // A window the host shows again is exposed and painted before the slow check
    // would notice.
    if (! screenPresence.isOnScreen())
        screenPresence.lookAgain();

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (0, 0, getWidth(), getHeight());
    // From here on, everything is drawn in design coordinates.
    g.addTransform (juce::AffineTransform::scale ((float) getWidth() / (float) designWidth,
                                                  (float) getHeight() / (float) designHeight));

    {
        // The keyboard covers much of the background: leave what it hides unfilled. (The
        // backdrop fill covers the whole clip from any transform: JUCE rounds it outwards.)
        juce::Graphics::ScopedSaveState underTheKeyboard (g);
        lyr::VectorUiPainter (getActiveSkin(), lookAndFeel).excludeOpaqueArt (g, getKeyboardArea());

        {
            // The backdrop shows only where the art leaves gaps: what the art's opaque
            // boxes cover (the stage, the panel's bar, the top bar drawn last) stays unfilled.
            juce::Graphics::ScopedSaveState underTheArt (g);
            mainArt.excludeOpaquePart (g, utf8 ("主背景"), utf8 ("背景底色"));
            mainArt.excludeOpaquePart (g, utf8 ("底部参数栏"), utf8 ("参数栏底色"));
            mainArt.excludeOpaquePart (g, utf8 ("顶栏"), utf8 ("顶栏底色"));
            g.fillAll (juce::Colour (0xff242831));
        }

        // These are still drawn inside the clip that leaves out the keyboard, which
        // paintActiveSkin fills next.
        mainArt.drawElementByName (g, utf8 ("主背景"), {});
        mainArt.drawElementByName (g, utf8 ("底部参数栏"), {});
    }

    // The order matters: skin, then front-panel controls, then the about page, with the top and
    // bottom bars drawn last over everything.
    paintActiveSkin (g);
    paintFrontPanelControls (g);

    if (aboutVisible)
        aboutPage().paint (g);

    paintChrome (g);
}

void VeloranOpalKeysPluginEditor::paintActiveSkin (juce::Graphics& g)
{
    const auto& skin = getActiveSkin();

    // An unloaded skin draws nothing in the keyboard area.
    if (! skin.isLoaded())
        return;

    // A demo press that holds a note dims the skin (-0.3) and takes precedence over hovering the
    // demo button (+0.17); otherwise the glow is 0.
    float glow = 0.0f;
    if (onScreenKeyboard.demoButtonDown && onScreenKeyboard.heldNote >= 0)
        glow = -0.3f;
    else if (hoverTarget == lyr::FrontPanelHover::demoButton)
        glow = 0.17f;

    lyr::VectorUiPainter (skin, lookAndFeel).paint (g, getKeyboardArea(), keyboardState.keyValues.data(), keyboardState.lampAmount, glow);
}

void VeloranOpalKeysPluginEditor::paintFrontPanelControls (juce::Graphics& g)
{
    // At tween 0 the opacity is 1. At 0.55 it is 1 - smootherstep(1), which is 0 for the usual
    // smootherstep, so the early return skips every control.
    const float opacity = 1.0f - lyr::smootherstep (panelTween.current / 0.55f);

    if (opacity <= 0.0f)
        return;

    // A layer at full opacity would only cost a window-sized image.
    const bool layered = opacity < 1.0f;
    if (layered)
        g.beginTransparencyLayer (opacity);

    mainArt.drawElementByName (g, utf8 ("矩形"), {});

    lyr::VectorRenderOptions name;
    name.textOverride = lyr::translateUiText (getModelName(), lookAndFeel.currentLanguage);
    mainArt.drawElementByName (g, utf8 ("文字"), name);

    const auto arrow = utf8 ("琴型切换按钮（右）");
    mainArt.drawElementByName (g, arrow, {});
    {
        juce::Graphics::ScopedSaveState mirrored (g);
        // This maps x to 1000 - x, mirroring across the design's centre line: x = 900 lands at
        // 100. The right arrow is drawn again as the left one.
        g.addTransform (juce::AffineTransform (-1.0f, 0.0f, 1000.0f, 0.0f, 1.0f, 0.0f));
        mainArt.drawElementByName (g, arrow, {});
    }

    const auto distance = (float) distanceSlider.getValue();
    lyr::VectorRenderOptions slider;
    slider.controlValue = distance;
    mainArt.drawElementByName (g, utf8 ("滑杆"), slider);

    // The last text prints the slider value to two decimals: 0.437 shows as "0.44".
    const std::pair<const char*, juce::String> texts[] = {
        { "距离文字", lyr::translateUiText ("Distance", lookAndFeel.currentLanguage) },
        { "近文字", lyr::translateUiText ("Close", lookAndFeel.currentLanguage) },
        { "远文字", lyr::translateUiText ("Far", lookAndFeel.currentLanguage) },
        { "距离文字 副本", juce::String (distance, 2) },
    };

    for (const auto& [element, text] : texts)
    {
        lyr::VectorRenderOptions options;
        options.textOverride = text;
        mainArt.drawElementByName (g, utf8 (element), options);
    }

    if (layered)
        g.endTransparencyLayer();
}

void VeloranOpalKeysPluginEditor::paintChrome (juce::Graphics& g)
{
    mainArt.drawElementByName (g, utf8 ("顶栏"), {});
    mainArt.drawElementByName (g, utf8 ("底栏"), {});

    // The logo's hit box is shown as a highlight only on hover, and never while the about page is
    // up.
    if (! aboutVisible && hoverTarget == lyr::FrontPanelHover::logo)
    {
        lyr::VectorRenderOptions lit;
        lit.forceVisible = true;
        mainArt.drawElementByName (g, utf8 ("logo点击判定框"), lit);
    }

    mainArt.drawElementByName (g, utf8 ("logo"), {});
    mainArt.drawElementByName (g, utf8 ("预设边框"), {});

    lyr::VectorRenderOptions presetName;
    presetName.textOverride = getCurrentPresetName();
    presetName.textFit = getPresetNameFit();
    mainArt.drawElementByName (g, utf8 ("预设名称文字"), presetName);

    lyr::VectorRenderOptions presets;
    presets.textOverride = lyr::translateUiText ("Presets", lookAndFeel.currentLanguage);
    mainArt.drawElementByName (g, utf8 ("预设文字"), presets);

    if (aboutVisible)
    {
        lyr::VectorRenderOptions closeBox;
        // The close box highlights only on hover, while the cross is drawn for as long as the page
        // is shown.
        closeBox.forceVisible = hoverTarget == lyr::FrontPanelHover::closeBox;
        mainArt.drawElementByName (g, utf8 ("叉号点击判定框"), closeBox);

        lyr::VectorRenderOptions cross;
        cross.forceVisible = true;
        mainArt.drawElementByName (g, utf8 ("返回叉号"), cross);
    }
}

juce::String VeloranOpalKeysPluginEditor::getCurrentPresetName() const
{
    // The name is looked up by the program last synced from the processor, not by the browser's
    // selection.
    for (const auto& category : catalog)
        for (const auto& entry : category.entries)
            if (entry.program == lastSyncedProgram)
                return lyr::localisedName (entry, lookAndFeel.currentLanguage);

    // With no entries the fixed text "Unavailable" is shown. A program found in no category shows
    // the first entry's English name.
    if (catalog.empty() || catalog.front().entries.empty())
        return "Unavailable";

    return catalog.front().entries.front().nameEn;
}

//==============================================================================
void VeloranOpalKeysPluginEditor::updateControlVisibility()
{
    languageSelector.setVisible (aboutVisible);
    // The slider takes mouse input only on the front page at rest, with no overlay above it.
    distanceSlider.setVisible (frontPanelAtRest() && ! aboutVisible && ! presetBrowser.isVisible());
}

bool VeloranOpalKeysPluginEditor::frontPanelAtRest() const
{
    // All three conditions are needed: page 0 alone would still be true while the panel slides
    // back down.
    return controlPanel.getCurrentPage() == 0 && ! panelTween.running && panelTween.current == 0.0f;
}

void VeloranOpalKeysPluginEditor::frameTick()
{
    // While the window is open this thread is the host's UI thread and no host call is
    // running: what the audio thread left for it (the followers of a standard-pitch input
    // the host automated) is carried out here and passed on to the host.
    if (processor.hasPendingWork())
        processor.servePendingWork();

    // Passing false makes the sync do nothing unless the processor's program changed since the
    // last sync.
    syncModelFromProcessor (false);

    const double time = now();

    if (panelTween.update (time))
    {
        // The control panel's top and the keyboard area both follow panelTween.current, so every
        // tween step lays them out again.
        resized();
        controlPanel.setTransitionProgress (panelTween.eased);
        updateControlVisibility();
        repaint();
    }

    // Only the keyboard rectangle, grown by 3 design units, is repainted for key animations. It is
    // not repainted at all under the about page.
    if (lyr::stepKeyAnimations (keyboardState, processor.getNoteActivity(), time) && ! aboutVisible)
        repaintKeyboardArea (3.0f);

    controlPanel.frameTick();

    // Started again by every mouse event; nothing here needs it.
    lyr::stopDesktopMousePolling();

    framePacer.frameDone();
}

void VeloranOpalKeysPluginEditor::repaintKeyboardArea (float grow)
{
    const auto area = getKeyboardArea();
    // Example: the area {100, 200, 800, 150} grown by 3 becomes {97, 197, 806, 156}. A negative
    // grow can at most shrink it to zero size.
    repaint (designToScreen ({ area.getX() - grow, area.getY() - grow, std::max (area.getWidth() + 2.0f * grow, 0.0f),
                               std::max (area.getHeight() + 2.0f * grow, 0.0f) }));
}

void VeloranOpalKeysPluginEditor::onPanelPageChanged()
{
    // The keyboard moves as the panel slides, so a note held under the mouse is ended.
    releaseHeldNote();
    hoverTarget = lyr::FrontPanelHover::none;

    const double time = now();
    // The tween is brought to the present first, so running, to and eased describe this moment
    // before any retarget.
    panelTween.update (time);

    const float target = controlPanel.getCurrentPage() != 0 ? 1.0f : 0.0f;
    bool started = false;

    // No retarget happens when the tween is already running toward the target. Going from page 1
    // to page 2 mid-slide therefore keeps the fade where it is. Going from page 0 to page 1 at
    // rest retargets and restarts it from 0. When retarget starts nothing and the tween has
    // stopped, the page is shown at 1.
    if (! (panelTween.running && panelTween.to == target))
        started = panelTween.retarget (target, time);

    // A switch among advanced pages while the panel still slides in keeps the fade
    // where it stands; anything else starts from nothing or shows the page at once.
    controlPanel.setTransitionProgress (started ? 0.0f : panelTween.running ? panelTween.eased
                                                                            : 1.0f);
    updateControlVisibility();
    resized();
    repaint();
}

void VeloranOpalKeysPluginEditor::restoreView (const lyr::EditorViewMemory& view)
{
    controlPanel.restoreView (view);
    // settle puts the tween at its end without animating, so a reopened window shows the panel
    // where it was left.
    panelTween.settle (controlPanel.getCurrentPage() != 0 ? 1.0f : 0.0f);
    updateControlVisibility();
}

//==============================================================================
void VeloranOpalKeysPluginEditor::setLanguage (UiLanguage language, bool save)
{
    lookAndFeel.currentLanguage = language;

    // Laid out when first shown otherwise: most windows never show it.
    if (aboutVisible)
        aboutPage().layout();

    // The snapshot still shows the old language's text, so it is dropped before the panel is
    // rebuilt.
    controlPanel.dropTransitionSnapshot();
    lyr::ProductControlPanel::refreshControlTree (controlPanel); // lays the panel out first
    languageSelector.setLanguage();
    presetBrowser.repaint();
    repaint();

    // Only a choice made in the selector is saved; the constructor's call passes false.
    if (save)
        lyr::saveUiLanguagePreferenceOrLog (language);
}

void VeloranOpalKeysPluginEditor::setAboutVisible (bool show)
{
    // This runs before the early return, so even a call that changes nothing ends a held note.
    releaseHeldNote();

    if (show == aboutVisible)
        return;

    aboutVisible = show;

    // Link hover and press are cleared so that neither survives to the next time the page is
    // shown.
    if (aboutPageStore.has_value())
    {
        aboutPageStore->hoveredLink = {};
        aboutPageStore->pressedLink = {};
    }

    if (show)
        aboutPage().layout();

    // Showing or hiding the page ends any audition and closes the browser, restoring the sound the
    // browser began with.
    cancelAudition();
    presetBrowser.clearHover();
    presetBrowser.setVisible (false);

    hoverTarget = lyr::FrontPanelHover::none;
    updateControlVisibility();
    controlPanel.setVisible (! aboutVisible);
    repaint();
}

juce::String VeloranOpalKeysPluginEditor::getAboutLinkAt (juce::Point<float> designPoint) const
{
    if (! aboutVisible)
        return {};

    return aboutPage().getLinkAt (designPoint);
}

void VeloranOpalKeysPluginEditor::openAboutLink (const juce::String& url)
{
    // Our own launcher: no shell between the link and the browser, and only the
    // layout's own addresses are ever opened.
    lyr::openAboutLinkIfAllowed (url, lyr::getLinkLauncher());
}

lyr::AboutPage& VeloranOpalKeysPluginEditor::aboutPage() const
{
    // Built on first use; the optional is mutable so const getters can create it.
    if (! aboutPageStore.has_value())
        aboutPageStore.emplace (lookAndFeel, mainDocument, makerLogo.get(), studioLogo.get());

    return *aboutPageStore;
}

std::array<int, 4> VeloranOpalKeysPluginEditor::getSpeakerPairIndices() const
{
    return processor.getSpeakerPairIndices();
}

//==============================================================================
void VeloranOpalKeysPluginEditor::mouseMove (const juce::MouseEvent& event)
{
    const auto p = toDesign (event.position);

    // Off the about page no link is found, and none was hovered.
    if (const auto link = getAboutLinkAt (p); aboutPageStore.has_value() && link != aboutPage().hoveredLink)
    {
        aboutPage().hoveredLink = link;
        repaint();
    }

    const auto scene = getFrontPanelScene();

    // Repaints happen only when the hover target actually changes, not on every move.
    if (const auto target = frontPanel.hoverAt (scene, p); target != hoverTarget)
    {
        hoverTarget = target;
        repaint();
    }

    const bool pointing = frontPanel.pointsAt (scene, p, aboutPageStore.has_value() && aboutPageStore->hoveredLink.isNotEmpty());
    setMouseCursor (pointing ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void VeloranOpalKeysPluginEditor::mouseExit (const juce::MouseEvent&)
{
    if (aboutPageStore.has_value() && aboutPage().hoveredLink.isNotEmpty())
    {
        aboutPage().hoveredLink = {};
        repaint();
    }

    if (hoverTarget != lyr::FrontPanelHover::none)
    {
        hoverTarget = lyr::FrontPanelHover::none;
        repaint();
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void VeloranOpalKeysPluginEditor::mouseDown (const juce::MouseEvent& event)
{
    const auto p = toDesign (event.position);

    if (aboutVisible)
    {
        // The page is laid out again so that its link boxes match the current language and layout
        // before the hit test.
        aboutPage().layout();
        pressPoint = p;
        // Only a left press arms a link; a link opens on release only if it is still the armed
        // one.
        aboutPage().pressedLink = event.mods.isLeftButtonDown() ? getAboutLinkAt (p) : juce::String();
        return;
    }

    // Only left presses reach the keyboard and the demo button, and none do while the browser is
    // open.
    if (event.mods.isLeftButtonDown() && ! presetBrowser.isVisible())
        handlePress (p);
}

void VeloranOpalKeysPluginEditor::handlePress (juce::Point<float> p)
{
    const auto scene = getFrontPanelScene();

    // The demo button is tested before the keys, so it wins wherever the two overlap.
    if (frontPanel.isOnDemoButton (scene, p))
    {
        onScreenKeyboard.pressDemoButton();
        repaint (designToScreen (getKeyboardArea()));
        return;
    }

    // A note below zero means no key lies under the point.
    if (const auto hit = frontPanel.keyAt (scene, p); hit.note >= 0)
        onScreenKeyboard.pressKey (hit);
}

void VeloranOpalKeysPluginEditor::mouseDrag (const juce::MouseEvent& event)
{
    // Dragging moves a held key press from key to key; a demo press is not moved.
    if (onScreenKeyboard.keyPressActive && ! onScreenKeyboard.demoButtonDown)
        updateHoveredKey (toDesign (event.position));
}

void VeloranOpalKeysPluginEditor::mouseUp (const juce::MouseEvent& event)
{
    const auto p = toDesign (event.position);

    // Ending a key press consumes the release, so letting go over the logo or an arrow clicks
    // nothing. mouseMove then refreshes hover and the cursor.
    if (onScreenKeyboard.keyPressActive)
    {
        releaseHeldNote();
        mouseMove (event);
        repaint (designToScreen (getKeyboardArea()));
        return;
    }

    if (aboutVisible)
    {
        const auto link = getAboutLinkAt (p);
        // The link must be the same on press and release, with the release under 6 design units
        // from the press: (100, 100) to (104, 103) is 5 away and counts.
        const bool click = aboutPage().pressedLink.isNotEmpty() && link == aboutPage().pressedLink
            && pressPoint.getDistanceFrom (p) < 6.0f;
        aboutPage().pressedLink = {};

        if (click)
            openAboutLink (link);

        // The close box is tested even after a link has opened.
        if (frontPanel.clickAt (getFrontPanelScene(), p) == lyr::FrontPanelClick::closeBox)
        {
            hoverTarget = lyr::FrontPanelHover::none;
            setAboutVisible (false);
        }

        return;
    }

    switch (frontPanel.clickAt (getFrontPanelScene(), p))
    {
        case lyr::FrontPanelClick::logo:
            hoverTarget = lyr::FrontPanelHover::none;
            setAboutVisible (true);
            break;
        case lyr::FrontPanelClick::presetFrame:
            openPresetBrowser();
            break;
        case lyr::FrontPanelClick::previousModel:
            cycleModel (-1);
            break;
        case lyr::FrontPanelClick::nextModel:
            cycleModel (1);
            break;
        case lyr::FrontPanelClick::closeBox:
        case lyr::FrontPanelClick::none:
            break;
    }
}

void VeloranOpalKeysPluginEditor::focusLost (FocusChangeType)
{
    // Losing focus disarms any pressed link and ends a held note, since the release may never
    // arrive.
    if (aboutPageStore.has_value())
        aboutPageStore->pressedLink = {};

    releaseHeldNote();
    repaint (designToScreen (getKeyboardArea()));
}

void VeloranOpalKeysPluginEditor::visibilityChanged()
{
    // A hidden window would never receive the release for a held note.
    if (! isShowing())
        releaseHeldNote();

    screenPresence.lookAgain();
}

void VeloranOpalKeysPluginEditor::parentHierarchyChanged()
{
    screenPresence.lookAgain();
}

void VeloranOpalKeysPluginEditor::onScreenChanged (bool onScreen)
{
    if (onScreen)
    {
        // everOnScreen decides in the destructor whether the shared document is handed on.
        everOnScreen = true;
        // From here on, frameTick runs on the window's vertical blank until frames is reset.
        frames.emplace (this, [this] { frameTick(); });
        return;
    }

    // Out of sight nothing is animated or brought in step with the parameters, and
    // what the audio thread leaves for the host's UI thread waits for the host's next
    // call, as it does with no editor at all.
    frames.reset();
    controlPanel.framesStopped();
    lyr::stopDesktopMousePolling();
    releaseHeldNote();
}

//==============================================================================
juce::String VeloranOpalKeysPluginEditor::getModelName() const
{
    if (catalog.empty())
        return lyr::defaultModelName();

    // currentCategory is clamped: with 3 categories a value of 5 reads category 2. The artwork
    // name is used first, then the English name.
    const auto& category = catalog[(size_t) juce::jlimit (0, (int) catalog.size() - 1, currentCategory)];
    return category.artwork.isNotEmpty() ? category.artwork : category.nameEn;
}

const lyr::LazyVectorUiDocument& VeloranOpalKeysPluginEditor::getActiveSkinSource() const
{
    switch (lyr::skinForModel (getModelName()))
    {
        case lyr::KeyboardSkin::zodadU2:
            return duridU2Skin;
        case lyr::KeyboardSkin::rarodI:
            return rarodISkin;
        case lyr::KeyboardSkin::dizazirOrazIdada:
            return dizazirOrazIdadaSkin;
        case lyr::KeyboardSkin::duridU1:
            break;
    }

    // duridU1 and any value the switch does not return for both fall through to the first skin.
    return duridU1Skin;
}

const lyr::VectorUiDocument& VeloranOpalKeysPluginEditor::getActiveSkin() const
{
    return getActiveSkinSource().get();
}

juce::Rectangle<float> VeloranOpalKeysPluginEditor::getKeyboardArea() const
{
    // The area depends on the tween, so the keyboard moves with the control panel.
    return lyr::keyboardAreaFor (getModelName(), panelTween.current);
}

bool VeloranOpalKeysPluginEditor::hitTestDemoButton (juce::Point<float> p) const
{
    return frontPanel.isOnDemoButton (getFrontPanelScene(), p);
}

void VeloranOpalKeysPluginEditor::updateHoveredKey (juce::Point<float> p)
{
    onScreenKeyboard.moveTo (frontPanel.keyAt (getFrontPanelScene(), p));
}

void VeloranOpalKeysPluginEditor::releaseHeldNote()
{
    onScreenKeyboard.releaseHeldNote();
}

void VeloranOpalKeysPluginEditor::syncModelFromProcessor (bool force)
{
    const int count = processor.getNumPrograms();
    // The processor's program is clamped into range; with no programs the current program is 0.
    const int current = count > 0 ? juce::jlimit (0, count - 1, processor.getCurrentProgram()) : 0;

    if (! force && current == lastSyncedProgram)
        return;

    releaseHeldNote();
    lastSyncedProgram = current;

    if (presetBrowser.getCurrentProgram() != current)
    {
        presetBrowser.setCurrentProgram (current);
        presetBrowser.repaint();
    }

    int found = -1;
    // There is no break, so when a program appears in several categories the last one wins.
    for (size_t i = 0; i < catalog.size(); ++i)
        for (const auto& entry : catalog[i].entries)
            if (entry.program == current)
                found = (int) i;

    if (found >= 0)
    {
        currentCategory = found;
        repaint();
        return;
    }

    // A program found in no category causes the first entry's program to be selected, once per
    // editor. The processor's answer comes back through a later sync.
    if (! fallbackSelectionDone && ! catalog.empty() && ! catalog.front().entries.empty())
    {
        fallbackSelectionDone = true;
        releaseHeldNote();
        const int first = catalog.front().entries.front().program;
        if (first >= 0 && first < count)
            processor.selectProgramFromEditor (first);
    }

    repaint();
}

void VeloranOpalKeysPluginEditor::cycleModel (int direction)
{
    if (catalog.empty())
        return;

    const int count = (int) catalog.size();
    // Wraps both ways: with 4 categories, going back from 0 gives 3 and going forward from 3 gives
    // 0.
    currentCategory = direction < 0 ? (currentCategory - 1 + count) % count : (currentCategory + 1 + count) % count;

    // An empty category changes the model shown but leaves the program as it is.
    if (const auto& entries = catalog[(size_t) currentCategory].entries; ! entries.empty())
        selectProgram (entries.front().program);

    repaint();
}

void VeloranOpalKeysPluginEditor::selectProgram (int index)
{
    releaseHeldNote();

    // Out-of-range indices are ignored, so a stale catalog entry cannot select a program that does
    // not exist.
    if (index >= 0 && index < processor.getNumPrograms())
        processor.selectProgramFromEditor (index);
}

//==============================================================================
void VeloranOpalKeysPluginEditor::buildPresetCatalog()
{
    juce::StringArray names;
    // Index i of names is program i, and the catalog's entries refer to programs by that index.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        names.add (processor.getProgramName (i));

    catalog = lyr::buildPresetCatalog (names);
}

void VeloranOpalKeysPluginEditor::openPresetBrowser()
{
    releaseHeldNote();

    if (catalog.empty() || presetBrowser.isVisible())
        return;

    // If the audition cannot begin, the browser stays closed.
    if (! audition.begin())
        return;

    // The slider is hidden directly, because the browser's own open call is what makes it visible.
    distanceSlider.setVisible (false);
    presetBrowser.open (audition.getProgram(), currentCategory);
}

void VeloranOpalKeysPluginEditor::onConfirm (int program)
{
    audition.confirm (program);
    // After the browser closes, the distance slider may take input again.
    updateControlVisibility();
    repaint();
}

void VeloranOpalKeysPluginEditor::cancelAudition (AuditionEnd end)
{
    // This is the only place the two endings split; the default byPlayer ending uses cancel.
    if (end == AuditionEnd::byHostClosingWindow)
        audition.restoreOnClose();
    else
        audition.cancel();
}

void VeloranOpalKeysPluginEditor::onCancel()
{
    cancelAudition();
    updateControlVisibility();
    repaint();
}
