#pragma once

#include "shared/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace lyr
{
// How the control panel's widgets show, read and step parameter values. Everything
// depends only on the parameter's row of the tone table (found by its id) and its
// range; nothing here touches anything but the parameter given. Message thread.

// The table's display facts for the parameter; for one outside the table, a plain
// number with the decimals its kind calls for.
ParameterDisplay displayOf (const juce::AudioProcessorParameter& parameter, const juce::String& parameterId);

// The English words after a value in `unit` ("%", " ms", " Hz"...): widgets translate them.
juce::String unitSuffix (ValueUnit unit);

// True for the 0..1 amounts shown as percentages.
bool isPercentParameter (const juce::String& parameterId);

// The display text of the parameter's current value, in English (widgets translate
// it): "Continuous" for the quantisation parameters at 0, else the value with the
// decimals and unit of its row.
juce::String formatParameterValue (const juce::AudioProcessorParameter& parameter, const juce::String& parameterId);

// The normalised value a typed text means: a number at the start, read with the unit
// words its unit allows ("2.5 s" in an ms field, "12k" in a Hz field, "75" or "75%" for
// a percentage), snapped to the nearest legal value; the word "Continuous" (English,
// Chinese or Japanese) for the two quantisation parameters. None when the text holds
// no digit or its number is not finite.
std::optional<float> parseParameterText (const juce::RangedAudioParameter& parameter, const juce::String& parameterId,
                                         const juce::String& text);

// The normalised value one wheel event moves the parameter to, or none while the
// movement has not yet made a whole step. `accumulator` belongs to the calling widget
// (one per widget, starting at 0) and carries partial movement between events; a
// reversed direction drops it. Shift makes steps ten times finer, ctrl (without
// shift) ten times coarser.
std::optional<float> computeWheelStep (double& accumulator, const juce::RangedAudioParameter& parameter,
                                       const juce::String& parameterId, const juce::ModifierKeys& modifiers,
                                       const juce::MouseWheelDetails& wheel);

// The option a choice parameter with `optionCount` options shows (round half to even).
int getChoiceIndex (const juce::AudioProcessorParameter& parameter, int optionCount);

// Selects option `index` of `optionCount`, inside one change gesture the host sees.
void setChoiceIndex (juce::AudioProcessorParameter& parameter, int index, int optionCount);
} // namespace lyr
