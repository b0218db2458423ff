#pragma once

// Levels of the factory sounds as a listener hears them: K-weighted (see
// tests/support/KWeightedLoudness.h, which the tests read the plug-in with).

#include "shared/SampleBank.h"

namespace lyr::factory
{
// The K-weighted level of a sample's first 300 ms, the span where the strike decides
// how loud a note seems; in dB, channels summed.
double onsetLevelDb (const BankSample& sample);
} // namespace lyr::factory
