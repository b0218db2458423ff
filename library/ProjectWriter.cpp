/*
 * Turns a ProjectDocument into one contiguous image: header, catalog text, embedded container,
 * then the impulse-response block. serializeProject validates, writes the container, lays out and
 * fills the IR block, chooses sample groups, then writes the catalog from the layout and groups.
 * After checking the total size, it copies every part into a single allocation and writes the
 * header last, because the header carries every section's size and CRC. The output block is
 * swapped in only at the end, and writeProject turns exceptions into messages.
 */
#include "library/ProjectWriter.h"

#include "library/Crc32.h"
#include "library/DecoderKey.h"
#include "library/JsonTextWriter.h"
#include "library/ProjectFormat.h"
#include "library/ProjectMessages.h"
#include "library/ProjectValidation.h"
#include "library/WmcWriter.h"
#include "shared/FailureText.h"

#include <cstring>
#include <new>

namespace lyr
{
namespace
{
void storeFloatLittleEndian (float value, uint8_t* bytes) noexcept
{
    uint32_t bits;
    // The float's bit pattern is copied through memcpy and stored low byte first, so the bytes are
    // little-endian whatever the host byte order.
    std::memcpy (&bits, &value, sizeof (bits));

    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (bits >> (8 * i));
}

// Frame by frame, all channels of a frame in channel order; records each CRC.
void fillImpulseResponseBlock (const std::vector<ImpulseResponseAsset>& assets,
                               std::vector<ImpulseResponseLayoutEntry>& layout, uint8_t* block) noexcept
{
    // layout must already hold one entry per asset, as layOutImpulseResponses produces; each
    // payload starts at its entry's offset inside block.
    for (size_t k = 0; k < assets.size(); ++k)
    {
        const auto& samples = assets[k].samples;
        const auto channels = samples.getNumChannels();
        auto* out = block + layout[k].payloadOffset;

        // The samples are interleaved: a stereo asset writes frame 0 left, frame 0 right, frame 1
        // left and so on, 4 bytes each.
        for (int f = 0; f < samples.getNumSamples(); ++f)
            for (int c = 0; c < channels; ++c, out += sizeof (float))
                storeFloatLittleEndian (samples.getSample (c, f), out);

        // The CRC covers only this asset's payloadBytes, read back after they are stored.
        layout[k].crc32 = computeCrc32 (block + layout[k].payloadOffset, layout[k].payloadBytes);
    }
}

// The document's groups, or groups derived from its presets when it has none.
juce::String chooseSampleGroups (const ProjectDocument& document, const ProjectLimits& limits,
                                 std::vector<SampleGroup>& groups)
{
    if (document.sampleGroups.empty())
    {
        if (auto failure = classifySampleGroups (document.presets, groups, limits.maxSampleGroups); failure.isNotEmpty())
            return ensureProjectPrefix (failure);
    }
    else
    {
        groups = document.sampleGroups;
    }

    // Groups copied from the document are validated here as well as derived ones, so both paths
    // pass the same check.
    return ensureProjectPrefix (validateSampleGroups (groups, document.presets, limits.maxSampleGroups));
}

bool fitsFile (uint64_t catalogBytes, uint64_t comboBytes, uint64_t irBytes, uint64_t limit, uint64_t& total) noexcept
{
    // Adds header, catalog, container and IR block step by step with overflow checks; total holds
    // the running sum even when false is returned.
    total = projectHeaderSize;
    return ! __builtin_add_overflow (total, catalogBytes, &total)
        && ! __builtin_add_overflow (total, comboBytes, &total)
        && ! __builtin_add_overflow (total, irBytes, &total)
        && total <= limit;
}

void writeHeader (uint8_t* bytes, uint64_t fileSize, uint64_t catalogSize, uint64_t comboSize, uint64_t irBlockSize,
                  uint32_t catalogCrc, uint32_t comboCrc, uint32_t irBlockCrc) noexcept
{
    // The header is stored twice. It is first stored with headerCrc32 at 0, then the CRC computed
    // over those stored bytes is filled in and the header is stored again.
    ProjectHeader header;
    std::memcpy (header.magic, "LYRP", 4);
    header.formatMajor = projectFormatMajor;
    header.formatMinor = projectFormatMinorWritten;
    header.flags = projectFlags;
    header.headerSize = (uint32_t) projectHeaderSize;
    header.fileSize = fileSize;
    header.catalogSize = catalogSize;
    header.comboSize = comboSize;
    header.irBlockSize = irBlockSize;
    header.catalogCrc32 = catalogCrc;
    header.comboCrc32 = comboCrc;
    header.irBlockCrc32 = irBlockCrc;
    header.headerCrc32 = 0;
    storeProjectHeader (header, bytes);

    header.headerCrc32 = computeProjectHeaderCrc32 (bytes);
    storeProjectHeader (header, bytes);
}
} // namespace

juce::String layOutImpulseResponses (const std::vector<ImpulseResponseAsset>& assets, const ProjectLimits& limits,
                                     std::vector<ImpulseResponseLayoutEntry>& layout, uint64_t& blockBytes)
{
    std::vector<ImpulseResponseLayoutEntry> entries (assets.size());
    uint64_t total = 0;

    for (size_t k = 0; k < assets.size(); ++k)
    {
        uint64_t bytes = 0;

        // Offsets accumulate. Assets of 1000 mono frames and 500 stereo frames each take 4000
        // bytes, at offsets 0 and 4000, for a total of 8000.
        if (__builtin_mul_overflow ((uint64_t) assets[k].samples.getNumChannels(),
                                    (uint64_t) assets[k].samples.getNumSamples(), &bytes)
            || __builtin_mul_overflow (bytes, (uint64_t) sizeof (float), &bytes))
            return prefixProjectError ("IR dimensions overflow");

        // The offset is recorded before the add, so each payload starts where the previous one
        // ended.
        entries[k].payloadOffset = total;
        entries[k].payloadBytes = bytes;

        if (__builtin_add_overflow (total, bytes, &total))
            return prefixProjectError ("combined IR payload overflows");
    }

    if (total > limits.maxIrBlockBytes)
        return prefixProjectError ("combined IR payload exceeds its limit");

    // The outputs are written only after the limit check.
    layout = std::move (entries);
    blockBytes = total;
    return {};
}

juce::String serializeProject (const ProjectDocument& document, juce::MemoryBlock& image, const ProjectLimits& limits)
{
    // Validation comes first, so every later step works on a document that passed those checks.
    if (auto failure = validateProjectDocument (document, limits); failure.isNotEmpty())
        return ensureProjectPrefix (failure);

    juce::MemoryBlock combo;
    auto comboWrite = juce::Result::ok();
    writeComboDocument (comboWrite, document.combo, combo, true, decoderKey, 0);

    if (comboWrite.failed())
        return nestProjectMessage ("embedded Combo serialization failed: ", comboWrite.getErrorMessage());

    // The written size is checked against maxComboBytes as well, since validation only estimated
    // it.
    if ((uint64_t) combo.getSize() > limits.maxComboBytes)
        return prefixProjectError ("embedded Combo exceeds the configured project limit");

    std::vector<ImpulseResponseLayoutEntry> layout;
    uint64_t irBlockSize = 0;

    if (auto failure = layOutImpulseResponses (document.impulseResponses, limits, layout, irBlockSize);
        failure.isNotEmpty())
        return failure;

    // Validation bounded the block by maxIrBlockBytes, which a size_t holds here.
    juce::MemoryBlock irBlock ((size_t) irBlockSize, false);
    // The block is filled, and its per-asset CRCs are stored in layout, before the catalog is
    // written, because the catalog is built from layout.
    fillImpulseResponseBlock (document.impulseResponses, layout, static_cast<uint8_t*> (irBlock.getData()));

    std::vector<SampleGroup> groups;

    if (auto failure = chooseSampleGroups (document, limits, groups); failure.isNotEmpty())
        return failure;

    // The catalog's byte count becomes its section size.
    const auto catalogText = writeJsonText (writeProjectCatalog (document, layout, groups));
    const auto catalogSize = (uint64_t) catalogText.size();

    // An empty catalog is refused along with an oversized one.
    if (catalogSize < 1 || catalogSize > limits.maxCatalogBytes)
        return prefixProjectError ("catalog exceeds the configured size limit");

    uint64_t fileSize = 0;

    if (! fitsFile (catalogSize, combo.getSize(), irBlockSize, limits.maxFileBytes, fileSize))
        return prefixProjectError ("serialized project exceeds the configured file limit");

    // Every size is bounded now: one allocation of exactly the image's size.
    juce::MemoryBlock result ((size_t) fileSize, false);
    auto* out = static_cast<uint8_t*> (result.getData());
    // The sections follow the header in order: catalog at projectHeaderSize, the container right
    // after it, then the IR block.
    auto* catalogAt = out + projectHeaderSize;
    auto* comboAt = catalogAt + catalogSize;
    auto* irBlockAt = comboAt + combo.getSize();

    std::memcpy (catalogAt, catalogText.data(), catalogText.size()); // NOLINT(bugprone-not-null-terminated-result): the catalog has its size
    std::memcpy (comboAt, combo.getData(), combo.getSize());

    // Skipped for a project with no IRs, whose block holds no bytes.
    if (irBlockSize > 0)
        std::memcpy (irBlockAt, irBlock.getData(), irBlock.getSize());

    // Each CRC is computed over the bytes as copied into result.
    writeHeader (out, fileSize, catalogSize, combo.getSize(), irBlockSize,
                 computeCrc32 (catalogAt, catalogSize), computeCrc32 (comboAt, combo.getSize()),
                 computeCrc32 (irBlockAt, irBlockSize));

    // On any earlier return, image keeps its old content.
    image.swapWith (result);
    return {};
}

juce::String writeProject (const ProjectDocument& document, juce::MemoryBlock& image, const ProjectLimits& limits)
{
    try
    {
        return serializeProject (document, image, limits);
    }
    catch (...)
    {
        return prefixProjectError (describeCurrentFailure ("writing the project", FailureWording::clauseWithException));
    }
}
} // namespace lyr
