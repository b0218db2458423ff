/*
 * Each side reads the other's index and works out the unread count as their distance modulo the
 * capacity; the reader takes only the newest frame and skips the older ones by moving its index
 * past all of them in one exchange.
 */
#include "engine/VoiceTelemetry.h"

namespace lyr
{
VoiceTelemetry::VoiceTelemetry()
    : frames (std::make_unique<VoiceTraceFrame[]> (capacity))
{
    for (int i = 0; i < capacity; ++i)
        frames[(size_t) i].clear();
}

VoiceTelemetry::~VoiceTelemetry() = default;

int VoiceTelemetry::getNumUnread() const noexcept
{
    return unreadBetween (readIndex.load (std::memory_order_acquire),
                          writeIndex.load (std::memory_order_acquire));
}

bool VoiceTelemetry::hasRoom() const noexcept
{
    return unreadBetween (readIndex.load (std::memory_order_acquire),
                          writeIndex.load (std::memory_order_relaxed))
        < capacity - 1;
}

bool VoiceTelemetry::copyNewestFrame (VoiceTraceFrame& destination) noexcept
{
    const int read = readIndex.load (std::memory_order_relaxed);
    const int write = writeIndex.load (std::memory_order_acquire);
    const int available = unreadBetween (read, write);

    if (available == 0)
        return false;

    // With read 1 and write 0, available is 3 and the copy comes from slot 3, the frame just
    // before the write slot.
    destination = frames[(size_t) advance (read, available - 1)];
    readIndex.exchange (advance (read, available), std::memory_order_acq_rel);
    return true;
}
} // namespace lyr
