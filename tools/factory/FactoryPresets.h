#pragma once

// The eleven presets of the factory project and the six sample mappings they share.
// Preset ids and names are those of the preset browser's translations
// (resources/PresetTranslations.json); the first preset is the project's current one.

#include "shared/Preset.h"
#include "shared/SampleBank.h"

#include <vector>

namespace lyr::factory
{
// The id of the one bank that every mapping of the project plays.
juce::String factoryBankId();

// The presets in catalog order. `samples` is the project's sample list; each mapping
// region copies the root note and loop of the sample it plays.
std::vector<Preset> makeFactoryPresets (const std::vector<BankSample>& samples);
} // namespace lyr::factory
