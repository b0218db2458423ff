#include "shared/PcmChannel.h"

#include <atomic>

namespace lyr
{
PcmChannel::PcmChannel (std::vector<float> values)
    : buffer (std::make_shared<std::vector<float>> (std::move (values)))
{
}

PcmChannel::PcmChannel (std::initializer_list<float> values)
    : buffer (std::make_shared<std::vector<float>> (values))
{
}

const std::vector<float>& PcmChannel::values() const noexcept
{
    static const std::vector<float> none;
    return buffer != nullptr ? *buffer : none;
}

std::vector<float>& PcmChannel::writable()
{
    if (buffer == nullptr)
        buffer = std::make_shared<std::vector<float>>();
    else if (buffer.use_count() > 1)
        buffer = std::make_shared<std::vector<float>> (*buffer);
    else
        // The count is read without ordering; the last other owner's reads of the values
        // must be over before this copy writes them.
        std::atomic_thread_fence (std::memory_order_acquire);

    return *buffer;
}
} // namespace lyr
