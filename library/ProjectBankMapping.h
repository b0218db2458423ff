#pragma once

#include "shared/Preset.h"
#include "shared/SampleBank.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lyr
{
// A preset's sample mapping against a project's shared bank: whether it can be built
// from the bank, whether the bank already is what it describes, and building it.
// No state and no lock: the caller owns the bank for the call (the message thread in
// the plug-in, before activation publishes the bank).

// The first sample of a bank with each id, found without a linear search. Refers to
// the bank's sample ids only by copy; valid while the bank's sample list is unchanged.
class BankSampleLookup
{
public:
    explicit BankSampleLookup (const SampleBank& bank);

    // Index of the first sample whose id equals `id`, or -1.
    int32_t find (const juce::String& id) const;

private:
    struct Hash
    {
        size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hashCode64(); }
    };

    std::unordered_map<juce::String, int32_t, Hash> firstIndexById;
};

// Whether the mapping can be built from the bank: a valid mapping of the bank's id,
// every region's sample present, enabled loops within their sample, and one root and
// one set of loop values per sample. Returns an empty text, the mapping validator's
// message unchanged, or a "LYR project: " message. `regionSamples`, when given,
// receives the bank sample index of every region (only on success).
[[nodiscard]] juce::String resolveMappingAgainstBank (const SampleMapping& mapping, const SampleBank& bank);
[[nodiscard]] juce::String resolveMappingAgainstBank (const SampleMapping& mapping, const SampleBank& bank,
                                                      const BankSampleLookup& lookup, std::vector<int32_t>* regionSamples = nullptr);

// True when the bank's regions, and the root and loop values of the samples they
// name, are exactly what the mapping describes (release sample indices aside).
bool mappingMatchesBank (const SampleMapping& mapping, const SampleBank& bank);

// Rebuilds the bank for one preset, in place: each used sample takes the root and
// loop values of its regions, the region list becomes one region per mapping region,
// and the region table is prepared. Returns an empty text, the mapping validator's
// message unchanged, or a "LYR project: " message. On failure the bank may already
// hold changed sample values; the caller discards it. `pcmCheck` is the preparation's:
// a bank whose values were checked when it was decoded need not be read again.
[[nodiscard]] juce::String applyPresetSampleMapping (const SampleMapping& mapping, SampleBank& bank,
                                                     SampleBank::PcmCheck pcmCheck = SampleBank::PcmCheck::readEveryValue);
} // namespace lyr
