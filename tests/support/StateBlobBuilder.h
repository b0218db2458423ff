#pragma once

#include "support/ExpectedParameters.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace lyr::test
{
// Host-state blobs ("LYR_STATE" value trees in JUCE's stream form) as each schema
// version of the instrument wrote them. The parameter ids of older versions are
// written out here from the history of the state format, independently of the
// migration code under test: version v holds every current id except those that
// arrived after v.
struct ParameterArrival
{
    const char* id;
    int version; // the first schema version whose trees hold the id
};

inline constexpr ParameterArrival parameterArrivals[] = {
    { "sampleBitDepth", 6 },
    { "sampleInterpolationMode", 7 },
    { "farIrIndex", 7 },
    { "irDistanceMix", 7 },
    { "lfoEnabled", 10 },
    { "standardPitchInputMode", 10 },
    { "standardPitchCents", 10 },
    { "standardPitchA4Hz", 10 },
    { "standardPitchCrystalKHz", 10 },
    { "filterEnabled", 10 },
    { "filterEnvelopeAmountOctaves", 10 },
    { "filterEnvelopeAttackMs", 10 },
    { "filterEnvelopeDecayMs", 10 },
    { "filterEnvelopeSustain", 10 },
    { "filterEnvelopeReleaseMs", 10 },
    { "filterEnvelopeCurve", 10 },
    { "irEnabled", 10 },
    { "saturationEnabled", 10 },
    { "retriggerCutoffEnabled", 10 },
    { "retriggerCutoffMs", 10 },
    { "triggerDelayMs", 10 },
    { "envelopeDecayCurve", 10 },
    { "envelopeReleaseCurve", 10 },
    { "envelopeReleaseMinimumLevel", 10 },
    { "filterEnvelopeDecayCurve", 10 },
    { "filterEnvelopeReleaseCurve", 10 },
    { "filterVelocityMinimumPercent", 11 },
    { "reducerPostFilterEnabled", 12 },
    { "reducerPostFilterCutoffPercent", 12 },
    { "reducerPostFilterSlope", 12 },
    { "sampleFirOrder", 13 },
    { "filterVelocityMode", 14 },
    { "reverbEnabled", 15 },
    { "reverbDryWet", 15 },
    { "reverbRoomSize", 15 },
    { "reverbDamping", 15 },
    { "reverbWidth", 15 },
    { "reverbFreeze", 15 },
};

inline constexpr int newestStateSchema = 15;

inline int arrivalVersionOf (const std::string& id)
{
    for (const auto& a : parameterArrivals)
        if (id == a.id)
            return a.version;

    return std::numeric_limits<int>::min(); // present in every version, even one stored as negative
}

// The ids a tree saved at `schemaVersion` holds, in current parameter order.
inline std::vector<std::string> parameterIdsOfSchema (int schemaVersion)
{
    std::vector<std::string> ids;

    for (const auto& p : lyr::test::expectedParameters)
        if (arrivalVersionOf (p.id) <= schemaVersion)
            ids.push_back (p.id);

    return ids;
}

inline double defaultValueOf (const std::string& id)
{
    for (const auto& p : lyr::test::expectedParameters)
        if (id == p.id)
            return p.defaultValue;

    return 0.0;
}

// A saved "PARAMETERS" tree: one "PARAM" node per id of the version, each with its
// default unless `values` gives another; ids in `omit` are left out, and `values`
// entries for ids the version lacks are added at the end (to build damaged trees).
struct SavedParameters
{
    int schemaVersion = newestStateSchema;
    std::map<std::string, juce::var> values {};
    std::vector<std::string> omit {};

    juce::ValueTree build() const
    {
        juce::ValueTree tree ("PARAMETERS");
        std::map<std::string, juce::var> pending (values);

        for (const auto& id : parameterIdsOfSchema (schemaVersion))
        {
            if (std::find (omit.begin(), omit.end(), id) != omit.end())
                continue;

            juce::var value (defaultValueOf (id));

            if (auto it = pending.find (id); it != pending.end())
            {
                value = it->second;
                pending.erase (it);
            }

            tree.appendChild (paramNode (id, value), nullptr);
        }

        for (const auto& [id, value] : pending)
            tree.appendChild (paramNode (id, value), nullptr);

        return tree;
    }

    static juce::ValueTree paramNode (const std::string& id, const juce::var& value)
    {
        juce::ValueTree node ("PARAM");
        node.setProperty ("id", juce::String (id), nullptr);
        node.setProperty ("value", value, nullptr);
        return node;
    }
};

// The root's properties after "schemaVersion", in the order given. The defaults name
// the silent initial preset and bank; older writers named the bank key "activeBankId".
struct StateProperties
{
    std::vector<std::pair<std::string, juce::var>> entries {
        { "currentProgram", 0 },
        { "hostProgram", 0 },
        { "currentProgramId", "builtin.init-silent" },
        { "activePresetId", "builtin.init-silent" },
        { "requestedBankId", "unassigned.silent" },
    };

    StateProperties& set (const std::string& name, const juce::var& value)
    {
        for (auto& e : entries)
            if (e.first == name)
                return e.second = value, *this;

        entries.emplace_back (name, value);
        return *this;
    }

    StateProperties& remove (const std::string& name)
    {
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.first == name; }),
                       entries.end());
        return *this;
    }
};

// A "LYR_STATE" tree: "schemaVersion", the properties, then the parameter tree.
inline juce::ValueTree makeStateTree (int schemaVersion, const juce::ValueTree& parameters,
                                      const StateProperties& properties = {})
{
    juce::ValueTree root ("LYR_STATE");
    root.setProperty ("schemaVersion", schemaVersion, nullptr);

    for (const auto& [name, value] : properties.entries)
        root.setProperty (juce::Identifier (name), value, nullptr);

    if (parameters.isValid())
        root.appendChild (parameters, nullptr);

    return root;
}

inline juce::MemoryBlock toBlob (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// The small blob an instrument of `schemaVersion` would have saved with default tone
// values, changed by `values`.
inline juce::MemoryBlock olderStateBlob (int schemaVersion, std::map<std::string, juce::var> values = {},
                                         const StateProperties& properties = {})
{
    SavedParameters saved;
    saved.schemaVersion = schemaVersion;
    saved.values = std::move (values);
    return toBlob (makeStateTree (schemaVersion, saved.build(), properties));
}
} // namespace lyr::test
