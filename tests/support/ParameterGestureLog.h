#pragma once

#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "support/ScopedConfigHome.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lyr::test
{
// What a host hears from the processor's parameters, in order: gesture begins, value
// changes and gesture ends, each with the parameter's index, and any notes a test puts
// in between (from a callback it installs). Message thread.
class ParameterGestureLog : public juce::AudioProcessorListener
{
public:
    enum class Kind
    {
        begin,
        value,
        end,
        note
    };

    struct Event
    {
        Kind kind;
        int index;
        float value;
        juce::String note;
    };

    explicit ParameterGestureLog (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~ParameterGestureLog() override { processor.removeListener (this); }

    ParameterGestureLog (const ParameterGestureLog&) = delete;
    ParameterGestureLog& operator= (const ParameterGestureLog&) = delete;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.push_back ({ Kind::value, index, value, {} });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::begin, index, 0.0f, {} });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Kind::end, index, 0.0f, {} });
    }

    // A line of the test's own, kept in order with what the host hears; it belongs to
    // no parameter.
    void note (const juce::String& line) { events.push_back ({ Kind::note, -1, 0.0f, line }); }

    void clear() { events.clear(); }

    // The events of parameter `index` as text: "[" a begin, "v" a run of value
    // changes, "]" an end. One gesture that changed the value reads "[v]".
    std::string shape (int index) const
    {
        std::string text;

        for (const auto& event : events)
        {
            if (event.index != index || event.kind == Kind::note)
                continue;

            const char c = event.kind == Kind::begin ? '[' : event.kind == Kind::end ? ']'
                                                                                     : 'v';

            if (c != 'v' || text.empty() || text.back() != 'v')
                text += c;
        }

        return text;
    }

    // Everything heard as one readable line, "begin irIndex", "irIndex=3" (the plain
    // value) and "end irIndex" joined by ", ", notes included; or, given a parameter
    // id, only that parameter's events.
    juce::String text (const juce::String& parameterId = {}) const
    {
        juce::StringArray lines;

        for (const auto& event : events)
        {
            if (event.kind == Kind::note)
            {
                if (parameterId.isEmpty())
                    lines.add (event.note);

                continue;
            }

            const auto id = idOf (event.index);

            if (parameterId.isNotEmpty() && id != parameterId)
                continue;

            if (event.kind == Kind::begin)
                lines.add ("begin " + id);
            else if (event.kind == Kind::end)
                lines.add ("end " + id);
            else
                lines.add (id + "=" + plainText (event.index, event.value));
        }

        return lines.joinIntoString (", ");
    }

    // Gesture begins and ends of every parameter but `index`.
    int gestureEventsOfOthers (int index) const
    {
        int count = 0;

        for (const auto& event : events)
            count += event.index != index && (event.kind == Kind::begin || event.kind == Kind::end) ? 1 : 0;

        return count;
    }

    // The deepest nesting of gestures across all parameters: 1 when gestures never
    // overlap, 2 when one begins inside another.
    int deepestNesting() const
    {
        int depth = 0, deepest = 0;

        for (const auto& event : events)
        {
            depth += event.kind == Kind::begin ? 1 : event.kind == Kind::end ? -1
                                                                             : 0;
            deepest = std::max (deepest, depth);
        }

        return deepest;
    }

    const std::vector<Event>& getEvents() const noexcept { return events; }

private:
    juce::AudioProcessor& processor;
    std::vector<Event> events;

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;

        return "#" + juce::String (index);
    }

    juce::String plainText (int index, float normalised) const
    {
        auto plain = normalised;

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            plain = ranged->convertFrom0to1 (normalised);

        return juce::String (plain, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }
};

// The instrument's processor as a host holds it, in a private settings folder, with
// a log of what it tells the host. Create it on the test's thread.
struct ProcessorUnderTest
{
    ScopedConfigHome configHome;
    VeloranOpalKeysAudioProcessor processor;
    ParameterGestureLog log { processor };

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* found = processor.getParameterTree().getParameter (id);
        jassert (found != nullptr);
        return *found;
    }

    float plain (const juce::String& id) { return parameter (id).convertFrom0to1 (parameter (id).getValue()); }

    // Sets the value as a host would (no gesture) and forgets what that told the host.
    // The processor keeps the three standard-pitch inputs in step with the one the
    // input mode names, so setting one of them selects its mode first.
    void setPlain (const juce::String& id, float value)
    {
        const juce::StringArray pitchInputs { "standardPitchCents", "standardPitchA4Hz", "standardPitchCrystalKHz" };

        if (const int mode = pitchInputs.indexOf (id); mode >= 0)
            setPlain ("standardPitchInputMode", (float) mode);

        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        log.clear();
    }

    std::string shape (const juce::String& id) { return log.shape (parameter (id).getParameterIndex()); }

    int gestureEventsOfOthers (const juce::String& id) { return log.gestureEventsOfOthers (parameter (id).getParameterIndex()); }
};
} // namespace lyr::test
