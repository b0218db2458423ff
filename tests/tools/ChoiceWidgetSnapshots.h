#pragma once

#include <juce_core/juce_core.h>

// Writes the PNGs of the control panel's choice widgets into `folder`: the boxes and
// dot toggles closed, and option lists open and opening, in each language; false when
// one could not be written.
bool writeChoiceWidgetSnapshots (const juce::File& folder);
