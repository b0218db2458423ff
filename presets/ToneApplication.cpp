#include "presets/ToneApplication.h"

#include "shared/ParameterTable.h"
#include "shared/ToneChoices.h"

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

// What a parameter's cell holds once `value` has been written to it: the parameter
// keeps its normalised value converted back through the range, and the tree's cell
// reads the parameter's normalised value back through the range once more.
float valueLeftInCell (const juce::RangedAudioParameter& parameter, float value)
{
    const float kept = parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (kept));
}

void copyField (const ParameterSpec& spec, const ToneParameters& from, ToneParameters& to)
{
    if (spec.floatField != nullptr)
        to.*spec.floatField = from.*spec.floatField;
    else if (spec.intField != nullptr)
        to.*spec.intField = from.*spec.intField;
    else if (spec.boolField != nullptr)
        to.*spec.boolField = from.*spec.boolField;
}

const char* namedStandardPitchInput (int mode)
{
    switch (choiceOf<StandardPitchInputMode> (mode))
    {
        case StandardPitchInputMode::a4Hz:
            return "standardPitchA4Hz";
        case StandardPitchInputMode::crystalKHz:
            return "standardPitchCrystalKHz";
        case StandardPitchInputMode::cents:
            break;
    }

    return "standardPitchCents";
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

ToneParameters readPresetToneFromCells (const ToneParameters& preset, const ToneParameterCells& cells,
                                        const juce::AudioProcessorValueTreeState& parameters)
{
    auto tone = readToneParameters (cells);

    // The preset in the form it was written in, so that a legacy interpolation mode
    // and the FIR order it implies are compared and kept as the pair the cells hold.
    auto written = preset;
    resolveLegacyInterpolationMode (written);

    const auto values = parameterValues (written);
    const auto& table = toneParameterTable();
    std::array<bool, numToneParameters> kept {};

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto* parameter = parameters.getParameter (table[i].id);
        const auto* cell = cells.cell ((int) i);
        kept[i] = parameter != nullptr && cell != nullptr
            && cell->load (std::memory_order_relaxed) == valueLeftInCell (*parameter, values[i]);
    }

    const auto keeps = [&kept] (const char* id) {
        const int index = findToneParameter (id);
        return index >= 0 && kept[(size_t) index];
    };

    // keepStandardPitchInStep rewrites the inputs the mode does not name from the one it
    // names: what they hold is no edit of their own.
    if (keeps ("standardPitchInputMode") && keeps (namedStandardPitchInput (written.standardPitchInputMode)))
        for (const char* id : { "standardPitchCents", "standardPitchA4Hz", "standardPitchCrystalKHz" })
            kept[(size_t) findToneParameter (id)] = true;

    for (size_t i = 0; i < table.size(); ++i)
        if (kept[i])
            copyField (table[i], written, tone);

    tone.standardPitchOffsetCents = standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                                          tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);
    return tone;
}
} // namespace lyr
