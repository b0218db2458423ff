#pragma once

#include "shared/ToneParameters.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// Reads the "tone" object of a container catalog into `tone`, which holds the
// caller's starting values: the sixty-six keys in parameter order, each checked
// against its parameter's range; absent optional keys keep the starting value.
// Then the whole record must pass validateToneRanges. Returns the first failure.
// Pure; any thread.
[[nodiscard]] juce::Result readWmcToneObject (const juce::var& toneObject, ToneParameters& tone);

// Every float field finite and within its parameter's range, every integer field
// (taken as unsigned, so negatives fail) within its range, with
// sampleInterpolationMode allowed one value more than its choices. The booleans and
// the derived standard-pitch offset are not tested.
[[nodiscard]] juce::Result validateToneRanges (const ToneParameters& tone);
} // namespace lyr
