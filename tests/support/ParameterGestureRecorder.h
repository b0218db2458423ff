#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace lyr::test
{
// Records what the host hears of parameter edits, in order, as one readable line:
// "begin irIndex", "irIndex=3" (the plain value) and "end irIndex", joined by ", ".
// Lines from elsewhere (a callback a test installs) can be put in between with note().
class ParameterGestureRecorder : private juce::AudioProcessorListener
{
public:
    explicit ParameterGestureRecorder (juce::AudioProcessor& processorToWatch)
        : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~ParameterGestureRecorder() override { processor.removeListener (this); }

    ParameterGestureRecorder (const ParameterGestureRecorder&) = delete;
    ParameterGestureRecorder& operator= (const ParameterGestureRecorder&) = delete;

    void note (const juce::String& line) { lines.add (line); }
    void clear() { lines.clear(); }

    // Everything recorded, or only the lines of `parameterId`.
    juce::String text (const juce::String& parameterId = {}) const
    {
        if (parameterId.isEmpty())
            return lines.joinIntoString (", ");

        juce::StringArray own;

        for (const auto& line : lines)
            if (line.fromFirstOccurrenceOf (" ", false, false) == parameterId
                || line.upToFirstOccurrenceOf ("=", false, false) == parameterId)
                own.add (line);

        return own.joinIntoString (", ");
    }

private:
    juce::AudioProcessor& processor;
    juce::StringArray lines;

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;

        return "#" + juce::String (index);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        auto* parameter = processor.getParameters()[index];
        auto plain = value;

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            plain = ranged->convertFrom0to1 (value);

        lines.add (idOf (index) + "=" + juce::String (plain, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd ("."));
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        lines.add ("begin " + idOf (index));
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        lines.add ("end " + idOf (index));
    }
};
} // namespace lyr::test
