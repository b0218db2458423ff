/*
 * Checks a preset's sample mapping against a project's shared sample bank and rebuilds the bank's
 * regions from it. Both resolveMappingAgainstBank overloads rely on resolveRegions to turn each
 * mapping region into a bank sample index through a BankSampleLookup. applyPresetSampleMapping
 * resolves first, then writes root and loop values into the resolved samples, replaces the region
 * list and prepares the bank for realtime use. mappingMatchesBank only compares, using the region
 * and sample comparison helpers. Every public entry point catches exceptions and returns failures
 * as message text.
 */
#include "library/ProjectBankMapping.h"

#include "library/ProjectFormat.h"
#include "library/ProjectMessages.h"
#include "shared/EnvelopeMultipliers.h"
#include "shared/FailureText.h"

#include <new>

namespace lyr
{
namespace
{
// Compares only the five per-sample values a region fixes. Two regions naming one sample must
// agree on all of them, or the later region would overwrite the first when the mapping is applied.
bool sameRootAndLoop (const SampleMappingRegion& a, const SampleMappingRegion& b) noexcept
{
    return a.rootMidiNote == b.rootMidiNote
        && a.loopEnabled == b.loopEnabled
        && a.loopStartFrame == b.loopStartFrame
        && a.loopEndFrame == b.loopEndFrame
        && a.loopCrossfadeFrames == b.loopCrossfadeFrames;
}

// Walks the regions in order and stops at the first failure, so the message names the first
// offending region. For example, regions A, B, A in which the second A changes rootMidiNote fail
// at the third region. regionSamples is written only after every region has passed, so the
// caller's vector is left untouched on failure.
juce::String resolveRegions (const SampleMapping& mapping, const SampleBank& bank, const BankSampleLookup& lookup,
                             std::vector<int32_t>* regionSamples)
{
    // The mapping validator's words reach the caller as they are.
    if (auto failure = mapping.validate(); failure.isNotEmpty())
        return failure;

    // Checked after validation, so an invalid mapping reports the validator's message rather than
    // a bank id mismatch.
    if (mapping.encryptedBankId != bank.bankId)
        return prefixProjectError ("sample mapping bank id does not match the shared sample library");

    std::vector<int32_t> samples;
    samples.reserve (mapping.regions.size());
    // The region that first used each sample fixes its root and loop values.
    std::unordered_map<int32_t, const SampleMappingRegion*> fixedBy;

    for (const auto& region : mapping.regions)
    {
        // find returns the first bank sample with that id, so duplicate ids in the bank always
        // resolve to the lowest index.
        const auto index = lookup.find (region.encryptedObjectId);

        if (index < 0)
            return prefixProjectError ("mapping references a sample that is not present in the shared library: "
                                       + region.encryptedObjectId);

        const auto& sample = bank.samples[(size_t) index];

        // The loop end is compared with the frame count in 64 bits. A disabled loop's frame values
        // are not checked here.
        if (region.loopEnabled && (int64_t) region.loopEndFrame > sample.getFrameCount())
            return prefixProjectError ("mapping sustain loop exceeds sample length: " + region.encryptedObjectId);

        // emplace keeps the first region seen for each index. On a repeat, first is false and
        // entry points to that earlier region, and every later use of the sample is compared
        // against it.
        const auto [entry, first] = fixedBy.emplace (index, &region);

        if (! first && ! sameRootAndLoop (*entry->second, region))
            return prefixProjectError ("one sample cannot use conflicting root/loop metadata within one preset: "
                                       + region.encryptedObjectId);

        samples.push_back (index);
    }

    if (regionSamples != nullptr)
        *regionSamples = std::move (samples);

    return {};
}

// releaseSampleIndex is always -1, so no region built here has a release sample;
// mappingMatchesBank accordingly refuses mapping regions that name one.
BankRegion bankRegionFor (const SampleMappingRegion& region, int32_t sampleIndex) noexcept
{
    BankRegion result;
    result.keyLow = region.keyLow;
    result.keyHigh = region.keyHigh;
    result.velocityLow = region.velocityLow;
    result.velocityHigh = region.velocityHigh;
    result.sampleIndex = sampleIndex;
    result.releaseSampleIndex = -1;
    result.coarseTuneSemitones = region.coarseTuneSemitones;
    result.tuneCents = region.tuneCents;
    result.gainDb = region.gainDb;
    copyEnvelopeMultipliers (region, result);
    return result;
}

// Compares the fields bankRegionFor copies, so a region it built matches its source; the sample
// indices are left to the caller.
bool regionMatches (const BankRegion& b, const SampleMappingRegion& m) noexcept
{
    return b.keyLow == m.keyLow && b.keyHigh == m.keyHigh
        && b.velocityLow == m.velocityLow && b.velocityHigh == m.velocityHigh
        && b.coarseTuneSemitones == m.coarseTuneSemitones
        && b.tuneCents == m.tuneCents && b.gainDb == m.gainDb
        && envelopeMultipliersEqual (b, m);
}

// Checks that the sample a region names carries that region's id, plus the root and loop values
// applyPresetSampleMapping writes into it.
bool sampleMatches (const BankSample& s, const SampleMappingRegion& m) noexcept
{
    return s.id == m.encryptedObjectId
        && s.rootMidiNote == m.rootMidiNote
        && s.loopEnabled == m.loopEnabled
        && s.loopStartFrame == m.loopStartFrame
        && s.loopEndFrame == m.loopEndFrame
        && s.loopCrossfadeFrames == m.loopCrossfadeFrames;
}
} // namespace

// Fills the map in one pass; reserving first avoids rehashing while it fills.
BankSampleLookup::BankSampleLookup (const SampleBank& bank)
{
    firstIndexById.reserve (bank.samples.size());

    for (size_t i = 0; i < bank.samples.size(); ++i)
        firstIndexById.emplace (bank.samples[i].id, (int32_t) i); // a later duplicate does not replace the first
}

int32_t BankSampleLookup::find (const juce::String& id) const
{
    const auto found = firstIndexById.find (id);
    return found == firstIndexById.end() ? -1 : found->second;
}

// Catches any exception from validation, lookup or the vector and returns it as a project message,
// so callers of this overload only receive text.
juce::String resolveMappingAgainstBank (const SampleMapping& mapping, const SampleBank& bank,
                                        const BankSampleLookup& lookup, std::vector<int32_t>* regionSamples)
{
    try
    {
        return resolveRegions (mapping, bank, lookup, regionSamples);
    }
    catch (...)
    {
        return prefixProjectError (describeCurrentFailure ("resolving preset sample mapping", FailureWording::clauseWithFailure));
    }
}

// Builds a lookup just for this call, inside the try, so a failure to allocate it is reported the
// same way as a resolution failure.
juce::String resolveMappingAgainstBank (const SampleMapping& mapping, const SampleBank& bank)
{
    try
    {
        const BankSampleLookup lookup (bank);
        return resolveMappingAgainstBank (mapping, bank, lookup);
    }
    catch (...)
    {
        return prefixProjectError (describeCurrentFailure ("resolving preset sample mapping", FailureWording::clauseWithFailure));
    }
}

// Regions are compared by position: bank region i must match mapping region i, so the same regions
// in another order count as a mismatch. A sampleIndex out of range makes the bank a mismatch
// instead of being read.
bool mappingMatchesBank (const SampleMapping& mapping, const SampleBank& bank)
{
    if (mapping.encryptedBankId != bank.bankId || bank.regions.size() != mapping.regions.size())
        return false;

    for (size_t i = 0; i < bank.regions.size(); ++i)
    {
        const auto& b = bank.regions[i];
        const auto& m = mapping.regions[i];

        if (b.sampleIndex < 0 || (size_t) b.sampleIndex >= bank.samples.size())
            return false;

        if (m.releaseObjectId.isNotEmpty() || ! regionMatches (b, m)
            || ! sampleMatches (bank.samples[(size_t) b.sampleIndex], m))
            return false;
    }

    return true;
}

juce::String applyPresetSampleMapping (const SampleMapping& mapping, SampleBank& bank, SampleBank::PcmCheck pcmCheck)
{
    try
    {
        std::vector<int32_t> regionSamples;

        {
            // The lookup is destroyed at the end of this block, before the loop below changes
            // samples.
            const BankSampleLookup lookup (bank);

            if (auto failure = resolveMappingAgainstBank (mapping, bank, lookup, &regionSamples); failure.isNotEmpty())
                return failure;
        }

        std::vector<BankRegion> regions;
        regions.reserve (mapping.regions.size());

        for (size_t i = 0; i < mapping.regions.size(); ++i)
        {
            const auto& region = mapping.regions[i];
            // After a successful resolve, regionSamples holds one valid index per mapping region,
            // so indexing both by i stays in range. Regions that share a sample write identical
            // values, because resolveRegions checked that they agree.
            auto& sample = bank.samples[(size_t) regionSamples[i]];
            sample.rootMidiNote = region.rootMidiNote;
            sample.loopEnabled = region.loopEnabled;
            sample.loopStartFrame = region.loopStartFrame;
            sample.loopEndFrame = region.loopEndFrame;
            sample.loopCrossfadeFrames = region.loopCrossfadeFrames;
            regions.push_back (bankRegionFor (region, regionSamples[i]));
        }

        // The old region list is replaced only after every new region is built; the sample values
        // have already changed by this point.
        bank.regions = std::move (regions);

        juce::String error;

        // If preparation fails, the bank keeps the new regions and sample values, and the
        // preparation's error is nested after a fixed clause.
        if (! SampleBank::prepareForRealtime (bank, error, nullptr, nullptr, pcmCheck))
            return nestProjectMessage ("mapped sample bank is not realtime-valid: ", error);

        return {};
    }
    catch (...)
    {
        return prefixProjectError (describeCurrentFailure ("applying preset sample mapping", FailureWording::clauseWithFailure));
    }
}
} // namespace lyr
