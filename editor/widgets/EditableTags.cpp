/*
 * Stamps a component with its id and with named properties describing it as an editable control:
 * its type, its caption, the parameter it drives and, when given, its font size.
 */
#include "editor/widgets/EditableTags.h"

namespace lyr
{
void tagEditableComponent (juce::Component& component, const juce::String& id, const juce::String& type,
                           const juce::String& name, const juce::String& parameterId, float fontSize)
{
    component.setComponentID (id);
    auto& properties = component.getProperties();
    properties.set ("lyrEditorSelectable", true);
    properties.set ("lyrEditorType", type);
    properties.set ("lyrEditorName", name);
    properties.set ("lyrEditorText", name);
    properties.set ("lyrParameterId", parameterId);

    // Zero, the default, or any negative size leaves the font-size property unset rather than
    // storing a meaningless value.
    if (fontSize > 0.0f)
        properties.set ("lyrEditorFontSize", (double) fontSize);
}
} // namespace lyr
