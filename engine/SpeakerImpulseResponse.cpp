/*
 * Builds the reserved identity response and checks a project's response list before a stage takes
 * it. Validation stops at the first broken rule and returns its message: the count first, then per
 * response its id and name, where identity sits, duplicate ids, shape, the running byte budget and
 * sample magnitudes. The longest-duration query skips identity and any response whose rate is
 * unusable.
 */
#include "engine/SpeakerImpulseResponse.h"

#include <cmath>

namespace lyr
{
SpeakerImpulseResponse SpeakerImpulseResponse::makeIdentity (double rate)
{
    SpeakerImpulseResponse identity;
    identity.id = identityId;
    identity.name = "Identity (no speaker colour)";
    identity.samples.setSize (2, 1);
    identity.samples.setSample (0, 0, 1.0f);
    identity.samples.setSample (1, 0, 1.0f);
    identity.sampleRate = rate;
    return identity;
}

namespace
{
using Limits = SpeakerImpulseResponseLimits;

bool hasSupportedShape (const SpeakerImpulseResponse& response)
{
    const auto rate = response.sampleRate;
    const int channels = response.samples.getNumChannels();
    const int frames = response.samples.getNumSamples();

    // A NaN or infinite rate fails the isfinite test, and at least one channel and one frame are
    // required.
    return std::isfinite (rate) && rate >= Limits::minRate && rate <= Limits::maxRate
        && channels >= 1 && channels <= Limits::maxChannels
        && frames >= 1 && frames <= Limits::maxFrames;
}

bool hasOnlySafeSamples (const SpeakerImpulseResponse& response)
{
    const int frames = response.samples.getNumSamples();

    for (int channel = 0; channel < response.samples.getNumChannels(); ++channel)
    {
        const float* data = response.samples.getReadPointer (channel);

        for (int i = 0; i < frames; ++i)
            // A NaN fails the comparison as well, so one test covers both.
            if (! (std::abs (data[i]) <= Limits::maxMagnitude))
                return false;
    }

    return true;
}
} // namespace

juce::String validateImpulseResponses (const SpeakerImpulseResponseList& responses)
{
    const auto count = responses.size();
    const bool identityFirst = count > 0 && responses.front().isIdentity();

    // One entry beyond the external limit is allowed only when identity is in front; limit + 1
    // entries without identity first fail.
    if (count > (size_t) Limits::maxExternalResponses + 1
        || (count == (size_t) Limits::maxExternalResponses + 1 && ! identityFirst))
        return "At most 15 external impulse responses are supported";

    std::int64_t totalBytes = 0;

    for (size_t i = 0; i < count; ++i)
    {
        const auto& response = responses[i];

        if (response.id.isEmpty() || response.name.trim().isEmpty())
            return "Every impulse response needs a non-empty id and name";

        if (i > 0 && response.isIdentity())
            return "The reserved identity response may only appear first";

        // Every earlier id is compared, which stays bounded because the count was checked first.
        for (size_t earlier = 0; earlier < i; ++earlier)
            if (responses[earlier].id == response.id)
                return "Impulse-response ids must be unique: " + response.id;

        if (! hasSupportedShape (response))
            return "Impulse response has unsupported rate, channels, or length: " + response.name;

        // 64-bit products keep channels times frames times four bytes from overflowing int, and
        // checking the sum after each response stops before later samples are scanned.
        totalBytes += (std::int64_t) response.samples.getNumChannels()
            * (std::int64_t) response.samples.getNumSamples() * (std::int64_t) sizeof (float);

        if (totalBytes > Limits::sampleBudgetBytes)
            return "All impulse responses together exceed the 64 MiB sample budget";

        // The sample scan comes after the cheaper checks because it reads every frame.
        if (! hasOnlySafeSamples (response))
            return "Impulse response contains a non-finite or unsafe sample: " + response.name;
    }

    return {};
}

double longestImpulseResponseSeconds (const SpeakerImpulseResponseList& responses)
{
    double longest = 0.0;

    for (const auto& response : responses)
    {
        // Skipping non-finite or non-positive rates keeps the division from giving infinity or
        // NaN.
        if (response.isIdentity() || ! std::isfinite (response.sampleRate) || response.sampleRate <= 0.0)
            continue;

        // For example, 96000 frames at 48000 Hz gives 2 s.
        longest = std::fmax (longest, (double) response.samples.getNumSamples() / response.sampleRate);
    }

    return longest;
}
} // namespace lyr
