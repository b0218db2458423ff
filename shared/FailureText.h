#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// The text for the exception being handled, caught while doing `operation` (for
// example "writing WMC/EWMC"): "Out of memory while " and the operation for an
// allocation failure, "Unexpected failure while " and the operation for anything
// else. Only inside a catch block; allocates the text, so an allocation failure of
// its own escapes as std::bad_alloc.
juce::String describeCurrentFailure (const juce::String& operation);
} // namespace lyr
