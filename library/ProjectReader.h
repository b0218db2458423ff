#pragma once

#include "library/ProjectCatalog.h"
#include "library/ProjectFormat.h"
#include "library/ProjectLimits.h"

#include <juce_core/juce_core.h>

#include <cstddef>

namespace lyr
{
// Reading a project image up to its catalog: header, section layout, catalog CRC,
// catalog preflight and parse, then the catalog's keys and cross-checks. The embedded
// container and the impulse-response block are neither checksummed nor decoded here.
//
// No state and no lock: the caller keeps the image alive and unchanged for the call
// (and for as long as it uses the spans). Each returns an empty text or a message
// that begins "LYR project: ", and writes its outputs only on success.

// The core reader: fills `catalog` and `spans` on success.
[[nodiscard]] juce::String parseProjectImage (const void* image, size_t size, ProjectCatalog& catalog,
                                              ProjectSectionSpans& spans, const ProjectLimits& limits);

// The catalog alone, as the preset library indexes a project. Allocation failures
// and other exceptions become messages; nothing is thrown.
[[nodiscard]] juce::String readProjectCatalog (const void* image, size_t size, ProjectCatalog& catalog,
                                               const ProjectLimits& limits);
} // namespace lyr
