#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lyr
{
// Spreads a jump of a voice's base filter cutoff over a few milliseconds, linearly in
// octaves. A filter whose coefficients change by octaves from one sample to the next
// under a sounding note clicks; the steps a host's automation makes block by block do
// not, and they are taken at once, exactly as without the glide.
//
// The glide is an offset in octaves from the new base cutoff, running from the old
// cutoff's place to 0: an envelope that moves the cutoff keeps moving it on top.
//
// Threads: part of a SamplerVoice; the audio thread calls everything, prepare runs
// while the host is not processing.
class CutoffGlide
{
public:
    // Steps up to this size are taken at once. A host's block-wise automation of a
    // sweep across the whole range in a quarter of a second steps about 0.4 octave per
    // block of 512 at 48 kHz and is clean.
    static constexpr float largestPlainStepOctaves = 0.5f;

    static constexpr double glideSeconds = 0.005;

    void prepare (double sampleRate) noexcept
    {
        length = std::max<std::int32_t> (1, (std::int32_t) std::lround (sampleRate * glideSeconds));
        reset();
    }

    // No base known yet: the next one is taken at once (a voice's start).
    void reset() noexcept
    {
        baseHz = 0.0f;
        remaining = 0;
        startOctaves = 0.0f;
    }

    // The base cutoff (positive, in Hz) the current settings ask for.
    void retarget (float newBaseHz) noexcept
    {
        if (newBaseHz == baseHz)
            return;

        const float step = baseHz > 0.0f ? std::log2 (baseHz / newBaseHz) : 0.0f;
        const bool plain = remaining == 0 && std::abs (step) <= largestPlainStepOctaves;
        startOctaves = plain ? 0.0f : offsetNow() + step;
        remaining = plain ? 0 : length;
        baseHz = newBaseHz;
    }

    // Ends a glide where it stands (the filter is off, so nothing is heard of it).
    void settle() noexcept { remaining = 0; }

    bool isGliding() const noexcept { return remaining > 0; }
    float getBaseHz() const noexcept { return baseHz; }

    // The next sample's offset from the base cutoff, in octaves; 0 on the glide's last
    // sample and after it.
    float next() noexcept
    {
        if (remaining > 0)
            --remaining;

        return offsetNow();
    }

    void next (float* octaves, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            octaves[i] = next();
    }

private:
    float offsetNow() const noexcept { return startOctaves * (float) remaining / (float) length; }

    float baseHz = 0.0f;
    float startOctaves = 0.0f;
    std::int32_t remaining = 0;
    std::int32_t length = 240;
};
} // namespace lyr
