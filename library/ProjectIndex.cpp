/*
 * Splits project reading into two stages. First, indexProjectImage fully parses an image once and
 * keeps the catalog, the container's catalog, the limits and the image's identity (its size plus a
 * header fingerprint) in a ProjectIndex. Later, decodeIndexedProject decodes the same image from
 * that index without parsing the catalog again. The second stage confirms with indexDescribes that
 * the image matches the index and recomputes the section layout from the header. It then decodes
 * the impulse responses, the container and the speaker ids much as the full decoder does. Both
 * stages catch every exception, and each writes its output only on success.
 */
#include "library/ProjectIndex.h"

#include "library/DecoderKey.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectFormat.h"
#include "library/ProjectMessages.h"
#include "library/ProjectReader.h"
#include "shared/FailureText.h"

namespace lyr
{
namespace
{
// The same mapping serves indexing and decoding, so a container that was indexed is decoded within
// the same bounds.
WmcReadLimits containerLimitsOf (const ProjectLimits& limits)
{
    WmcReadLimits container;
    container.maxContainerBytes = limits.maxComboBytes;
    container.maxDecodedBytes = limits.maxDecodedComboBytes;
    return container;
}

// Where the sections lie, from a header the index's maker checked; the sums are checked
// again here only so that no pointer can be formed outside the image.
bool sectionsOf (const uint8_t* bytes, size_t size, const uint8_t*& combo, uint64_t& comboSize, const uint8_t*& irBlock,
                 uint64_t& irBlockSize) noexcept
{
    const auto header = readProjectHeader (bytes);
    uint64_t total = projectHeaderSize;

    // The header and the three sections must fill the image exactly, and each addition is
    // overflow-checked. For example, 64 + 1000 + 20000 + 384000 must equal size.
    if (__builtin_add_overflow (total, header.catalogSize, &total) || __builtin_add_overflow (total, header.comboSize, &total)
        || __builtin_add_overflow (total, header.irBlockSize, &total) || total != (uint64_t) size)
        return false;

    // The combo section follows the catalog directly, and the IR block follows the combo section.
    combo = bytes + projectHeaderSize + header.catalogSize;
    comboSize = header.comboSize;
    irBlock = combo + header.comboSize;
    irBlockSize = header.irBlockSize;
    return true;
}

bool recordsInsideBlock (const std::vector<ImpulseResponseRecord>& records, uint64_t blockSize) noexcept
{
    for (const auto& record : records)
    {
        uint64_t end = 0, bytes = 0;

        // Each record needs exactly channels × 4 × frames bytes, and offset plus size must end
        // inside the block. For example, 2 channels of 48000 frames need 384000 bytes. This keeps
        // decodeImpulseResponses reading only inside irBlock.
        if (record.channels < 1 || record.frames < 1
            || __builtin_mul_overflow ((uint64_t) record.channels * sizeof (float), (uint64_t) record.frames, &bytes)
            || bytes != record.payloadBytes || __builtin_add_overflow (record.payloadOffset, record.payloadBytes, &end)
            || end > blockSize)
            return false;
    }

    return true;
}

juce::String decodeIndexedProjectUnguarded (const void* image, size_t size, const ProjectIndex& index,
                                            ProjectDocument& document)
{
    // Rejects an index made from another image before any pointer into that image is formed.
    if (! indexDescribes (index, image, size))
        return prefixProjectError ("the index was not made from this image");

    const uint8_t* combo = nullptr;
    const uint8_t* irBlock = nullptr;
    uint64_t comboSize = 0, irBlockSize = 0;

    if (! sectionsOf (static_cast<const uint8_t*> (image), size, combo, comboSize, irBlock, irBlockSize)
        || ! recordsInsideBlock (index.catalog.impulseResponses, irBlockSize))
        return prefixProjectError ("section layout is invalid or exceeds a configured limit");

    const auto& catalog = index.catalog;
    ProjectDocument decoded;
    decoded.schemaVersion = catalog.schemaVersion;
    // Copied rather than moved, because the index is const and may be used to decode the same
    // image again.
    decoded.model = catalog.model;
    decoded.presets = catalog.presets;
    decoded.sampleGroups = catalog.sampleGroups;
    decoded.currentPresetId = catalog.currentPresetId;

    if (auto failure = decodeImpulseResponses (catalog, irBlock, decoded.impulseResponses); failure.isNotEmpty())
        return failure;

    // Uses the container catalog stored in the index instead of reading it from the container
    // again.
    const auto containerRead = decodeWmcImageWithCatalog (combo, comboSize, index.container, decoded.combo,
                                                          containerLimitsOf (index.limits), decoderKey);

    if (containerRead.failed())
        return nestProjectMessage ("embedded Combo decode failed: ", containerRead.getErrorMessage());

    if (auto failure = resolveProjectSpeakerIrs (decoded); failure.isNotEmpty())
        return failure;

    document = std::move (decoded);
    return {};
}
} // namespace

juce::String indexProjectImage (const void* image, size_t size, const ProjectLimits& limits, ProjectIndex& index)
{
    try
    {
        ProjectCatalog catalog;
        ProjectSectionSpans spans;

        // The same full parse that decodeProjectImage performs, including the limit checks.
        if (auto failure = parseProjectImage (image, size, catalog, spans, limits); failure.isNotEmpty())
            return ensureProjectPrefix (failure);

        // Built in a local so that `index` is replaced only after every step has succeeded.
        ProjectIndex made;
        const auto containerRead = readWmcImageCatalog (spans.combo, spans.comboSize, containerLimitsOf (limits),
                                                        decoderKey, made.container);

        if (containerRead.failed())
            return nestProjectMessage ("embedded Combo decode failed: ", containerRead.getErrorMessage());

        made.imageSize = (uint64_t) size;
        made.headerFingerprint = catalog.headerFingerprint;
        made.limits = limits;
        made.catalog = std::move (catalog);
        index = std::move (made);
        return {};
    }
    catch (...)
    {
        return prefixProjectError (describeCurrentFailure ("indexing the project", FailureWording::clauseWithException));
    }
}

bool indexDescribes (const ProjectIndex& index, const void* image, size_t size) noexcept
{
    // The size check against projectHeaderSize comes before the fingerprint reads 64 bytes. Size
    // and header fingerprint together tie the index to one image revision.
    return image != nullptr && size >= projectHeaderSize && index.imageSize == (uint64_t) size
        && index.headerFingerprint == headerFingerprint (static_cast<const uint8_t*> (image));
}

juce::String decodeIndexedProject (const void* image, size_t size, const ProjectIndex& index, ProjectDocument& document)
{
    try
    {
        return decodeIndexedProjectUnguarded (image, size, index, document);
    }
    catch (...)
    {
        return prefixProjectError (currentFailureIsOutOfMemory() ? "out of memory while reading the project view"
                                                                 : "unexpected exception while reading the project view");
    }
}
} // namespace lyr
