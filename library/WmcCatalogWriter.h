#pragma once

#include "library/WmcPayloadEncoder.h"
#include "shared/SampleBank.h"
#include "shared/ToneParameters.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lyr
{
// The "tone" object of a container catalog: the sixty-six parameters in parameter
// order under their ids, floats as doubles (the float widened), integers as integers,
// booleans as booleans; the derived standard-pitch offset is left out. Written the
// way the reader stores them: interpolation mode 4 as 1 (and then FIR order 0 as 3),
// the reducer rate rounded to an integer, halves away from zero. Pure; any thread.
juce::var writeWmcToneObject (const ToneParameters& tone);

// The catalog root object, keys in the container's order: "schemaVersion",
// "payloadEncoding", "bankId", "displayName", "tone", "samples", "regions". Sample
// positions come from `entries` (one per sample, encoded); every region is written
// with "releaseSampleIndex" -1. Reads the bank only; any thread that owns or reads it.
juce::var writeWmcCatalog (const SampleBank& bank, const ToneParameters& tone,
                           const std::vector<WmcPayloadEntry>& entries);
} // namespace lyr
