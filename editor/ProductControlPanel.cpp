/*
 * Tracks the panel's page and slide progress without drawing anything; only its children take
 * clicks, and a language change lays it out again and repaints.
 */
#include "editor/ProductControlPanel.h"

#include <algorithm>

namespace lyr
{
ProductControlPanel::ProductControlPanel (EditorContext, LyrLookAndFeel&, std::array<int, 4> speakerPairIndices)
    : speakerPairs (speakerPairIndices)
{
    setOpaque (false);
    setInterceptsMouseClicks (false, true);
}

ProductControlPanel::~ProductControlPanel() = default;

void ProductControlPanel::showPage (int index)
{
    const int page = std::clamp (index, 0, numPages - 1);

    // Reselecting the shown page, or an out-of-range index clamped onto it, fires no callback.
    if (page == currentPage)
        return;

    currentPage = page;

    if (onPageChanged)
        onPageChanged();
}

void ProductControlPanel::setTransitionProgress (float progress)
{
    transitionProgress = std::clamp (progress, 0.0f, 1.0f);
}

void ProductControlPanel::refreshTexts()
{
    resized();
    repaint();
}
} // namespace lyr
