/*
 * Hands each wheel event to onWheel when it is set, else to TextEditor's own wheel handling.
 */
#include "editor/widgets/WheelValueEditor.h"

namespace lyr
{
WheelValueEditor::WheelValueEditor() = default;

WheelValueEditor::~WheelValueEditor() = default;

void WheelValueEditor::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (onWheel != nullptr)
        onWheel (event, wheel);
    else
        juce::TextEditor::mouseWheelMove (event, wheel);
}
} // namespace lyr
