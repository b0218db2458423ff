#pragma once

#include "library/ProjectBankMapping.h"
#include "library/ProjectDocument.h"
#include "library/ProjectLimits.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// Validation of a decoded or assembled project as a whole: model, the embedded
// container's bank and tone, the impulse-response assets, presets with their mappings
// and speaker ids, sample groups, and the size and working-set limits of writing and
// decoding it. Reads the document only and returns the first failure, every message
// beginning "LYR project: ". No state and no lock: the caller owns the document for
// the call (the message thread in the plug-in).

// validateProjectDocument inside a catch-all: throws nothing.
[[nodiscard]] juce::String validateProject (const ProjectDocument& document, const ProjectLimits& limits);

// The checks, in order.
[[nodiscard]] juce::String validateProjectDocument (const ProjectDocument& document, const ProjectLimits& limits);

// Every tone value of the two records equal (floats with ==, so NaN never matches);
// the derived standard-pitch offset is not compared.
bool sameProjectTone (const ToneParameters& a, const ToneParameters& b);

// What one project adds around its container for the container's own limits: a
// catalog of the largest size and the 64-byte header.
constexpr uint64_t projectContainerOverheadBytes = 0x100040;
} // namespace lyr
