#include "presets/ToneApplication.h"

#include "shared/ParameterTable.h"

#include <array>
#include <cmath>
#include <cstring>

namespace lyr
{
namespace
{
// The value each parameter receives, in table order, in the same canonical form
// that the JSON writer uses.
std::array<float, numToneParameters> parameterValues (const ToneParameters& tone)
{
    std::array<float, numToneParameters> values {};
    const auto& table = toneParameterTable();

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& spec = table[i];

        if (spec.floatField != nullptr)
        {
            values[i] = tone.*spec.floatField;
        }
        else if (spec.boolField != nullptr)
        {
            values[i] = tone.*spec.boolField ? 1.0f : 0.0f;
        }
        else if (spec.intField != nullptr)
        {
            values[i] = (float) storedIntValue (tone, spec.intField);
        }

        if (std::strcmp (spec.id, "reducerSampleRateHz") == 0)
            values[i] = std::round (values[i]); // halves away from zero
    }

    return values;
}
} // namespace

juce::String applyToneToParameters (const Preset& preset, juce::AudioProcessorValueTreeState& parameters,
                                    bool withGestures)
{
    if (auto error = preset.validate(); error.isNotEmpty())
        return error;

    const auto values = parameterValues (preset.audio);
    const auto& table = toneParameterTable();
    std::array<juce::RangedAudioParameter*, numToneParameters> targets {};

    // Every id is resolved before the first write so that a foreign tree is left untouched.
    for (size_t i = 0; i < table.size(); ++i)
    {
        targets[i] = parameters.getParameter (table[i].id);

        if (targets[i] == nullptr)
            return "APVTS layout is missing parameter: " + juce::String (table[i].id);
    }

    if (withGestures)
        for (auto* parameter : targets)
            parameter->beginChangeGesture();

    for (size_t i = 0; i < targets.size(); ++i)
        targets[i]->setValueNotifyingHost (targets[i]->convertTo0to1 (values[i]));

    if (withGestures)
        for (auto* parameter : targets)
            parameter->endChangeGesture();

    return {};
}
} // namespace lyr
