#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace lyr
{
// Keeps the values JUCE's client queues for the host current.
//
// The plug-in's own writes made anywhere but on JUCE's message thread (a program
// switched in inside the host's call while no editor is open, an offline block) are
// not passed to the host at once: JUCE's client keeps each, by value, for the next
// block's output parameter changes, which the host takes in after that block. A host
// edit made in between does not replace that copy, so it would reach the host after
// the edit and undo it. Passing each such parameter's current value on again at the
// end of every block makes the queue carry the value the parameter holds.
//
// Threads: the listener calls and markAll arrive on the thread that writes a parameter
// or loads a state, and only mark; refresh runs on the audio thread at the end of each
// block.
class QueuedEditEchoes final : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Every value goes out with the next block: after a state the host loaded, whichever
    // thread it loaded it on (JUCE's client ignores a restore's writes while its setState
    // runs), and once the host has connected.
    void markAll (int count) noexcept;

    void refresh (const juce::Array<juce::AudioProcessorParameter*>& parameters);

private:
    // One bit per parameter index written by the plug-in since the last block.
    static constexpr int maxTracked = 256;
    std::array<std::atomic<std::uint64_t>, maxTracked / 64> written {};
};
} // namespace lyr
