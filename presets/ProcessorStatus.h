#pragma once

#include "library/SampleBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace lyr
{
// The outcome of the last failed program selection, rename or bank request (and, in
// the loader, of the last load). Move-only because of the bank it may own; owned by
// one thread at a time, or guarded by its holder's lock.
struct ProcessorStatus
{
    int32_t code = 0;
    int32_t secondaryCode = 0; // always 0
    juce::String message;
    std::unique_ptr<SampleBank> fallbackBank; // always null; dropped with the record
};
} // namespace lyr
