/*
 * Builds and checks sample groups, which partition a project's presets by equal sample mapping.
 * deriveGroups walks the presets in order. For each one it searches the groups made so far for an
 * equal mapping, then either appends the preset's id there or opens a new numbered group.
 * classifySampleGroups wraps it so exceptions become messages. validateSampleGroups checks a given
 * list against the presets with an id map and two sets, and requires every preset to be claimed
 * exactly once by a group whose mapping equals its own. Every failure is a "LYR project: "
 * message.
 */
#include "library/ProjectSampleGroups.h"

#include "library/ProjectFieldReaders.h"
#include "library/ProjectFormat.h"
#include "shared/FailureText.h"

#include <map>
#include <new>
#include <set>

namespace lyr
{
namespace
{
juce::String deriveGroups (const std::vector<Preset>& presets, std::vector<SampleGroup>& groups,
                           uint64_t maxSampleGroups)
{
    if (presets.empty())
        return prefixProjectError ("cannot classify sample groups without presets");

    std::vector<SampleGroup> derived;

    for (const auto& preset : presets)
    {
        // A linear search over the groups made so far, comparing with SampleMapping's ==, so n
        // presets in g groups cost up to n x g comparisons.
        auto* group = [&]() -> SampleGroup* {
            for (auto& existing : derived)
                if (existing.mapping == preset.sampleMapping)
                    return &existing;

            return nullptr;
        }();

        if (group != nullptr)
        {
            group->presetIds.push_back (preset.id);
            continue;
        }

        // The limit is checked only when a new group is needed. With maxSampleGroups 2 and
        // mappings A, B, A, the third preset joins A and classification succeeds, but a third
        // distinct mapping fails. A limit of 0 fails on the first preset.
        if ((uint64_t) derived.size() >= maxSampleGroups)
            return prefixProjectError ("automatic sample-group classification exceeds its limit");

        // Numbers count from 1 in creation order: the second distinct mapping gets the id
        // "sample-group.2" and a display name made of the fixed prefix and the same number.
        const auto number = juce::String ((juce::int64) derived.size() + 1);
        SampleGroup created;
        created.id = "sample-group." + number;
        created.displayName = juce::String (juce::CharPointer_UTF8 ("\xe9\x87\x87\xe6\xa0\xb7\xe7\xbb\x84 ")) + number;
        created.mapping = preset.sampleMapping;
        created.presetIds.push_back (preset.id);
        derived.push_back (std::move (created));
    }

    // Only here is the caller's vector replaced; every early return leaves it as it was.
    groups = std::move (derived);
    return {};
}
} // namespace

bool isBoundedStableId (const juce::String& text)
{
    return isBoundedText (text, sampleGroupLimits::idBytes, false);
}

juce::String classifySampleGroups (const std::vector<Preset>& presets, std::vector<SampleGroup>& groups,
                                   uint64_t maxSampleGroups)
{
    try
    {
        return deriveGroups (presets, groups, maxSampleGroups);
    }
    catch (...)
    {
        // Allocation failures while copying mappings or ids end up here as a message instead of
        // propagating.
        return prefixProjectError (describeCurrentFailure ("classifying sample groups", FailureWording::clauseWithFailure));
    }
}

juce::String validateSampleGroups (const std::vector<SampleGroup>& groups, const std::vector<Preset>& presets,
                                   uint64_t maxSampleGroups)
{
    // An empty list is refused here, so callers with optional groups check emptiness first.
    if (groups.empty() || (uint64_t) groups.size() > maxSampleGroups)
        return prefixProjectError ("sample group count is invalid");

    // The first preset with each id; presets are unique by id wherever this runs.
    std::map<juce::String, const Preset*> presetsById;

    for (const auto& preset : presets)
        presetsById.emplace (preset.id, &preset);

    std::set<juce::String> groupIds;
    std::set<juce::String> claimedPresetIds;

    for (const auto& group : groups)
    {
        if (! isBoundedText (group.id, sampleGroupLimits::idBytes, false)
            || ! isBoundedText (group.displayName, sampleGroupLimits::nameBytes, false)
            || ! groupIds.insert (group.id).second)
            return prefixProjectError ("sample group ids/names must be bounded and unique");

        if (auto failure = group.mapping.validate(); failure.isNotEmpty())
            return prefixProjectError ("sample group mapping is invalid: " + failure);

        // A group naming more ids than there are presets must repeat one, so it is refused before
        // the per-id loop.
        if (group.presetIds.size() > presets.size())
            return prefixProjectError ("sample group references too many presets");

        // Claimed by this group or an earlier one: either way a second claim is a duplicate.
        for (const auto& presetId : group.presetIds)
        {
            const auto found = presetsById.find (presetId);

            if (found == presetsById.end() || ! claimedPresetIds.insert (presetId).second)
                return prefixProjectError ("sample group contains an unknown or duplicate preset id");

            if (found->second->sampleMapping != group.mapping)
                return prefixProjectError ("sample group mapping disagrees with a referenced preset");
        }
    }

    // Each claim was both known and new, so the claimed set holds every preset id exactly when the
    // sizes match. With presets P1 and P2 and groups claiming only P1, this fails.
    if (claimedPresetIds.size() != presets.size())
        return prefixProjectError ("every preset must belong to exactly one sample group");

    return {};
}
} // namespace lyr
