#pragma once

#include "shared/Preset.h"
#include "shared/ReservedIds.h"

#include <juce_core/juce_core.h>

#include <cstdint>

namespace lyr
{
// What the instance has selected: the active preset and project, the bank and mapping
// it asks for and the speaker responses it names. Activation, state restore and the
// bank request publish it whole and copy it whole, under the program controller's
// selection lock, so that no reader ever sees half of one selection and half of
// another.
struct Selection
{
    juce::String activePresetId { "unassigned" };
    juce::String activeProjectId;
    juce::String requestedProjectId;
    int64_t activeProjectSourceRevision = 0;
    juce::String selectedSpeakerIrId;
    juce::String selectedFarSpeakerIrId;
    juce::String requestedBankId { reservedIds::silentBank };
    SampleMapping requestedMapping;
    juce::String activePresetJson;
    int64_t mappingRevision = 0; // advanced by every publication

    // While a restored project program has not been activated yet.
    bool isProjectPending() const { return requestedProjectId.isNotEmpty() && requestedProjectId != activeProjectId; }
};
} // namespace lyr
