#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// True only for an existing regular file. juce::File::existsAsFile is also true for
// FIFOs and devices, and opening a FIFO blocks until a writer appears, so readers of
// untrusted paths ask this first. Any thread.
bool isRegularFile (const juce::File& file);
} // namespace lyr
