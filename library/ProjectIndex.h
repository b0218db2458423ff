#pragma once

#include "library/ProjectCatalog.h"
#include "library/ProjectDocument.h"
#include "library/ProjectLimits.h"
#include "library/WmcReader.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace lyr
{
// What reading a project image's catalog and its embedded container's catalog yields,
// kept so that an image known to be sound is decoded without parsing either JSON text
// again: the build makes one for the factory project (tools/index) after running every
// check the readers and the activation of each of its programs make, and the module
// carries it beside the image. It belongs to exactly one image: its size and header
// fingerprint, which covers the four section CRCs.
//
// A plain value; every function here keeps no state and takes no lock: any thread.
struct ProjectIndex
{
    uint64_t imageSize = 0;
    uint64_t headerFingerprint = 0;

    // The limits the checks ran with; an index vouches for nothing under other limits.
    ProjectLimits limits;

    // Every preset's activation document (the project decoded, that preset made
    // current and its mapping applied to the bank) passed document validation and
    // bank preparation under `limits`.
    bool everyProgramChecked = false;

    ProjectCatalog catalog;
    WmcCatalogContent container;
};

// Reads the catalog and the container's header and catalog with every check of the
// project and container readers. `index` is written only on success (with
// everyProgramChecked false); messages begin "LYR project: ".
[[nodiscard]] juce::String indexProjectImage (const void* image, size_t size, const ProjectLimits& limits,
                                              ProjectIndex& index);

// Whether the index was made from these bytes (their size and header fingerprint).
bool indexDescribes (const ProjectIndex& index, const void* image, size_t size) noexcept;

// Decodes an image the index describes without reading its catalogs: the impulse
// responses (each checked against its CRC) and the container's payload (with every
// payload check of the container reader), then the speaker ids are resolved. The
// document is not validated as a whole: the index's maker did that, on the same bytes
// under the same limits. Messages begin "LYR project: "; `document` is replaced only on
// success; throws nothing.
[[nodiscard]] juce::String decodeIndexedProject (const void* image, size_t size, const ProjectIndex& index,
                                                 ProjectDocument& document);

// The index's compact binary form, and reading it back. The form is private to one
// build (records are stored as this build lays them out); the reader still checks
// every count and length against the bytes it has and refuses anything else, with a
// message beginning "LYR project index: ". `index` is written only on success.
juce::MemoryBlock writeProjectIndex (const ProjectIndex& index);
[[nodiscard]] juce::String readProjectIndex (const void* bytes, size_t size, ProjectIndex& index);
} // namespace lyr
