/*
 * Checks a SampleBank against the limits declared in SampleBank.h and stops at the first failure,
 * leaving a message in `error`. validate first checks the bank's texts and counts, then runs each
 * sample through validateSample, then checks each region against the sample count. validateSample
 * works in a fixed order: lengths, header, PCM bounds, channel storage, loop and rate segments.
 * The optional cancel callback is polled before each sample and every 4096 PCM values, and a
 * cancel is reported as a failure with its own message.
 */
#include "shared/SampleBank.h"

#include "shared/EnvelopeMultipliers.h"

#include <cmath>

namespace lyr
{
namespace
{
constexpr size_t pcmCancelInterval = 4096;

bool isCancelled (SampleBank::CancelFunction cancel, void* context)
{
    return cancel != nullptr && cancel (context);
}

bool fail (juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

bool isWithin (double value, double low, double high) noexcept
{
    return std::isfinite (value) && value >= low && value <= high;
}

// The UTF-8 byte count is limited, not the character count; an empty text passes only when
// mayBeEmpty is set.
bool isTextWithin (const juce::String& text, int maxBytes, bool mayBeEmpty) noexcept
{
    const auto bytes = text.getNumBytesAsUTF8();
    return (mayBeEmpty || bytes > 0) && bytes <= static_cast<size_t> (maxBytes);
}

// NaN fails the comparison, so one test covers finiteness and magnitude.
bool isChannelBounded (const PcmChannel& values, SampleBank::CancelFunction cancel, void* context,
                       bool& cancelled)
{
    const float* data = values.data();
    const size_t count = values.size();

    // The cancel callback is polled once per chunk, so 10000 values give chunks starting at 0,
    // 4096 and 8192. Within a chunk every value is tested with no early exit, and the chunk fails
    // as a whole.
    for (size_t start = 0; start < count; start += pcmCancelInterval)
    {
        if (isCancelled (cancel, context))
        {
            cancelled = true;
            return false;
        }

        const size_t end = std::min (count, start + pcmCancelInterval);
        bool bounded = true;

        for (size_t i = start; i < end; ++i)
            bounded &= std::abs (data[i]) <= SampleBank::maxPcmMagnitude;

        if (! bounded)
            return false;
    }

    return true;
}

// A sample needs at least two frames, one or two channels, one of four storage bit depths and a
// root note in 0..127.
bool isSampleHeaderValid (const BankSample& sample)
{
    return isTextWithin (sample.id, SampleBank::maxSampleIdBytes, false)
        && sample.getFrameCount() >= 2
        && isWithin (sample.sourceSampleRate, SampleBank::minSourceSampleRate, SampleBank::maxSourceSampleRate)
        && sample.rootMidiNote >= 0 && sample.rootMidiNote <= 127
        && (sample.storageBitDepth == 8 || sample.storageBitDepth == 16
            || sample.storageBitDepth == 24 || sample.storageBitDepth == 32)
        && (sample.numChannels == 1 || sample.numChannels == 2);
}

// Mono must leave the second channel empty, and stereo must give both channels the same length.
bool isChannelStorageConsistent (const BankSample& sample)
{
    if (sample.numChannels == 1)
        return sample.channelData[1].empty();

    return sample.channelData[1].size() == sample.channelData[0].size();
}

bool isLoopValid (const BankSample& sample)
{
    if (! sample.loopEnabled)
        return true;

    // 64-bit so that extreme 32-bit frame numbers cannot wrap the differences.
    const int64_t start = sample.loopStartFrame;
    const int64_t end = sample.loopEndFrame;
    const int64_t crossfade = sample.loopCrossfadeFrames;
    // For example, start 100 and end 110 give length 10, so a crossfade of 4 passes (8 < 10) while
    // 5 fails; end may equal the frame count.
    const int64_t length = end - start;

    return start >= 0 && end <= sample.getFrameCount() && length >= 2
        && crossfade >= 0 && 2 * crossfade < length;
}

bool areRateSegmentsValid (const BankSample& sample)
{
    constexpr double orderTolerance = 0.000001;
    // A segment may end up to one frame past the last frame, and an empty segment list passes.
    const double frameLimit = static_cast<double> (sample.getFrameCount()) + 1.0;
    double previousEnd = 0.0;

    // Segments must come in order: each may start at most 1e-6 frames before the previous end, and
    // gaps are allowed, so after an end of 500.0 a start of 499.9999995 passes.
    for (const auto& segment : sample.rateSegments)
    {
        const bool allFinite = std::isfinite (segment.storedStartFrame) && std::isfinite (segment.storedEndFrame)
            && std::isfinite (segment.rateStartHz) && std::isfinite (segment.rateEndHz)
            && std::isfinite (segment.originalStartFrame) && std::isfinite (segment.originalFrameCount);

        if (! allFinite
            || segment.storedStartFrame < 0.0
            || ! (segment.storedStartFrame < segment.storedEndFrame)
            || segment.storedEndFrame > frameLimit
            || ! isWithin (segment.rateStartHz, SampleBank::minSegmentRateHz, SampleBank::maxSegmentRateHz)
            || ! isWithin (segment.rateEndHz, SampleBank::minSegmentRateHz, SampleBank::maxSegmentRateHz)
            || segment.originalStartFrame < 0.0
            || ! (segment.originalFrameCount > 0.0)
            || previousEnd > segment.storedStartFrame + orderTolerance)
            return false;

        previousEnd = segment.storedEndFrame;
    }

    return true;
}

bool isRegionValid (const BankRegion& region, size_t sampleCount)
{
    const auto multiplierValid = [] (float m) { return isWithin (m, (double) envelopeMultiplierMinimum, (double) envelopeMultiplierMaximum); };
    const auto count = static_cast<int64_t> (sampleCount);

    // Velocity 0 is never a valid lower bound. sampleIndex must name a sample, while
    // releaseSampleIndex may also be -1; only the sample count is consulted, not the samples
    // themselves.
    return region.keyLow >= 0 && region.keyLow <= region.keyHigh && region.keyHigh <= 127
        && region.velocityLow >= 1 && region.velocityLow <= region.velocityHigh && region.velocityHigh <= 127
        && region.sampleIndex >= 0 && region.sampleIndex < count
        && region.releaseSampleIndex >= -1 && region.releaseSampleIndex < count
        && region.coarseTuneSemitones >= -48 && region.coarseTuneSemitones <= 48
        && isWithin (region.tuneCents, -1200.0, 1200.0)
        && isWithin (region.gainDb, -120.0, 24.0)
        && allEnvelopeMultipliers (region, multiplierValid);
}

bool validateSample (const BankSample& sample, size_t index, juce::String& error,
                     SampleBank::CancelFunction cancel, void* context, SampleBank::PcmCheck pcmCheck)
{
    const juce::String at (static_cast<juce::int64> (index));

    // Lengths are checked before anything else reads the sample, which keeps frame counts within
    // int32 range for the loop checks.
    if (sample.channelData[0].size() > SampleBank::maxValuesPerChannel
        || sample.channelData[1].size() > SampleBank::maxValuesPerChannel)
        return fail (error, "sample is too long at index " + at);

    if (! isSampleHeaderValid (sample))
        return fail (error, "invalid sample at index " + at);

    // With PcmCheck::alreadyChecked the loop body never runs; only the channels that numChannels
    // names are scanned, so a mono sample's second channel is not read here.
    for (int channel = 0; channel < sample.numChannels && pcmCheck == SampleBank::PcmCheck::readEveryValue; ++channel)
    {
        bool cancelled = false;

        if (! isChannelBounded (sample.channelData[(size_t) channel], cancel, context, cancelled))
            return fail (error, cancelled ? juce::String ("Cancelled while validating sample bank PCM") : "sample contains non-finite or unbounded PCM at index " + at);
    }

    if (! isChannelStorageConsistent (sample))
        return fail (error, "sample channel storage does not match numChannels at index " + at);

    if (! isLoopValid (sample))
        return fail (error, "invalid sustain loop at sample index " + at);

    if (sample.rateSegments.size() > SampleBank::maxRateSegmentsPerSample)
        return fail (error, "too many dynamic sample-rate segments at sample index " + at);

    if (! areRateSegmentsValid (sample))
        return fail (error, "invalid dynamic sample-rate segment at sample index " + at);

    return true;
}
} // namespace

bool SampleBank::validate (const SampleBank& bank, juce::String& error, CancelFunction cancel, void* cancelContext,
                           PcmCheck pcmCheck)
{
    if (isCancelled (cancel, cancelContext))
        return fail (error, "Cancelled while validating sample bank");

    if (! isTextWithin (bank.bankId, maxBankIdBytes, false) || ! isTextWithin (bank.displayName, maxDisplayNameBytes, true))
        return fail (error, "bankId/displayName is empty or exceeds its UTF-8 size limit");

    // A bank with the silent id but any sample or region goes through the full checks and so needs
    // at least one sample.
    if (bank.bankId == silentBankId && bank.samples.empty() && bank.regions.empty())
        return true;

    if (bank.samples.empty() || bank.samples.size() > maxSamples || bank.regions.size() > maxRegions)
        return fail (error, "a non-placeholder bank must contain at least one sample and stay within the sample/region limits");

    for (size_t i = 0; i < bank.samples.size(); ++i)
    {
        if (isCancelled (cancel, cancelContext))
            return fail (error, "Cancelled while validating sample bank");

        if (! validateSample (bank.samples[i], i, error, cancel, cancelContext, pcmCheck))
            return false;
    }

    // Regions are checked only after all samples pass, and this loop does not poll for
    // cancellation.
    for (const auto& region : bank.regions)
        if (! isRegionValid (region, bank.samples.size()))
            return fail (error, "invalid sample region");

    return true;
}
} // namespace lyr
