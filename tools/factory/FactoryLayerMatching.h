#pragma once

// The velocity layers of a mapping, matched as the presets that play it are heard.
// Matching the raw samples leaves a layer boundary that a speaker response, a converter
// or a filter hears differently (a brighter layer loses more through a small speaker);
// this plays each key on both sides of every boundary through every preset of the
// mapping and moves the upper layers' gains by the mean of what is left over once the
// velocity curve's own step is taken out.

#include "factory/FactoryProject.h"

namespace lyr::factory
{
// Changes the region gains of every preset's mapping; presets that share a mapping
// keep sharing it.
void matchLayersThroughPresets (FactoryProjectContent& content);
} // namespace lyr::factory
