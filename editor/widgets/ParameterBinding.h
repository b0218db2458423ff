#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace lyr
{
// How a widget writes one parameter: every change the host sees goes through here, so
// each widget's gestures read the same way. A widget decides when a gesture begins and
// ends; the binding only says it to the parameter.
//
// Threads: message thread only. The parameter passes each call on to the host through
// the wrapper's listener on the same thread, so the calls stay on the host's UI thread
// when the host drives the editor from it (processor/HostThreads.h).
class ParameterBinding
{
public:
    explicit ParameterBinding (juce::AudioProcessorParameter& parameterToWrite) noexcept
        : parameter (parameterToWrite)
    {
    }

    juce::AudioProcessorParameter& getParameter() const noexcept { return parameter; }
    float getValue() const { return parameter.getValue(); }

    // Opens a gesture: the host hears that the user has taken hold of the parameter.
    void begin() { parameter.beginChangeGesture(); }

    // A new normalised value inside the gesture begin() opened.
    void setWithinGesture (float normalised) { parameter.setValueNotifyingHost (normalised); }

    // Closes the gesture begin() opened.
    void end() { parameter.endChangeGesture(); }

    // One value in a gesture of its own: a click, a typed value, a wheel notch.
    void setAsOneGesture (float normalised)
    {
        begin();
        setWithinGesture (normalised);
        end();
    }

private:
    juce::AudioProcessorParameter& parameter;
};

// A widget that shows a parameter's value and can be told to show it again, when
// the language or the layout changed.
//
// Threads: message thread only.
class IParameterView
{
public:
    virtual ~IParameterView() = default;

    // Shows the parameter's current value again.
    virtual void refreshFromParameter() = 0;
};
} // namespace lyr
