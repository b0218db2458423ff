#pragma once

// Everything the factory project holds, assembled in memory before it is written:
// the model record, the shared bank with the current preset's tone, the four speaker
// impulse responses, the eleven presets and their six sample groups.

#include "factory/FactoryImpulseResponses.h"
#include "library/ComboDocument.h"
#include "library/ProjectModel.h"
#include "library/ProjectSampleGroups.h"
#include "shared/Preset.h"

#include <vector>

namespace lyr::factory
{
struct FactoryProjectContent
{
    ProjectModel model;
    ComboDocument combo; // the bank as the current preset's mapping lays it out
    std::vector<FactoryImpulseResponse> impulseResponses;
    std::vector<Preset> presets;
    std::vector<SampleGroup> sampleGroups;
    juce::String currentPresetId;
};

// Synthesises and assembles the whole project. Deterministic.
FactoryProjectContent makeFactoryProjectContent();

// The checks the project must pass before it is written: bank, presets, groups and
// model are valid, every mapping resolves against the bank, every loop is clean and
// every sample is in pitch. Empty when all pass, else the first failure.
juce::String checkFactoryProjectContent (const FactoryProjectContent& content);
} // namespace lyr::factory
