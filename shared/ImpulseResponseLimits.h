#pragma once

#include <cstddef>
#include <cstdint>

namespace lyr
{
// The limits of a speaker impulse response, wherever one is read, checked or
// played: the project catalog and its validation, and the speaker stage's list.
// "identity" counts towards the sample budget.
struct SpeakerImpulseResponseLimits
{
    static constexpr int maxExternalResponses = 15;
    static constexpr int maxChannels = 2;
    static constexpr int maxFrames = 1048576;
    static constexpr double minRate = 1000.0;
    static constexpr double maxRate = 768000.0;
    static constexpr float maxMagnitude = 16.0f;
    static constexpr std::int64_t sampleBudgetBytes = std::int64_t { 64 } * 1024 * 1024;

    // UTF-8 bytes of a response's texts in a project.
    static constexpr std::size_t maxIdBytes = 256;
    static constexpr std::size_t maxNameBytes = 1024;
    static constexpr std::size_t maxUriBytes = 4096;
    static constexpr std::size_t maxLicenseBytes = 1024;
    static constexpr std::size_t maxCopyrightBytes = 65536;
};
} // namespace lyr
