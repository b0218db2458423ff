#pragma once

#include "shared/SampleBank.h"
#include "shared/ToneParameters.h"

#include <memory>

namespace lyr
{
// The content of one WMC/EWMC container in memory: its bank (null when the document
// holds none) and the tone that goes with it. Owns its bank; belongs to the thread
// that reads, writes or passes it on.
struct ComboDocument
{
    std::unique_ptr<SampleBank> sampleBank;
    ToneParameters tone;
};
} // namespace lyr
