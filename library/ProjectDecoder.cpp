/*
 * Decodes a whole project image into a ProjectDocument in a fixed order: parse and bound-check the
 * image, check the working-set budget, verify the section CRCs, move the catalog content into a
 * local document, decode the impulse-response payloads, read the embedded container, resolve
 * speaker ids, then validate. Each step returns an empty string on success or a prefixed message,
 * and the caller's document is assigned only after the last step passes. decodeImpulseResponses
 * and resolveProjectSpeakerIrs are also used by the indexed path. readProject and readProjectView
 * wrap the core so that no exception escapes.
 */
#include "library/ProjectDecoder.h"

#include "library/Crc32.h"
#include "library/DecoderKey.h"
#include "library/ProjectCatalog.h"
#include "library/ProjectFieldReaders.h"
#include "library/ProjectFormat.h"
#include "library/ProjectMessages.h"
#include "library/ProjectReader.h"
#include "library/ProjectValidation.h"
#include "library/WmcReader.h"
#include "shared/FailureText.h"

#include <cstring>
#include <new>
#include <set>

namespace lyr
{
namespace
{
// Limit in UTF-8 bytes for an impulse-response id; an id must also be non-blank.
constexpr size_t speakerIdBytes = 256;

// Adds the three sizes with overflow checks, so a wrapped sum fails instead of passing. For
// example, a 10 MB file, a 64 MB decode limit and a 5 MB IR block total 79 MB, which must not
// exceed maxDecodeWorkingSetBytes.
bool workingSetFits (const ProjectSectionSpans& spans, const ProjectLimits& limits)
{
    uint64_t total = 0;
    return ! __builtin_add_overflow (spans.fileSize, limits.maxDecodedComboBytes, &total)
        && ! __builtin_add_overflow (total, spans.irBlockSize, &total)
        && total <= limits.maxDecodeWorkingSetBytes;
}

float loadFloatLittleEndian (const uint8_t* bytes) noexcept
{
    // Assembles the four bytes lowest first, so the result does not depend on host byte order;
    // memcpy then reinterprets the bits as a float without breaking aliasing rules.
    const uint32_t bits = (uint32_t) bytes[0] | ((uint32_t) bytes[1] << 8)
        | ((uint32_t) bytes[2] << 16) | ((uint32_t) bytes[3] << 24);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// The payload is interleaved by frame: all channels of frame 0, then of frame 1.
void deinterleave (const uint8_t* payload, juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = buffer.getNumChannels();
    const auto frames = buffer.getNumSamples();

    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        // Channel c starts c floats into each frame and advances one whole frame per step. With 2
        // channels the stride is 8 bytes, so channel 1 reads offsets 4, 12, 20 and so on.
        const auto* in = payload + (size_t) c * sizeof (float);
        const auto stride = (size_t) channels * sizeof (float);

        for (int f = 0; f < frames; ++f, in += stride)
            out[f] = loadFloatLittleEndian (in);
    }
}

// Runs one decode step and turns any escaping exception into a prefixed message, using the
// out-of-memory wording when the current failure is a memory failure.
template <typename Operation>
juce::String guarded (Operation&& operation, const char* outOfMemory, const char* unexpected)
{
    try
    {
        return operation();
    }
    catch (...)
    {
        return prefixProjectError (currentFailureIsOutOfMemory() ? outOfMemory : unexpected);
    }
}
} // namespace

juce::String decodeImpulseResponses (const ProjectCatalog& catalog, const uint8_t* block,
                                     std::vector<ImpulseResponseAsset>& assets)
{
    // Sizes the output first so that asset k matches record k. On a CRC failure the assets decoded
    // so far stay filled, which is why both callers pass the vector of a local document.
    assets.resize (catalog.impulseResponses.size());

    for (size_t k = 0; k < catalog.impulseResponses.size(); ++k)
    {
        const auto& record = catalog.impulseResponses[k];
        // The catalog reader placed every payload inside the block.
        const auto* payload = block + record.payloadOffset;

        // Each payload is checked before conversion, so a corrupted asset is never deinterleaved.
        if (computeCrc32 (payload, record.payloadBytes) != record.crc32)
            return prefixProjectError ("per-IR CRC32 mismatch");

        auto& asset = assets[k];
        asset.id = record.id;
        asset.displayName = record.displayName;
        asset.sourceSampleRate = record.sourceSampleRate;
        asset.sourceUri = record.sourceUri;
        asset.licenseSpdx = record.licenseSpdx;
        asset.copyrightNotice = record.copyrightNotice;
        // setSize gives the buffer channels × frames floats, and deinterleave then overwrites
        // every one of them.
        asset.samples.setSize (record.channels, record.frames);
        deinterleave (payload, asset.samples);
    }

    return {};
}

juce::String decodeProjectImage (const void* image, size_t size, ProjectDocument& document,
                                 const ProjectLimits& limits)
{
    ProjectCatalog catalog;
    ProjectSectionSpans spans;

    if (auto failure = parseProjectImage (image, size, catalog, spans, limits); failure.isNotEmpty())
        return ensureProjectPrefix (failure);

    // Before anything large is allocated: the image, the largest bank the container
    // may decode to and the impulse responses exist at the same time.
    if (! workingSetFits (spans, limits))
        return prefixProjectError ("project exceeds the configured decode working-set limit");

    const auto header = readProjectHeader (spans.image);

    // Both whole-section CRCs come from the header. Either mismatch rejects the image before any
    // asset or container is decoded.
    if (computeCrc32 (spans.combo, spans.comboSize) != header.comboCrc32
        || computeCrc32 (spans.irBlock, spans.irBlockSize) != header.irBlockCrc32)
        return prefixProjectError ("Combo or IR payload CRC32 mismatch");

    ProjectDocument decoded;
    decoded.schemaVersion = catalog.schemaVersion;
    // Only the model, presets and sample groups are moved; catalog.impulseResponses stays intact
    // because decodeImpulseResponses reads it next.
    decoded.model = std::move (catalog.model);
    decoded.presets = std::move (catalog.presets);
    decoded.sampleGroups = std::move (catalog.sampleGroups);
    decoded.currentPresetId = catalog.currentPresetId;

    if (auto failure = decodeImpulseResponses (catalog, spans.irBlock, decoded.impulseResponses); failure.isNotEmpty())
        return failure;

    // The container reader's limits come from the project limits: the largest embedded container,
    // and the most bytes it may decode to.
    WmcReadLimits containerLimits;
    containerLimits.maxContainerBytes = limits.maxComboBytes;
    containerLimits.maxDecodedBytes = limits.maxDecodedComboBytes;

    auto containerRead = juce::Result::ok();
    // Failure is reported through containerRead, and decoded.combo is filled in place.
    readWmcView (containerRead, spans.combo, spans.comboSize, decoded.combo, containerLimits, decoderKey);

    if (containerRead.failed())
        return nestProjectMessage ("embedded Combo decode failed: ", containerRead.getErrorMessage());

    // Runs after the container read has filled decoded.combo, so the tone copied in here is the
    // last write to it.
    if (auto failure = resolveProjectSpeakerIrs (decoded); failure.isNotEmpty())
        return failure;

    if (auto failure = validateProjectDocument (decoded, limits); failure.isNotEmpty())
        return failure;

    // The only write to the caller's document; every earlier return leaves it as it was.
    document = std::move (decoded);
    return {};
}

juce::String resolveProjectSpeakerIrs (ProjectDocument& document)
{
    std::set<juce::String> ids;

    // Each id must be at most 256 UTF-8 bytes, non-blank, different from the identity id (which
    // indexOfSpeakerIr maps to 0 before looking at assets) and unique. For example, a second asset
    // with the id "cab-a" fails here.
    for (const auto& asset : document.impulseResponses)
        if (! isBoundedText (asset.id, speakerIdBytes, false) || asset.id == identitySpeakerIrId
            || ! ids.insert (asset.id).second)
            return prefixProjectError ("speaker IR ids are invalid or duplicated");

    // Indices are collected first and written only after every preset and the current preset have
    // resolved, so a failure leaves the presets unchanged.
    std::vector<std::pair<int, int>> indices;
    indices.reserve (document.presets.size());
    const Preset* current = nullptr;

    for (const auto& preset : document.presets)
    {
        const auto nearIndex = document.indexOfSpeakerIr (preset.speakerIrId);

        if (nearIndex < 0)
            return prefixProjectError ("preset " + preset.id + " references unknown speakerIrId " + preset.speakerIrId);

        const auto farIndex = document.indexOfSpeakerIr (preset.farSpeakerIrId);

        if (farIndex < 0)
            return prefixProjectError ("preset " + preset.id + " references unknown farSpeakerIrId "
                                       + preset.farSpeakerIrId);

        indices.emplace_back (nearIndex, farIndex);

        // If several presets share the current id, the first one wins.
        if (current == nullptr && preset.id == document.currentPresetId)
            current = &preset;
    }

    if (current == nullptr)
        return prefixProjectError ("currentPresetId does not resolve to a project preset");

    for (size_t i = 0; i < document.presets.size(); ++i)
    {
        document.presets[i].audio.irIndex = indices[i].first;
        document.presets[i].audio.farIrIndex = indices[i].second;
    }

    // The container keeps the tone of the preset whose projection it stores.
    document.combo.tone = current->audio;
    return {};
}

juce::String readProject (const ProjectSourceImage& image, ProjectDocument& document, const ProjectLimits& limits)
{
    // Both entry points share decodeProjectImage; they differ only in where the bytes come from
    // and in the wording of the exception messages.
    return guarded ([&] { return decodeProjectImage (image.getData(), image.getSize(), document, limits); },
                    "out of memory while reading the project", "unexpected exception while reading the project");
}

juce::String readProjectView (const void* image, size_t size, ProjectDocument& document, const ProjectLimits& limits)
{
    return guarded ([&] { return decodeProjectImage (image, size, document, limits); },
                    "out of memory while reading the project view",
                    "unexpected exception while reading the project view");
}
} // namespace lyr
