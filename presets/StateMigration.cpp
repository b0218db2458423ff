#include "presets/StateMigration.h"

#include "shared/ToneChoices.h"

#include <cmath>
#include <initializer_list>
#include <limits>
#include <unordered_set>

namespace lyr
{
namespace
{
const juce::Identifier paramNodeType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

struct DefaultValue
{
    const char* id;
    double value;
};

// Only string ids can name a parameter; any other type never matches.
bool hasParameterId (const juce::ValueTree& node, const juce::String& parameterId)
{
    const auto& id = node.getProperty (idProperty);
    return id.isString() && id.toString() == parameterId;
}

juce::ValueTree findParameterNode (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (const auto& child : tree)
        if (hasParameterId (child, parameterId))
            return child;

    return {};
}

bool ensureAll (juce::ValueTree& saved, const juce::ValueTree& live, std::initializer_list<DefaultValue> values)
{
    for (const auto& v : values)
        if (! ensureParameterWithDefault (saved, live, v.id, v.value))
            return false;

    return true;
}

// Each step brings the tree from the version below its number up to that number.

bool addReverb (juce::ValueTree& saved, const juce::ValueTree& live, int)
{
    return ensureAll (saved, live,
                      { { "reverbEnabled", 0.0 }, { "reverbDryWet", 0.25 }, { "reverbRoomSize", 0.5 }, { "reverbDamping", 0.5 }, { "reverbWidth", 1.0 }, { "reverbFreeze", 0.0 } });
}

bool addFilterVelocityMode (juce::ValueTree& saved, const juce::ValueTree& live, int)
{
    return ensureAll (saved, live, { { "filterVelocityMode", 0.0 } });
}

// Interpolation mode 4 was linear with a third-order FIR before the order became a
// parameter of its own; any other mode read plainly.
bool splitFirOrderFromInterpolationMode (juce::ValueTree& saved, const juce::ValueTree& live, int)
{
    const double mode = std::round (readParameterValue (saved, "sampleInterpolationMode", 1.0));

    if (mode == (double) legacyInterpolationModeValue)
    {
        findParameterNode (saved, "sampleInterpolationMode")
            .setProperty (valueProperty, (double) valueOf (SampleInterpolationMode::linearOrLanczos), nullptr);
        return ensureAll (saved, live, { { "sampleFirOrder", 3.0 } });
    }

    return ensureAll (saved, live, { { "sampleFirOrder", 0.0 } });
}

bool addReducerPostFilter (juce::ValueTree& saved, const juce::ValueTree& live, int)
{
    return ensureAll (saved, live,
                      { { "reducerPostFilterEnabled", 0.0 }, { "reducerPostFilterCutoffPercent", 100.0 }, { "reducerPostFilterSlope", 1.0 } });
}

bool addFilterVelocityMinimum (juce::ValueTree& saved, const juce::ValueTree& live, int)
{
    return ensureAll (saved, live, { { "filterVelocityMinimumPercent", 100.0 } });
}

bool addEnvelopeAndPitchGroups (juce::ValueTree& saved, const juce::ValueTree& live, int version)
{
    if (version <= 5 && ! ensureAll (saved, live, { { "sampleBitDepth", 16.0 } }))
        return false;

    if (version <= 6
        && ! ensureAll (saved, live,
                        { { "sampleInterpolationMode", 1.0 }, { "farIrIndex", 0.0 }, { "irDistanceMix", 0.0 } }))
        return false;

    // The adds run in this order so that the filter curve read below sees the value
    // this step may just have added.
    if (! ensureAll (saved, live,
                     { { "lfoEnabled", 1.0 },
                       { "standardPitchInputMode", 0.0 },
                       { "standardPitchCents", 0.0 },
                       { "standardPitchA4Hz", 440.0 },
                       { "standardPitchCrystalKHz", 32000.0 },
                       { "filterEnabled", 1.0 },
                       { "filterEnvelopeAmountOctaves", 0.0 },
                       { "filterEnvelopeAttackMs", 5.0 },
                       { "filterEnvelopeDecayMs", 120.0 },
                       { "filterEnvelopeSustain", 0.0 },
                       { "filterEnvelopeReleaseMs", 250.0 },
                       { "filterEnvelopeCurve", 1.0 },
                       { "irEnabled", 1.0 },
                       { "saturationEnabled", 1.0 },
                       { "retriggerCutoffEnabled", 0.0 },
                       { "retriggerCutoffMs", 0.0 },
                       { "triggerDelayMs", 0.0 } }))
        return false;

    // The oldest trees may lack the attack curve as well: they played it exponential,
    // and without the node the tree would fall one short of the live parameter count.
    if (! ensureAll (saved, live, { { "envelopeCurve", 1.0 } }))
        return false;

    // Decay and release shared the attack curve until they got curves of their own.
    const double envelopeCurve = readParameterValue (saved, "envelopeCurve", 1.0);
    const double filterCurve = readParameterValue (saved, "filterEnvelopeCurve", 1.0);

    return ensureAll (saved, live,
                      { { "envelopeDecayCurve", envelopeCurve },
                        { "envelopeReleaseCurve", envelopeCurve },
                        { "envelopeReleaseMinimumLevel", 0.0 },
                        { "filterEnvelopeDecayCurve", filterCurve },
                        { "filterEnvelopeReleaseCurve", filterCurve } });
}

struct MigrationStep
{
    int version; // runs for trees saved below this version
    bool (*apply) (juce::ValueTree&, const juce::ValueTree&, int savedVersion);
};

// Newest first: a tree saved at version v runs every step numbered above v.
constexpr MigrationStep migrationLadder[] = {
    { 15, addReverb },
    { 14, addFilterVelocityMode },
    { 13, splitFirOrderFromInterpolationMode },
    { 12, addReducerPostFilter },
    { 11, addFilterVelocityMinimum },
    { 10, addEnvelopeAndPitchGroups },
};

// A float may sit a few of its own steps away from the grid a stepped range snaps to.
bool isNearLegalValue (const juce::NormalisableRange<float>& range, float value)
{
    if (! (range.interval > 0.0f))
        return true;

    const double moved = std::abs ((double) range.snapToLegalValue (value) - (double) value);
    const double allowed = 4.0 * std::ldexp (1.0, -23) * std::max (std::abs ((double) value), 1.0);
    return moved <= allowed;
}

bool isAcceptableValue (const juce::var& value, const juce::RangedAudioParameter& parameter)
{
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return false;

    const double asDouble = (double) value;

    // Beyond the float range the narrowing below would not be defined.
    if (! std::isfinite (asDouble) || std::abs (asDouble) > (double) std::numeric_limits<float>::max())
        return false;

    const auto asFloat = (float) asDouble;
    const auto& range = parameter.getNormalisableRange();

    if (! std::isfinite (asFloat) || asFloat < range.start || asFloat > range.end)
        return false;

    return isNearLegalValue (range, asFloat);
}
} // namespace

bool ensureParameterWithDefault (juce::ValueTree& savedTree, const juce::ValueTree& liveTree,
                                 const juce::String& parameterId, double defaultValue)
{
    if (findParameterNode (savedTree, parameterId).isValid())
        return true;

    const auto liveNode = findParameterNode (liveTree, parameterId);

    if (! liveNode.isValid())
        return false;

    auto node = liveNode.createCopy();
    node.setProperty (valueProperty, defaultValue, nullptr);
    savedTree.appendChild (node, nullptr);
    return true;
}

double readParameterValue (const juce::ValueTree& savedTree, const juce::String& parameterId, double fallback)
{
    const auto node = findParameterNode (savedTree, parameterId);
    return node.isValid() ? (double) node.getProperty (valueProperty) : fallback;
}

bool migrateSavedParameterTree (juce::ValueTree& savedTree, const juce::ValueTree& liveTree, int schemaVersion)
{
    for (const auto& step : migrationLadder)
    {
        if (schemaVersion >= step.version)
            break;

        if (! step.apply (savedTree, liveTree, schemaVersion))
            return false;
    }

    return true;
}

bool validateParameterTree (const juce::ValueTree& savedTree, const juce::AudioProcessorValueTreeState& parameters)
{
    const auto& live = parameters.state;

    if (savedTree.getType() != live.getType() || savedTree.getNumChildren() != live.getNumChildren())
        return false;

    std::unordered_set<const juce::RangedAudioParameter*> seen;

    for (const auto& child : savedTree)
    {
        if (child.getType() != paramNodeType || ! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
            return false;

        const auto& id = child.getProperty (idProperty);

        if (! id.isString() || id.toString().isEmpty())
            return false;

        const auto* parameter = parameters.getParameter (id.toString());

        if (parameter == nullptr || ! seen.insert (parameter).second)
            return false;

        if (! isAcceptableValue (child.getProperty (valueProperty), *parameter))
            return false;
    }

    return true;
}
} // namespace lyr
