#pragma once

#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "support/ParameterGestureRecorder.h"
#include "support/ScopedConfigHome.h"

namespace lyr::test
{
// The instrument's processor, in a private settings folder, with a recorder of what
// the host hears of parameter edits, for widgets that edit its parameters.
struct ChoiceWidgetProcessor
{
    ScopedConfigHome configHome;
    VeloranOpalKeysAudioProcessor processor;
    ParameterGestureRecorder gestures { processor };

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // Sets a value as a host would, and forgets that the recorder heard it.
    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        gestures.clear();
    }
};
} // namespace lyr::test
