#pragma once

#include <juce_core/juce_core.h>

// Writes the sheets of the control panel's knobs, value readouts and distance slider,
// one per language, into `folder`; false when one could not be written.
bool writeControlWidgetSnapshots (const juce::File& folder);
