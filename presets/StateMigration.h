#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lyr
{
// The schema version the state writer stamps on every blob.
constexpr int currentStateSchemaVersion = 15;

// Saved parameter trees: a "PARAMETERS" tree of "PARAM" nodes with "id" and "value",
// as the parameter tree's copyState writes it. These functions work on a private copy
// taken by the restoring thread; they take no lock and touch no processor state.

// When the saved tree has a child whose "id" is `parameterId`, returns true and changes
// nothing. Otherwise appends a copy of the live tree's child with that id, its "value"
// set to `defaultValue`, and returns true; returns false when the live tree has no such
// child to copy.
bool ensureParameterWithDefault (juce::ValueTree& savedTree, const juce::ValueTree& liveTree,
                                 const juce::String& parameterId, double defaultValue);

// The "value" of the first child whose "id" is `parameterId`, as a double; `fallback`
// when there is none.
double readParameterValue (const juce::ValueTree& savedTree, const juce::String& parameterId, double fallback);

// Brings a parameter tree saved under an older schema version up to the current one,
// adding each parameter introduced since then with the value that reproduces the older
// behaviour (the live tree's nodes serve as templates). An add never overwrites a value
// the saved tree already has. Returns false when an add finds no template; the saved
// tree may then be partly migrated and must be discarded.
bool migrateSavedParameterTree (juce::ValueTree& savedTree, const juce::ValueTree& liveTree, int schemaVersion);

// The strict check a migrated tree must pass before it may replace the live state: the
// live tree's type and child count, only "PARAM" children with "id" and "value", every
// id non-empty, unique and known to `parameters`, and every value numeric, finite as a
// double and as a float, within its parameter's range, and, for stepped ranges, within
// a few float steps of a legal value. Reads only the parameter objects' ranges and the
// live tree's type and child count, which never change after construction.
bool validateParameterTree (const juce::ValueTree& savedTree, const juce::AudioProcessorValueTreeState& parameters);
} // namespace lyr
