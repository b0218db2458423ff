#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace lyr::host
{
// Plays the instance as a host's audio thread does: processBlock, block after block,
// at the pace of real time, on a thread of its own, with the MIDI messages the host's
// message thread queues. It calls nothing of the instance but processBlock.
//
// Threads: construct, start, queue and stop on the message thread. The instance must
// be prepared for this rate and block size before start (prepareStereo) and is
// released, if at all, only after stop.
class RealtimePlayer : private juce::Thread
{
public:
    RealtimePlayer (juce::AudioPluginInstance& instance, double sampleRate, int blockSize);
    ~RealtimePlayer() override;

    void start();
    void stop();

    // Queues a short message (a note, a controller) for the start of the next block;
    // false when the queue is full.
    bool queue (const juce::MidiMessage& message);

    // How many blocks have been processed since construction. Any thread.
    juce::int64 getBlocksProcessed() const noexcept { return blocksProcessed.load(); }

private:
    struct ShortMessage
    {
        std::array<juce::uint8, 3> bytes {};
        int size = 0;
    };

    void run() override;

    juce::AudioPluginInstance& instance;
    const double sampleRate;
    const int blockSize;

    static constexpr int queueSize = 256;
    juce::AbstractFifo fifo { queueSize }; // one writer (message thread), one reader (this thread)
    std::array<ShortMessage, queueSize> messages;
    std::atomic<juce::int64> blocksProcessed { 0 };
};
} // namespace lyr::host
