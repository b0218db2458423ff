#pragma once

#include "editor/EditorContext.h"
#include "editor/LyrLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace lyr
{
// The parameter pages at the bottom of the editor: page 0 is BASIC, pages 1 to 4 the
// advanced ones. It holds no controls yet; the editor sizes it, slides it and follows
// its page.
//
// Threads: message thread only.
class ProductControlPanel : public juce::Component
{
public:
    static constexpr int numPages = 5;

    ProductControlPanel (EditorContext context, LyrLookAndFeel& lookAndFeel, std::array<int, 4> speakerPairIndices);
    ~ProductControlPanel() override;

    // Called after the page changed.
    std::function<void()> onPageChanged;

    int getCurrentPage() const noexcept { return currentPage; }

    // Shows page `index`, clamped to the pages there are.
    void showPage (int index);

    // How far the editor's slide between BASIC and the advanced pages has come, 0..1.
    void setTransitionProgress (float progress);
    float getTransitionProgress() const noexcept { return transitionProgress; }

    // The language changed: every text is made again.
    void refreshTexts();

    // Where the speaker stage holds the "1", "1f", "2" and "2f" responses.
    const std::array<int, 4>& getSpeakerPairIndices() const noexcept { return speakerPairs; }

private:
    std::array<int, 4> speakerPairs;
    int currentPage = 0;
    float transitionProgress = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductControlPanel)
};
} // namespace lyr
