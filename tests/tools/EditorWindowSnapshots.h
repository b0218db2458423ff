#pragma once

#include <juce_core/juce_core.h>

// Writes the PNGs of the plug-in's window into `folder`; false when one could not be written.
bool writeEditorWindowSnapshots (const juce::File& folder);
