/*
 * Every row spec yields an empty component the caller owns, and refreshing a row, whatever its
 * style, only repaints it.
 */
#include "editor/ParameterPageRows.h"

namespace lyr
{
std::unique_ptr<juce::Component> makeRowComponent (const PageRowSpec&, juce::AudioProcessorValueTreeState&,
                                                   LyrLookAndFeel&, std::array<int, 4>)
{
    return std::make_unique<juce::Component>();
}

void refreshRowComponent (juce::Component& component, RowStyle)
{
    component.repaint();
}
} // namespace lyr
