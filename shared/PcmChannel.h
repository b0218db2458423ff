#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace lyr
{
// The values of one channel of a sample. Copies share one buffer, and a shared buffer
// is never changed: every instance's bank starts as a copy of the bank its process
// decoded once, so an instance pays neither the instructions nor the memory of the PCM.
// The first change made through a copy gives that copy a buffer of its own.
//
// Threads: a channel is changed only by the thread that owns its bank (see SampleBank),
// and only before the bank is staged or published; a buffer is read by any thread. The
// const members never allocate, so the audio thread reads through them alone.
class PcmChannel
{
public:
    using value_type = float;
    using size_type = size_t;
    using const_iterator = const float*;
    using iterator = const_iterator;

    PcmChannel() = default;
    PcmChannel (std::vector<float> values);
    PcmChannel (std::initializer_list<float> values);

    size_t size() const noexcept { return buffer != nullptr ? buffer->size() : 0; }
    bool empty() const noexcept { return size() == 0; }
    const float* data() const noexcept { return buffer != nullptr ? buffer->data() : nullptr; }
    const float* begin() const noexcept { return data(); }
    const float* end() const noexcept { return data() + size(); }
    float operator[] (size_t index) const noexcept { return (*buffer)[index]; }

    // The values as a vector; an empty one when there are none.
    const std::vector<float>& values() const noexcept;

    // This copy's own values, to change: taken from a shared buffer first when there is one.
    std::vector<float>& writable();

    float& operator[] (size_t index) { return writable()[index]; }
    void resize (size_t count, float value = 0.0f) { writable().resize (count, value); }
    void assign (size_t count, float value) { writable().assign (count, value); }
    void clear() { buffer.reset(); }

    // Whether both hold the very same buffer (not merely equal values).
    bool sharesBufferWith (const PcmChannel& other) const noexcept
    {
        return buffer != nullptr && buffer == other.buffer;
    }

    friend bool operator== (const PcmChannel& a, const PcmChannel& b) { return a.values() == b.values(); }
    friend bool operator!= (const PcmChannel& a, const PcmChannel& b) { return ! (a == b); }

private:
    std::shared_ptr<std::vector<float>> buffer;
};
} // namespace lyr
