#pragma once

#include "library/ComboDocument.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// Whether a document can be written as a WMC/EWMC container that this system's reader
// accepts: a bank that passes validation, a display name, counts within the
// container's limits, every loop and rate-segment value within the ranges the
// catalog reader enforces, PCM within [-1, 1] and a tone within its ranges. Returns
// the first failure. Reads the document only; any thread that owns or only reads it.
[[nodiscard]] juce::Result checkComboForWrite (const ComboDocument& document);

// checkComboForWrite inside a catch-all: throws nothing; an allocation failure or any
// other exception becomes a text.
void validateComboDocument (juce::Result& result, const ComboDocument& document) noexcept;
} // namespace lyr
