/*
 * Decides whether a ComboDocument can be turned into a WMC/EWMC container. checkComboForWrite runs
 * the bank's own validation first, then the container's count limits, then checkSample for each
 * sample in order, and the tone ranges last, returning the first failure as a juce::Result.
 * checkSample adds to a running rate-segment total that the caller carries across the loop, so the
 * catalog-wide limit depends on the samples being visited one after another. validateComboDocument
 * runs the same check behind a catch-all.
 */
#include "library/WmcWriteCheck.h"

#include "library/WmcCatalog.h"
#include "library/WmcToneObject.h"
#include "shared/FailureText.h"

#include <cfloat>
#include <new>

namespace lyr
{
namespace
{
// 2^31 - 1 as a double: the top of the catalog reader's frame range. Every int32 converts to
// double exactly, so comparisons against it do not round.
constexpr double maxCatalogFrame = 2147483647.0;

// Inclusive at both ends: isWithin (5.0, 0.0, 5.0) is true, isWithin (5.0001, 0.0, 5.0) is false.
bool isWithin (double value, double low, double high) noexcept
{
    return value >= low && value <= high; // NaN fails
}

// The catalog reader range-checks the loop's frames even when the loop is off, while
// the bank validation looks at them only when it is on.
bool loopFitsCatalog (const BankSample& sample) noexcept
{
    const auto frames = sample.getFrameCount();
    // The crossfade length is held to the same 0..frames range as the two loop points. With 1000
    // frames, a loop end of 1000 fits and 1001 does not.
    const auto fits = [frames] (int32_t frame) { return frame >= 0 && frame <= frames; };
    return fits (sample.loopStartFrame) && fits (sample.loopEndFrame) && fits (sample.loopCrossfadeFrames);
}

// The catalog reader's ranges, which are narrower than the bank validation's for the
// two carried-through fields: both at most 2^31 - 1, the frame count a normal double.
bool rateSegmentsFitCatalog (const BankSample& sample) noexcept
{
    // Stored start and end may reach one past the frame count. With 1000 frames, 1001.0 is
    // accepted and 1001.5 is not. The sum is taken in double.
    const auto lastStoredFrame = static_cast<double> (sample.getFrameCount()) + 1.0;

    for (const auto& segment : sample.rateSegments)
    {
        // The lower bound DBL_MIN for originalFrameCount rules out zero, negatives and subnormals,
        // so a passing count is a positive normal double. Every other field here may sit at zero.
        if (! isWithin (segment.storedStartFrame, 0.0, lastStoredFrame)
            || ! isWithin (segment.storedEndFrame, 0.0, lastStoredFrame)
            || ! isWithin (segment.rateStartHz, SampleBank::minSegmentRateHz, SampleBank::maxSegmentRateHz)
            || ! isWithin (segment.rateEndHz, SampleBank::minSegmentRateHz, SampleBank::maxSegmentRateHz)
            || ! isWithin (segment.originalStartFrame, 0.0, maxCatalogFrame)
            || ! isWithin (segment.originalFrameCount, DBL_MIN, maxCatalogFrame))
            return false;
    }

    return true;
}

bool isNormalised (const PcmChannel& values) noexcept
{
    bool inside = true;

    // &= keeps scanning rather than returning early, but the result is the same: false once any
    // value is out of range. An empty channel counts as normalised.
    for (const auto value : values)
        inside &= value >= -1.0f && value <= 1.0f; // NaN fails

    return inside;
}

juce::Result checkSample (const BankSample& sample, size_t index, uint64_t& runningSegments)
{
    const auto segments = static_cast<uint64_t> (sample.rateSegments.size());
    // The total grows before the test. A sample whose own count fits can still fail once earlier
    // samples have used up the catalog-wide budget.
    runningSegments += segments;

    if (segments > wmc::maxRateSegmentsPerSample || runningSegments > wmc::maxRateSegmentsPerCatalog)
        return juce::Result::fail ("Sample bank exceeds the WMC/EWMC v1 rate-segment limit");

    // Only the first numChannels entries of channelData are checked.
    for (int c = 0; c < sample.numChannels; ++c)
        if (! isNormalised (sample.channelData[(size_t) c]))
            return juce::Result::fail ("WMC/EWMC PCM must be normalized to the [-1, 1] range");

    // The sample's index as text for the messages below, e.g. "3" for the fourth sample.
    const juce::String at (static_cast<juce::int64> (index));

    if (! loopFitsCatalog (sample))
        return juce::Result::fail ("WMC/EWMC loop frames must lie within 0..frameCount at sample index " + at);

    if (! rateSegmentsFitCatalog (sample))
        return juce::Result::fail ("WMC/EWMC rate segment is outside the container's value ranges at sample index " + at);

    return juce::Result::ok();
}
} // namespace

juce::Result checkComboForWrite (const ComboDocument& document)
{
    const auto* bank = document.sampleBank.get();

    if (bank == nullptr)
        return juce::Result::fail ("ComboDocument has no sample bank");

    juce::String error;

    if (! SampleBank::validate (*bank, error))
        return juce::Result::fail ("Cannot write invalid sample bank: " + error);

    if (bank->displayName.isEmpty())
        return juce::Result::fail ("Cannot write a sample bank with an empty displayName");

    // The silent placeholder passes validation with no samples; a container needs one.
    if (bank->samples.empty())
        return juce::Result::fail ("Cannot write a sample bank without samples");

    // Both counts are checked before any per-sample work, so an oversized bank fails without
    // scanning its PCM.
    if (bank->samples.size() > wmc::maxCatalogSamples || bank->regions.size() > wmc::maxCatalogRegions)
        return juce::Result::fail ("Sample bank exceeds the WMC/EWMC v1 sample or region count limit");

    uint64_t runningSegments = 0;

    for (size_t i = 0; i < bank->samples.size(); ++i)
    {
        auto result = checkSample (bank->samples[i], i, runningSegments);

        if (result.failed())
            return result;
    }

    // Reached only when every sample has passed; the tone's result is returned as it is.
    return validateToneRanges (document.tone);
}

void validateComboDocument (juce::Result& result, const ComboDocument& document) noexcept
{
    try
    {
        result = checkComboForWrite (document);
    }
    catch (...)
    {
        result = juce::Result::fail (describeCurrentFailure ("validating WMC/EWMC"));
    }
}
} // namespace lyr
