#pragma once

#include "shared/ToneParameters.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// Tone values and speaker ids restored from a saved state, kept for the program
// request the restore posts (and only for that request's generation).
struct StagedTone
{
    ToneParameters tone;
    juce::String nearSpeakerIrId;
    juce::String farSpeakerIrId;
};
} // namespace lyr
