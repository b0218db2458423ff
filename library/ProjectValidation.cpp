/*
 * Checks a whole project document and returns the first failure. validateProjectDocument runs in a
 * fixed order: schema and model; the embedded container's presence, representability, bank
 * validity and resident size; preset count and any sample groups; the IR assets; size estimates
 * from counts alone; each preset against the bank and the assets; and finally the current preset
 * against the container. Later steps reuse values from earlier ones: the size estimates take the
 * resident size and the IR total computed before them. validateProject wraps it so nothing is
 * thrown.
 */
#include "library/ProjectValidation.h"

#include "library/ProjectCatalog.h"
#include "library/ProjectFieldReaders.h"
#include "library/ProjectFormat.h"
#include "library/ProjectMessages.h"
#include "library/WmcWriteCheck.h"
#include "shared/FailureText.h"
#include "shared/ImpulseResponseLimits.h"
#include "shared/ParameterTable.h"

#include <cmath>
#include <new>
#include <optional>
#include <set>

namespace lyr
{
namespace
{
using IrLimits = SpeakerImpulseResponseLimits;

// Sums that stay invalid once a step overflows.
class CheckedSum
{
public:
    CheckedSum& add (uint64_t value) noexcept
    {
        // On overflow the builtin still stores a wrapped sum, so the flag, not the total, carries
        // the result. Once the flag is false, the short-circuit skips every later add.
        valid = valid && ! __builtin_add_overflow (total, value, &total);
        return *this;
    }

    // Two separately checked adds, so an overflow of 2 x value is caught as well.
    CheckedSum& addTwice (uint64_t value) noexcept { return add (value).add (value); }

    bool isAtMost (uint64_t limit) const noexcept { return valid && total <= limit; }

private:
    uint64_t total = 0;
    bool valid = true;
};

bool isValidAssetRecord (const ImpulseResponseAsset& asset)
{
    const auto channels = asset.samples.getNumChannels();
    const auto frames = asset.samples.getNumSamples();

    return isBoundedText (asset.id, IrLimits::maxIdBytes, false)
        && asset.id != identitySpeakerIrId
        && isBoundedText (asset.displayName, IrLimits::maxNameBytes, false)
        && std::isfinite (asset.sourceSampleRate)
        && asset.sourceSampleRate >= 1000.0 && asset.sourceSampleRate <= 768000.0
        && channels >= 1 && channels <= 2
        && frames >= 1 && frames <= IrLimits::maxFrames
        && isBoundedText (asset.sourceUri, IrLimits::maxUriBytes, true)
        && isBoundedText (asset.licenseSpdx, IrLimits::maxLicenseBytes, true)
        && isBoundedText (asset.copyrightNotice, IrLimits::maxCopyrightBytes, true);
}

bool samplesAreBounded (const juce::AudioBuffer<float>& buffer)
{
    bool bounded = true;

    // No early exit: every value of every channel is read, even after one has failed.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* values = buffer.getReadPointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            bounded &= std::abs (values[i]) <= IrLimits::maxMagnitude; // NaN fails
    }

    return bounded;
}

// Step 10: the assets one by one; `payloadBytes` receives their running total.
juce::String validateAssets (const std::vector<ImpulseResponseAsset>& assets, const ProjectLimits& limits,
                             uint64_t& payloadBytes)
{
    std::set<juce::String> ids;
    uint64_t total = 0;

    for (const auto& asset : assets)
    {
        if (! isValidAssetRecord (asset))
            return prefixProjectError ("project contains an invalid IR asset");

        if (! ids.insert (asset.id).second)
            return prefixProjectError ("IR ids must be unique");

        uint64_t bytes = 0;
        // An asset's payload is channels x frames x 4 bytes, so a stereo asset of 48000 frames
        // adds 384000. Each step is overflow-checked, and the running total is compared with
        // maxIrBlockBytes after every asset, so the first asset that passes the limit fails there.
        const bool fits = ! __builtin_mul_overflow ((uint64_t) asset.samples.getNumChannels(),
                                                    (uint64_t) asset.samples.getNumSamples(), &bytes)
            && ! __builtin_mul_overflow (bytes, uint64_t { 4 }, &bytes)
            && ! __builtin_add_overflow (total, bytes, &total);

        if (! fits || total > limits.maxIrBlockBytes)
            return prefixProjectError ("IR payload exceeds the configured size limit");

        // The PCM scan comes last, so an asset that fails a cheap check is refused before its
        // samples are read.
        if (! samplesAreBounded (asset.samples))
            return prefixProjectError ("IR PCM contains a non-finite or unbounded value");
    }

    // Written only once every asset has passed.
    payloadBytes = total;
    return {};
}

// The PCM bytes the container writer would encode: channels x frames x bytes per value.
std::optional<uint64_t> encodedPcmBytes (const SampleBank& bank)
{
    uint64_t total = 0;

    for (const auto& sample : bank.samples)
    {
        uint64_t bytes = 0;

        // Bytes per value is storageBitDepth / 8: a 24-bit stereo sample of 1000 frames gives 2 x
        // 1000 x 3 = 6000. Any overflow yields nullopt rather than a wrapped total.
        if (__builtin_mul_overflow ((uint64_t) sample.numChannels, (uint64_t) sample.channelData[0].size(), &bytes)
            || __builtin_mul_overflow (bytes, (uint64_t) sample.storageBitDepth / 8, &bytes)
            || __builtin_add_overflow (total, bytes, &total))
            return std::nullopt;
    }

    return total;
}

// Step 11: the container that writing would produce, and the working sets of writing
// and of decoding it again, from counts alone.
juce::String validateSizeEstimates (const SampleBank& bank, uint64_t residentBytes, uint64_t irBytes,
                                    const ProjectLimits& limits)
{
    const auto pcm = encodedPcmBytes (bank);

    if (! pcm.has_value())
        return prefixProjectError ("encoded Combo PCM size overflows");

    const auto p = *pcm;

    // The sum is first tested against UINT64_MAX so it cannot wrap before it is compared with
    // maxComboBytes.
    if (p > UINT64_MAX - projectContainerOverheadBytes || p + projectContainerOverheadBytes > limits.maxComboBytes)
        return prefixProjectError ("estimated embedded Combo size exceeds its configured limit");

    // g is the estimated embedded container: its PCM plus the fixed overhead.
    const auto g = p + projectContainerOverheadBytes;

    // The serialization working set as counted here: the container, the resident bank, the IR
    // payload and two further copies of the PCM.
    if (! CheckedSum().add (g).add (residentBytes).add (irBytes).addTwice (p).isAtMost (limits.maxDecodeWorkingSetBytes))
        return prefixProjectError ("project exceeds the configured serialization working-set limit");

    // The decoding working set: the resident bank, the IR payload twice, the container twice and
    // one more overhead. With no PCM, no IRs and resident size r, this is r + 3 x overhead.
    const auto workingSet = CheckedSum().add (residentBytes).addTwice (irBytes).addTwice (g).add (projectContainerOverheadBytes);

    if (! workingSet.isAtMost (limits.maxDecodeWorkingSetBytes))
        return prefixProjectError ("project exceeds the configured container working-set limit");

    return {};
}

// Step 12: each preset on its own and against the bank and the assets.
juce::String validatePresets (const ProjectDocument& document, const SampleBank& bank)
{
    // The lookup is built once and shared by every preset's mapping resolution.
    const BankSampleLookup lookup (bank);
    std::set<juce::String> ids;

    for (const auto& preset : document.presets)
    {
        if (auto failure = preset.validate(); failure.isNotEmpty())
            return nestProjectMessage ("preset is invalid: ", failure);

        if (! ids.insert (preset.id).second)
            return prefixProjectError ("preset ids must be unique within a project");

        if (auto failure = resolveMappingAgainstBank (preset.sampleMapping, bank, lookup); failure.isNotEmpty())
            return nestProjectMessage ("preset sampleMapping does not resolve against the shared Combo assets: ", failure);

        const auto nearIndex = document.indexOfSpeakerIr (preset.speakerIrId);

        // The id must resolve and land on the index stored in the preset's audio parameters. A
        // preset whose id resolves to 2 while irIndex is 3 fails. A negative result means the id
        // did not resolve.
        if (nearIndex < 0 || nearIndex != preset.audio.irIndex)
            return prefixProjectError ("preset speakerIrId is unresolved or disagrees with irIndex");

        const auto farIndex = document.indexOfSpeakerIr (preset.farSpeakerIrId);

        // The far speaker id follows the same rule against farIrIndex.
        if (farIndex < 0 || farIndex != preset.audio.farIrIndex)
            return prefixProjectError ("preset farSpeakerIrId is unresolved or disagrees with farIrIndex");
    }

    return {};
}
} // namespace

bool sameProjectTone (const ToneParameters& a, const ToneParameters& b)
{
    return sameParameterValues (a, b);
}

juce::String validateProjectDocument (const ProjectDocument& document, const ProjectLimits& limits)
{
    if (document.schemaVersion != 1)
        return prefixProjectError ("unsupported project schema version");

    if (auto failure = validateProjectModel (document.model, limits); failure.isNotEmpty())
        return ensureProjectPrefix (failure);

    const auto* bank = document.combo.sampleBank.get();

    if (bank == nullptr)
        return prefixProjectError ("project has no Combo bank");

    auto comboCheck = juce::Result::ok();
    // validateComboDocument reports through the Result passed by reference, which starts as ok.
    validateComboDocument (comboCheck, document.combo);

    if (comboCheck.failed())
        return nestProjectMessage ("Combo bank cannot be represented as WMC/EWMC v1: ", comboCheck.getErrorMessage());

    juce::String bankError;

    if (! SampleBank::validate (*bank, bankError))
        return nestProjectMessage ("Combo bank is invalid: ", bankError);

    // The estimate is kept for validateSizeEstimates below; an empty optional counts as over the
    // limit.
    const auto resident = SampleBank::estimateResidentBytes (*bank);

    if (! resident.has_value() || *resident > limits.maxDecodedComboBytes)
        return prefixProjectError ("decoded Combo bank exceeds the configured memory limit");

    if (document.presets.empty() || (uint64_t) document.presets.size() > limits.maxPresets)
        return prefixProjectError ("project preset count is invalid");

    // Groups are optional in a document, since the writer can derive them, so they are checked
    // only when present.
    if (! document.sampleGroups.empty())
        if (auto failure = validateSampleGroups (document.sampleGroups, document.presets, limits.maxSampleGroups);
            failure.isNotEmpty())
            return ensureProjectPrefix (failure);

    // Checked before validateAssets, so an overlong list is refused before any asset is scanned.
    if (document.impulseResponses.size() > maxProjectImpulseResponses)
        return prefixProjectError ("project contains more than 15 non-identity IR assets");

    uint64_t irBytes = 0;

    if (auto failure = validateAssets (document.impulseResponses, limits, irBytes); failure.isNotEmpty())
        return failure;

    if (auto failure = validateSizeEstimates (*bank, *resident, irBytes, limits); failure.isNotEmpty())
        return failure;

    if (auto failure = validatePresets (document, *bank); failure.isNotEmpty())
        return failure;

    const auto* current = document.findCurrentPreset();

    if (current == nullptr)
        return prefixProjectError ("currentPresetId does not resolve to a project preset");

    // The container holds the current preset's state. Its bank must match the current mapping, and
    // its tone must equal the current tone under sameProjectTone.
    if (! mappingMatchesBank (current->sampleMapping, *bank))
        return prefixProjectError ("current preset sampleMapping must match the embedded Combo projection");

    if (! sameProjectTone (current->audio, document.combo.tone))
        return prefixProjectError ("Combo tone must equal the current preset tone");

    return {};
}

juce::String validateProject (const ProjectDocument& document, const ProjectLimits& limits)
{
    try
    {
        return validateProjectDocument (document, limits);
    }
    catch (...)
    {
        // Any exception from the checks, including allocation failure in the sets and maps,
        // becomes a message here.
        return prefixProjectError (describeCurrentFailure ("validating the project", FailureWording::clauseWithException));
    }
}
} // namespace lyr
