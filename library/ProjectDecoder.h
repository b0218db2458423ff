#pragma once

#include "library/ProjectCatalog.h"
#include "library/ProjectDocument.h"
#include "library/ProjectLimits.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace lyr
{
// Decoding a whole project image into a ProjectDocument: the catalog, the embedded
// EWMC container (deciphered with the build's decoder key) and the speaker impulse
// responses, resolved and validated as a whole. Every message begins "LYR project: ";
// the output document is replaced only on success.
//
// Runs synchronously on the caller's thread (the message thread in the plug-in); no
// state and no lock. The image must stay alive and unchanged for the call.

// A project image held by the caller. Throws nothing: an allocation failure or any
// other exception becomes a message.
[[nodiscard]] juce::String readProject (const ProjectSourceImage& image, ProjectDocument& document, const ProjectLimits& limits);

// A project image compiled into the module. Throws nothing.
[[nodiscard]] juce::String readProjectView (const void* image, size_t size, ProjectDocument& document, const ProjectLimits& limits);

// The core: catalog, working set, section CRCs, impulse responses, container, speaker
// ids, validation.
[[nodiscard]] juce::String decodeProjectImage (const void* image, size_t size, ProjectDocument& document,
                                               const ProjectLimits& limits);

// The catalog's impulse-response records decoded from the block into `assets` (one
// per record, in order), each payload checked against its CRC first. The catalog
// reader has placed every payload inside the block.
[[nodiscard]] juce::String decodeImpulseResponses (const ProjectCatalog& catalog, const uint8_t* block,
                                                   std::vector<ImpulseResponseAsset>& assets);

// Checks the assets' ids, resolves every preset's near and far speaker ids to their
// indices and copies the current preset's tone into the container's tone record.
[[nodiscard]] juce::String resolveProjectSpeakerIrs (ProjectDocument& document);
} // namespace lyr
