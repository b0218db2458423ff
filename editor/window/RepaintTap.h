#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lyr
{
// Tells its owner each time the component it is installed on, or anything inside it,
// asks to be repainted, and paints the component exactly as JUCE would without it.
//
// JUCE passes every repaint of a component's tree up through that component's cached
// image (juce::CachedComponentImage) on its way to the window; this one keeps no image.
// The editor uses it to know that a frame will be drawn, so that the window's repaint
// timer must run. When the whole component was asked to repaint, it first takes the
// window's pending exposures that this pass covers (takeExposuresCoveredBy), so a window
// that has just been mapped is not painted whole a second time.
//
// Threads: message thread only (JUCE repaints only there).
class RepaintTap final : public juce::CachedComponentImage
{
public:
    RepaintTap (juce::Component& component, std::function<void()> onRepaint);

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override {}

private:
    juce::Component& component;
    std::function<void()> onRepaint;
    bool wholeInvalidated = false;
};
} // namespace lyr
