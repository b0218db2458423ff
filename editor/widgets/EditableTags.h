#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr
{
// Names an editable control for layout tooling: its component id, and properties that
// say what kind of control it is, its caption, the parameter it drives and its nominal
// font size. Nothing in the plug-in reads them back. Message thread.
void tagEditableComponent (juce::Component& component, const juce::String& id, const juce::String& type,
                           const juce::String& name, const juce::String& parameterId, float fontSize = 0.0f);
} // namespace lyr
