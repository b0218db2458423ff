/*
 * Renders one span of a block in pieces, cut at each MIDI event's sample: the voices render up to
 * the event, take the event, then render on. The caller's iterator keeps its place between calls,
 * so spans must come in block order.
 */
#include "processor/VoiceSpan.h"

#include <algorithm>

namespace lyr
{
void renderVoiceSpan (VoiceEngine& voices, juce::AudioBuffer<float>& block, int start, int length,
                      const juce::MidiBuffer& midi, juce::MidiBufferIterator& nextEvent,
                      const VoiceEngineSettings& settings) noexcept
{
    const int blockLength = block.getNumSamples();
    const int end = start + length;
    const bool lastSpan = end >= blockLength;
    int from = start;

    for (; nextEvent != midi.cend(); ++nextEvent)
    {
        const auto event = *nextEvent;
        // Clamping keeps every position inside the block, so a position past the end counts as the
        // block's end and a negative one as 0.
        const int at = std::clamp (event.samplePosition, 0, blockLength);

        // An event on the boundary starts the next span, before its first sample.
        if (at >= end && ! lastSpan)
            break;

        voices.renderRange (block, from, at - from, settings);
        voices.handleMidiEvent (event.data, event.numBytes, settings);
        from = at;
    }

    voices.renderRange (block, from, end - from, settings);
}
} // namespace lyr
