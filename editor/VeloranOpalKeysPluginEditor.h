#pragma once

#include "editor/browser/PresetAudition.h"
#include "editor/browser/PresetBrowserComponent.h"
#include "editor/browser/PresetCatalog.h"
#include "editor/panel/AboutPage.h"
#include "editor/panel/FrontPanelHitTest.h"
#include "editor/panel/PanelTween.h"
#include "editor/panel/ProductControlPanel.h"
#include "editor/text/LyrLookAndFeel.h"
#include "editor/vector/LazyVectorUiDocument.h"
#include "editor/vector/SharedVectorUiDocuments.h"
#include "editor/vector/VectorUiDocument.h"
#include "editor/vector/VectorUiPainter.h"
#include "editor/widgets/KeyboardAnimation.h"
#include "editor/widgets/LanguageSelector.h"
#include "editor/widgets/OnScreenKeyboard.h"
#include "editor/window/FramePacer.h"
#include "editor/window/ScreenPresence.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <optional>

// The plug-in's window: the vector front panel in a 1000 x 660 design space scaled to
// the window, the keyboard model with keys to play, the control panel at the bottom,
// the preset browser and the about overlay.
//
// Its frames (its own and the control panel's) run at the window's refresh, driven by
// JUCE's repaint timer instead of timers of their own, and only while the window can
// be seen (ScreenPresence): a host may keep a closed editor and only hide it. In JUCE's
// VST3 client the window's repaint timer is stopped while the host hides it, and the
// window left in the host's, which shows it again as it was. While nothing changes
// the window's timer, and with it the frames, runs slowly (FramePacer).
//
// Threads: the message thread only (the host's UI thread while the window is open):
// construction, destruction, paint, mouse and frame callbacks. It reaches the audio
// thread only through the lock-free note channels and the processor's program and
// state entry points, and never waits for it.
class VeloranOpalKeysPluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit VeloranOpalKeysPluginEditor (VeloranOpalKeysAudioProcessor& processor);
    ~VeloranOpalKeysPluginEditor() override;

    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    // An invisible slider over the front panel's distance slider: it turns mouse
    // gestures into values, and the editor draws the slider from the document.
    class DistanceSlider : public juce::Slider
    {
    public:
        DistanceSlider();
        void paint (juce::Graphics&) override {}
    };

    void setLanguage (lyr::UiLanguage language, bool save);
    void setAboutVisible (bool show);
    void updateControlVisibility();
    juce::String getAboutLinkAt (juce::Point<float> designPoint) const;
    void paintChrome (juce::Graphics& g);
    std::array<int, 4> getSpeakerPairIndices() const;

    // Keyboard models and on-screen playing.
    void syncModelFromProcessor (bool force);
    void cycleModel (int direction);
    void selectProgram (int index);
    const lyr::VectorUiDocument& getActiveSkin() const;
    juce::Rectangle<float> getKeyboardArea() const;
    bool hitTestDemoButton (juce::Point<float> designPoint) const;
    void updateHoveredKey (juce::Point<float> designPoint);
    void releaseHeldNote();
    juce::String getModelName() const;

    // Catalog and audition.
    void buildPresetCatalog();
    void openPresetBrowser();
    juce::String getCurrentPresetName() const;

    // Design space.
    juce::Rectangle<int> designToScreen (juce::Rectangle<float> design) const;
    juce::Point<float> toDesign (juce::Point<float> screen) const;
    juce::Rectangle<float> getPresetFrameBounds() const;
    // How the current preset's name fits between the frame's edge and its chevron.
    lyr::TextFit getPresetNameFit() const;
    juce::Rectangle<float> getPreviousModelBounds() const;
    juce::Rectangle<float> getNextModelBounds() const;
    juce::Rectangle<float> getLogoHitBounds() const;
    juce::Rectangle<float> getCloseBoxBounds() const;

    // What tests read and steer.
    lyr::LyrLookAndFeel& getUiLookAndFeel() noexcept { return lookAndFeel; }
    lyr::ProductControlPanel& getControlPanel() noexcept { return controlPanel; }
    DistanceSlider& getDistanceSlider() noexcept { return distanceSlider; }
    lyr::PresetBrowserComponent& getPresetBrowser() noexcept { return presetBrowser; }
    lyr::LanguageSelector& getLanguageSelector() noexcept { return languageSelector; }
    const lyr::PresetCatalog& getCatalog() const noexcept { return catalog; }
    const lyr::AboutPage& getAboutPage() const { return aboutPage(); }
    const lyr::PanelTween& getPanelTween() const noexcept { return panelTween; }
    const lyr::KeyboardAnimationState& getKeyboardState() const noexcept { return keyboardState; }
    const lyr::OnScreenKeyboard& getOnScreenKeyboard() const noexcept { return onScreenKeyboard; }
    int getCurrentCategory() const noexcept { return currentCategory; }
    int getLastSyncedProgram() const noexcept { return lastSyncedProgram; }
    int getHoverTarget() const noexcept { return (int) hoverTarget; }
    bool isAboutVisible() const noexcept { return aboutVisible; }
    bool isAuditionActive() const noexcept { return audition.isActive(); }
    int getAuditionedProgram() const noexcept { return audition.getProgram(); }
    const juce::MemoryBlock& getStateSnapshot() const noexcept { return audition.getStateSnapshot(); }
    lyr::ScreenPresence& getScreenPresence() noexcept { return screenPresence; }
    bool isRunningFrames() const noexcept { return frames.has_value(); }
    const lyr::FramePacer& getFramePacer() const noexcept { return framePacer; }

    // One frame: what the audio thread and the parameters changed, and the animations.
    void frameTick();

    // The clock of the tween and the key animations, in milliseconds.
    using Clock = double (*)();
    void setClock (Clock clockToUse) noexcept { clock = clockToUse; }

    void onPanelPageChanged();

private:
    void restoreView (const lyr::EditorViewMemory& view);
    void handlePress (juce::Point<float> p);
    void paintActiveSkin (juce::Graphics& g);
    void paintFrontPanelControls (juce::Graphics& g);
    void repaintKeyboardArea (float grow);
    bool frontPanelAtRest() const;
    lyr::FrontPanelScene getFrontPanelScene() const;
    const lyr::LazyVectorUiDocument& getActiveSkinSource() const;
    void onConfirm (int program);
    void onCancel();

    // Who ends a visit to the browser decides whether the host hears of the sound coming
    // back: a host that is closing the window is inside its own call and is told nothing.
    enum class AuditionEnd
    {
        byPlayer,
        byHostClosingWindow
    };

    // Ends a visit to the browser; one that auditioned presets ends with the sound it
    // began with.
    void cancelAudition (AuditionEnd end = AuditionEnd::byPlayer);
    void openAboutLink (const juce::String& url);
    void onScreenChanged (bool onScreen);
    // The about overlay and its logos are read the first time they are needed: most
    // windows never show them.
    lyr::AboutPage& aboutPage() const;
    double now() const { return clock(); }

    VeloranOpalKeysAudioProcessor& processor;
    lyr::LyrLookAndFeel lookAndFeel;
    // JUCE makes every text editor with the text cursor and ours change it at once: the
    // cursor would go and be read again from the cursor theme for each of the control
    // panel's eighty-odd fields. Held here, they share one.
    const juce::MouseCursor textCursor { juce::MouseCursor::IBeamCursor };
    // Shared with every other editor alive in the process.
    lyr::SharedVectorUiDocument sharedMainDocument;
    const lyr::VectorUiDocument& mainDocument;
    lyr::FrontPanelHitTest frontPanel { mainDocument };
    const lyr::VectorUiPainter mainArt { mainDocument, lookAndFeel };
    lyr::ProductControlPanel controlPanel;
    DistanceSlider distanceSlider;
    lyr::PresetBrowserComponent presetBrowser;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> distanceAttachment;
    lyr::LazyVectorUiDocument duridU1Skin;
    lyr::LazyVectorUiDocument duridU2Skin;
    lyr::LazyVectorUiDocument rarodISkin;
    lyr::LazyVectorUiDocument dizazirOrazIdadaSkin;
    lyr::LazyVectorUiDocument makerLogo;
    lyr::LazyVectorUiDocument studioLogo;
    mutable std::optional<lyr::AboutPage> aboutPageStore;
    juce::Point<float> pressPoint;
    lyr::LanguageSelector languageSelector;
    lyr::KeyboardAnimationState keyboardState;
    lyr::PresetCatalog catalog;
    int currentCategory = 0;
    int lastSyncedProgram = -1;
    lyr::PresetAudition audition { processor, [this] (int program) { selectProgram (program); } };
    bool aboutVisible = false;
    bool fallbackSelectionDone = false;
    lyr::FrontPanelHover hoverTarget = lyr::FrontPanelHover::none;
    lyr::OnScreenKeyboard onScreenKeyboard;
    lyr::PanelTween panelTween;
    bool everOnScreen = false;
    Clock clock = &juce::Time::getMillisecondCounterHiRes;
    // Before the frames: it is told of each, and of every repaint while they run.
    lyr::FramePacer framePacer { *this };
    std::optional<juce::VBlankAttachment> frames;
    // Last: it starts and stops the frames.
    lyr::ScreenPresence screenPresence;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeloranOpalKeysPluginEditor)
};
