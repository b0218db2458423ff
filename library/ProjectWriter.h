#pragma once

#include "library/ProjectCatalogWriter.h"
#include "library/ProjectDocument.h"
#include "library/ProjectLimits.h"

#include <juce_core/juce_core.h>

namespace lyr
{
// Writing a ProjectDocument as a LYRP image that the project reader accepts: the
// document is validated, its container written enciphered with the build's decoder
// key, its impulse responses laid out back to back as little-endian float32 frames,
// sample groups derived when it has none, then the catalog text (JUCE's multi-line
// layout, every number exact) and the header with its four CRCs. Every message begins
// "LYR project: "; the output block is replaced only on success.
//
// Runs on the caller's thread (the message thread in the plug-in: a fresh container
// nonce is drawn from juce::Random::getSystemRandom()); no lock. Reads the document only.

// serializeProject inside a catch-all: throws nothing.
[[nodiscard]] juce::String writeProject (const ProjectDocument& document, juce::MemoryBlock& image, const ProjectLimits& limits);

// The steps, in order.
[[nodiscard]] juce::String serializeProject (const ProjectDocument& document, juce::MemoryBlock& image, const ProjectLimits& limits);

// Offsets and sizes of the assets' payloads, back to back from 0, and their total.
// The CRCs are left 0. Returns an empty text or a "LYR project: " message.
[[nodiscard]] juce::String layOutImpulseResponses (const std::vector<ImpulseResponseAsset>& assets, const ProjectLimits& limits,
                                                   std::vector<ImpulseResponseLayoutEntry>& layout, uint64_t& blockBytes);
} // namespace lyr
