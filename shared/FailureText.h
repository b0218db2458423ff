#pragma once

#include <juce_core/juce_core.h>

namespace lyr
{
// How a layer words the failures it reports: the processor's sentences, and the
// clauses the preset library and the project format put after their prefixes.
enum class FailureWording
{
    sentence,            // "Out of memory while …", "Unexpected failure while …"
    clauseWithException, // "out of memory while …", "unexpected exception while …"
    clauseWithFailure    // "out of memory while …", "unexpected failure while …"
};

// The text for the exception being handled, caught while doing `operation` (for
// example "writing WMC/EWMC"): out of memory for an allocation failure, unexpected
// for anything else, worded as asked. Only inside a catch block; allocates the text,
// so an allocation failure of its own escapes as std::bad_alloc.
juce::String describeCurrentFailure (const juce::String& operation, FailureWording wording = FailureWording::sentence);

// Whether the exception being handled is an allocation failure, for callers whose
// status (not only its text) differs between the two. Only inside a catch block.
bool currentFailureIsOutOfMemory() noexcept;
} // namespace lyr
