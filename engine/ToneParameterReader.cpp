/*
 * Binds each entry of the tone parameter table to its raw value cell in the tree, once. Each read
 * then walks the table in order and writes every value into the float, int or bool member its spec
 * names. The standard pitch offset is derived last from the fields just filled.
 */
#include "engine/ToneParameterReader.h"

#include <cmath>

namespace lyr
{
ToneParameterCells::ToneParameterCells (juce::AudioProcessorValueTreeState& tree)
{
    const auto& table = toneParameterTable();

    // Cells are indexed by table position, so index i in readToneParameters meets the same spec.
    for (size_t i = 0; i < table.size(); ++i)
        cells[i] = tree.getRawParameterValue (table[i].id);
}

ToneParameters readToneParameters (const ToneParameterCells& cells) noexcept
{
    ToneParameters tone;
    const auto& table = toneParameterTable();

    for (int i = 0; i < numToneParameters; ++i)
    {
        const auto& spec = table[(size_t) i];
        const auto* cell = cells.cell (i);
        float value = cell != nullptr ? cell->load (std::memory_order_relaxed) : 0.0f;

        // A host may send anything; a non-finite value must never reach the sound.
        if (! std::isfinite (value))
            value = spec.defaultValue;

        // A spec sets one field pointer; a spec with none is skipped and its member keeps its
        // default.
        if (spec.floatField != nullptr)
            tone.*spec.floatField = value;
        else if (spec.intField != nullptr)
            tone.*spec.intField = (int) std::nearbyint (value); // ties to even
        else if (spec.boolField != nullptr)
            tone.*spec.boolField = value >= 0.5f;
    }

    // Must follow the loop, because it reads four fields that the loop has only just written.
    tone.standardPitchOffsetCents = standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                                          tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);
    return tone;
}

ToneParameters readToneParameters (juce::AudioProcessorValueTreeState& tree)
{
    return readToneParameters (ToneParameterCells (tree));
}
} // namespace lyr
