/*
 * Turns finished content into a project image whose bytes depend only on the content, and reads it
 * back. The writer produces the whole image with a container under a nonce of its own. The
 * container is then written again with decoderKey and the fixed nonce, the copy overwrites the
 * writer's container bytes in place, and the container and header checksums are refreshed. The
 * check function decodes a view of the image and applies each preset's mapping to the decoded
 * bank.
 */
#include "factory/FactoryProjectImage.h"

#include "library/DecoderKey.h"
#include "library/ProjectBankMapping.h"
#include "library/ProjectDecoder.h"
#include "library/ProjectDocument.h"
#include "library/ProjectFormat.h"
#include "library/ProjectLimits.h"
#include "library/ProjectWriter.h"
#include "library/WmcWriter.h"

#include <cstring>

namespace lyr::factory
{
namespace
{
// The impulse response's samples are moved, not copied.
ImpulseResponseAsset toAsset (FactoryImpulseResponse&& ir)
{
    ImpulseResponseAsset asset;
    asset.id = ir.id;
    asset.displayName = ir.displayName;
    asset.samples = std::move (ir.samples);
    asset.sourceSampleRate = ir.sampleRate;
    asset.copyrightNotice = "Synthesised for the Nolwe first release.";
    return asset;
}
} // namespace

juce::String writeFactoryProjectImage (FactoryProjectContent&& content, juce::MemoryBlock& image)
{
    ProjectDocument document;
    document.schemaVersion = 1;
    document.model = std::move (content.model);
    document.combo = std::move (content.combo);
    for (auto& ir : content.impulseResponses)
        document.impulseResponses.push_back (toAsset (std::move (ir)));
    document.presets = std::move (content.presets);
    document.sampleGroups = std::move (content.sampleGroups);
    document.currentPresetId = std::move (content.currentPresetId);

    juce::MemoryBlock written;
    if (auto error = writeProject (document, written, ProjectLimits()); error.isNotEmpty())
        return error;

    juce::Result result = juce::Result::ok();
    juce::MemoryBlock combo;
    // This serialises the combo a second time from document.combo, which is still valid after the
    // writer ran.
    writeComboDocument (result, document.combo, combo, true, decoderKey, factoryContainerNonce);
    if (result.failed())
        return result.getErrorMessage();

    auto* bytes = static_cast<uint8_t*> (written.getData());
    auto header = readProjectHeader (bytes);
    // The image is the header, then the catalog, then the container. The new container must be
    // exactly as long as the writer's, or the splice would shift or overrun the bytes after it.
    if (header.comboSize != combo.getSize() || projectHeaderSize + header.catalogSize + header.comboSize > written.getSize())
        return "the re-enciphered container does not fit the written one";

    std::memcpy (bytes + projectHeaderSize + header.catalogSize, combo.getData(), combo.getSize());
    header.comboCrc32 = projectCrc32 (combo.getData(), combo.getSize());
    // The header checksum is computed over the stored header with its own field zeroed. So the
    // container checksum is set first, the header is stored once with a zero checksum, then the
    // checksum is computed and the header stored again.
    header.headerCrc32 = 0;
    storeProjectHeader (header, bytes);
    header.headerCrc32 = computeProjectHeaderCrc32 (bytes);
    storeProjectHeader (header, bytes);

    // image receives the bytes only on success; every earlier return leaves it untouched.
    image.swapWith (written);
    return {};
}

juce::String checkFactoryProjectImage (const juce::MemoryBlock& image)
{
    ProjectDocument document;
    if (auto error = readProjectView (image.getData(), image.getSize(), document, ProjectLimits()); error.isNotEmpty())
        return error;

    for (const auto& preset : document.presets)
        if (auto error = applyPresetSampleMapping (preset.sampleMapping, *document.combo.sampleBank); error.isNotEmpty())
            return preset.displayName + ": " + error;

    return {};
}
} // namespace lyr::factory
