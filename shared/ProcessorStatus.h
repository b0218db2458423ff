#pragma once

#include "shared/SampleBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace lyr
{
// The codes the processor records for program selection, rename and bank requests.
enum class StatusCode : int32_t
{
    resolverAnsweredOtherBank = 4,
    operationFailed = 7,
    unexpectedFailure = 8
};

// The outcome of the last failed program selection, rename or bank request (and, in
// the loader, of the last load, with the loader's decode codes). Move-only because of
// the bank it may own; owned by one thread at a time, or guarded by its holder's lock.
struct ProcessorStatus
{
    int32_t code = 0;
    int32_t secondaryCode = 0; // always 0
    juce::String message;
    std::unique_ptr<SampleBank> fallbackBank; // always null; dropped with the record

    bool is (StatusCode expected) const noexcept { return code == (int32_t) expected; }
};
} // namespace lyr
