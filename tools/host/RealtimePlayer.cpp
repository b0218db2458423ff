/*
 * Drives the instance's processBlock on a high-priority thread of its own, paced to wall-clock
 * time. MIDI comes from the message thread through a single-writer, single-reader AbstractFifo
 * whose 256 slots hold up to 3 bytes each. queue copies a message's raw bytes into a free slot;
 * run drains every ready slot into a MidiBuffer at sample 0, processes a cleared buffer and counts
 * the block. stop signals the thread, wakes its wait and joins it.
 */
#include "host/RealtimePlayer.h"

namespace lyr::host
{
RealtimePlayer::RealtimePlayer (juce::AudioPluginInstance& instanceIn, double sampleRateIn, int blockSizeIn)
    : juce::Thread ("lyr audio"), instance (instanceIn), sampleRate (sampleRateIn), blockSize (blockSizeIn)
{
}

RealtimePlayer::~RealtimePlayer()
{
    stop();
}

void RealtimePlayer::start()
{
    startThread (juce::Thread::Priority::highest);
}

void RealtimePlayer::stop()
{
    signalThreadShouldExit();
    notify();
    stopThread (10000);
}

bool RealtimePlayer::queue (const juce::MidiMessage& message)
{
    // Slots hold 3 bytes, so longer messages such as SysEx are refused.
    if (message.getRawDataSize() > 3)
        return false;

    const auto scope = fifo.write (1);

    // Anything other than exactly one granted slot means the queue is full.
    if (scope.blockSize1 + scope.blockSize2 != 1)
        return false;

    auto& slot = messages[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
    slot.size = message.getRawDataSize();
    std::copy_n (message.getRawData(), slot.size, slot.bytes.begin());
    return true;
}

void RealtimePlayer::run()
{
    // At least two channels, and as many as the instance reads or writes, since processBlock works
    // in place.
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 2);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (queueSize * 8);

    const double blockMs = 1000.0 * blockSize / sampleRate;
    auto due = juce::Time::getMillisecondCounterHiRes();

    while (! threadShouldExit())
    {
        midi.clear();
        const auto scope = fifo.read (fifo.getNumReady());

        scope.forEach ([this, &midi] (int index) {
            const auto& m = messages[(size_t) index];
            midi.addEvent (m.bytes.data(), m.size, 0);
        });

        buffer.clear();
        instance.processBlock (buffer, midi);
        ++blocksProcessed;

        // Paced like a sound card: the next block is due one block's length later; a
        // thread that fell behind catches up at once instead of bunching blocks up.
        due += blockMs;
        const auto now = juce::Time::getMillisecondCounterHiRes();

        // At 48 kHz and 512 samples a block lasts about 10.67 ms; if `due` lags more than one
        // block behind now, it is reset to now instead of racing through the backlog.
        if (due < now - blockMs)
            due = now;
        else if (due > now)
            wait (juce::jmax (1, (int) (due - now)));
    }
}
} // namespace lyr::host
