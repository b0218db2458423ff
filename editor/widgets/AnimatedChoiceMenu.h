#pragma once

#include "editor/text/LyrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lyr
{
// The option list of the control panel's choice boxes. It lives on the anchor's
// top-level component, grows out of the anchor (upward) in 150 ms, takes the keyboard
// focus and reports the chosen row. Closing (Escape, a pick, focus loss) shrinks it
// back, hides it and then posts onDismiss: the owner deletes the menu from there, so
// the menu never deletes itself and never outlives a callback that runs inside it.
//
// Threads: message thread only.
class AnimatedChoiceMenu : public juce::Component,
                           public juce::Timer
{
public:
    static constexpr double animationMs = 150.0;
    static constexpr float clickableProgress = 0.92f; // clicks before this are ignored

    // The time in milliseconds the animation runs on.
    using Clock = std::function<double()>;

    AnimatedChoiceMenu (const LyrLookAndFeel& lookAndFeel, juce::StringArray options, int selectedIndex,
                        std::function<void (int)> onSelect, std::function<void()> onDismiss);
    ~AnimatedChoiceMenu() override;

    // Places the menu over `anchor` on its top-level component and starts opening.
    void showAt (juce::Component& anchor);

    // Animates from wherever the menu stands towards open or (closing) closed.
    void startAnimation (bool closing);

    // The row under `y` (menu pixels), or -1.
    int getRowAt (float y) const;

    // The animation reads this instead of the high-resolution counter (tests).
    void setClock (Clock clockToUse);

    float getProgress() const noexcept { return progress; }
    bool isClosing() const noexcept { return closing; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }
    int getRowHeight() const noexcept { return rowHeight; }
    int getMenuHeight() const noexcept { return menuHeight; }
    int getMenuWidth() const noexcept { return menuWidth; }
    // Pixels per design unit where the anchor is drawn (DesignScale.h); 1 until shown.
    float getScale() const noexcept { return scale; }
    const juce::StringArray& getOptions() const noexcept { return options; }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusLost (FocusChangeType cause) override;
    void timerCallback() override;

    std::function<void (int)> onSelect;
    std::function<void()> onDismiss;

private:
    const LyrLookAndFeel& lookAndFeel;
    juce::StringArray options;
    int optionCount = 0;
    int selectedIndex = -1;
    int hoveredIndex = -1;
    int rowHeight = 29;
    int menuHeight = 0;
    int menuWidth = 118;
    float scale = 1.0f;
    float progress = 0.0f;
    float startProgress = 0.0f;
    double startTime = 0.0;
    juce::Rectangle<int> anchorArea;
    bool opensUpward = true;
    bool closing = false;
    Clock clock;

    int rowsOffset() const noexcept;
    int edgePixels() const noexcept;
    void choose (int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedChoiceMenu)
};
} // namespace lyr
