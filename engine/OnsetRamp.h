#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lyr
{
// A raised-cosine fade-in at the start of a voice, in output time. Each sample carries
// its onset ramp in its own time, so a key played above the sample's root plays that
// ramp faster: two octaves up it lasts a quarter as long and the note ticks. The ramp
// here runs only for voices that speed their sample up, the longer the faster, up to
// fullLengthSeconds from one octave up; at or below the root a voice is left as it is.
//
// Threads: part of a SamplerVoice; the audio thread calls everything, prepare runs
// while the host is not processing.
class OnsetRamp
{
public:
    static constexpr double fullLengthSeconds = 0.0025;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = std::max (newSampleRate, 1.0);
        reset();
    }

    void reset() noexcept
    {
        length = 0;
        position = 0;
    }

    // A voice starts playing its sample at `speed` times the sample's own time.
    void start (double speed) noexcept
    {
        const double share = std::clamp (speed - 1.0, 0.0, 1.0);
        length = (std::int32_t) std::lround (sampleRate * fullLengthSeconds * share);
        position = 0;

        // A ramp of a sample or two changes nothing a listener hears.
        if (length < 3)
            reset();
    }

    bool isActive() const noexcept { return position < length; }

    // The next sample's gain, 0..1, rising to exactly 1 on the ramp's last sample.
    float next() noexcept
    {
        if (position >= length)
            return 1.0f;

        ++position;
        constexpr double pi = 3.14159265358979323846;
        return (float) (0.5 - 0.5 * std::cos (pi * (double) position / (double) length));
    }

    // Multiplies a run of gains by the ramp's next values.
    void apply (float* gains, int count) noexcept
    {
        for (int i = 0; i < count && position < length; ++i)
            gains[i] *= next();
    }

private:
    double sampleRate = 44100.0;
    std::int32_t length = 0;
    std::int32_t position = 0;
};
} // namespace lyr
