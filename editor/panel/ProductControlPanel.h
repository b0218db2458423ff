#pragma once

#include "editor/panel/ControlPanelPage.h"
#include "editor/panel/EditorContext.h"
#include "editor/text/LyrLookAndFeel.h"
#include "engine/VoiceTraceFrame.h"
#include "processor/EditorViewMemory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace lyr
{
class BasicPage;
class ParameterPage;

// The strip at the bottom of the editor through which every tone parameter is edited:
// the BASIC page and four advanced pages, with a row of page tabs along its bottom
// edge. A switch between BASIC and an advanced page cross-fades from a snapshot of the
// page being left while the editor animates the panel's height.
//
// Threads: message thread only. The one thing shared with the audio thread is the
// voice-trace ring: the panel sets its enabled flag and copies frames out of it.
class ProductControlPanel : public juce::Component
{
public:
    // The pages under the names the panel's users know them by.
    using PageBase = IControlPanelPage;
    using BasicPage = lyr::BasicPage;
    using ParameterPage = lyr::ParameterPage;
    class NavigationButton;

    static constexpr int numPages = 5;

    ProductControlPanel (EditorContext context, LyrLookAndFeel& lookAndFeel, std::array<int, 4> speakerPairIndices);
    ~ProductControlPanel() override;

    // Called at the end of every page switch.
    std::function<void()> onPageChanged;

    int getCurrentPage() const noexcept { return currentPage; }
    int getNumPages() const noexcept { return numPages; }
    // An advanced page is built the first time it is asked for: a window that only ever
    // shows BASIC, or an editor a host makes only to ask whether there is one, never
    // pays for their eighty-odd controls.
    PageBase& getPage (int index);
    NavigationButton& getTab (int index) const { return *tabs[(size_t) index]; }

    // Shows page `index`, clamped to the pages there are.
    void showPage (int index);

    // The page and each advanced page's section as they stand, for the instance to keep.
    EditorViewMemory getView() const;

    // Shows a kept page and its sections at once, as a window that opens on them: no
    // cross-fade and no onPageChanged. Values out of range are clamped.
    void restoreView (const EditorViewMemory& view);

    // How far the editor's height animation has come, 0..1: the new page fades in and
    // takes clicks only once it is complete.
    void setTransitionProgress (float progress);
    float getTransitionProgress() const noexcept { return transitionProgress; }
    bool hasTransitionSnapshot() const noexcept { return transitionSnapshot.isValid(); }

    // Forgets the cross-fade (the language changed: the snapshot shows old texts).
    void dropTransitionSnapshot();

    // Where the speaker stage holds the "1", "1f", "2" and "2f" responses.
    const std::array<int, 4>& getSpeakerPairIndices() const noexcept { return speakerPairs; }

    // The newest voice-trace frame, as the live curves read it.
    const VoiceTraceFrame& getTraceFrame() const noexcept { return traceFrame; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // One frame: the editor calls it at every frame of the window while the panel can
    // be seen, and framesStopped when the frames stop, after which the audio thread
    // makes no more voice traces for it.
    void frameTick();
    void framesStopped();

    // Every component of the tree, depth first: laid out again, texts made again, repainted.
    static void refreshControlTree (juce::Component& component);

private:
    void updatePageVisibility();
    bool isPanelShowing() const;
    void setPageBounds (int index);

    juce::AudioProcessorValueTreeState& parameters;
    LyrLookAndFeel& lookAndFeel;
    VoiceTelemetry& telemetry;
    VoiceTraceFrame traceFrame;
    std::array<int, 4> speakerPairs;
    std::vector<std::unique_ptr<PageBase>> pages; // null until built
    // The section each advanced page shows, for the pages not built yet.
    std::array<int, numPages> sections {};
    std::vector<std::unique_ptr<NavigationButton>> tabs;
    int currentPage = 0;
    juce::Image transitionSnapshot;
    float transitionProgress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductControlPanel)
};

// One page tab along the panel's bottom edge.
class ProductControlPanel::NavigationButton : public juce::Button
{
public:
    NavigationButton (const juce::String& tabText, const LyrLookAndFeel& lookAndFeel);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    const LyrLookAndFeel& lookAndFeel;
};
} // namespace lyr
