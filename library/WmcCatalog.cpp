/*
 * Parses a WMC/EWMC JSON catalog into tone, bank identity, sample records and regions.
 * readWmcCatalog preflights the raw bytes, parses them with juce::JSON and checks the root keys.
 * It then charges a BudgetMeter for the bank, samples and regions, reads each sample through
 * readSampleEntry and each region through readRegionEntry. Sample entries share a running payload
 * end and segment count, so the records must lie back to back from offset 0 and cover the payload
 * exactly. The vectors are cleared on entry, and the outputs other than tone are moved out only on
 * full success.
 */
#include "library/WmcCatalog.h"

#include "library/JsonPreflight.h"
#include "library/WmcCatalogValues.h"
#include "library/WmcFormat.h"
#include "library/WmcToneObject.h"
#include "shared/EnvelopeMultipliers.h"

#include <cfloat>
#include <limits>

namespace lyr
{
namespace
{
// Payload offsets and sizes are capped at this value, so the int64 integer reader can bound them
// by a uint64 payload size.
constexpr int64_t maxJsonInteger = std::numeric_limits<int64_t>::max();

// The running total of a bank's budget charges; every step guarded against overflow.
class BudgetMeter
{
public:
    explicit BudgetMeter (uint64_t limitToUse) noexcept : limit (limitToUse) {}

    // Adds count x each; false when that overflows or the total passes the limit.
    bool charge (uint64_t count, uint64_t each) noexcept
    {
        uint64_t amount = 0;

        // For example, with limit 10 and total 6, charge (3, 2) makes the total 12 and returns
        // false.
        if (__builtin_mul_overflow (count, each, &amount) || __builtin_add_overflow (total, amount, &total))
            return false;

        return total <= limit;
    }

private:
    uint64_t limit;
    uint64_t total = 0;
};

bool isCancelled (const std::atomic<uint8_t>* flag) noexcept
{
    // A null flag means the caller cannot cancel. The relaxed load only reads the flag's own
    // value.
    return flag != nullptr && flag->load (std::memory_order_relaxed) != 0;
}

juce::Result readLoop (const juce::var& entry, int64_t frameCount, BankSample& sample)
{
    juce::String error;
    juce::var loop;
    int64_t start = 0, end = 0, crossfade = 0;

    // The start, end and crossfade frames are each bounded to 0 through frameCount.
    if (! requireCatalogObject (entry, "loop", loop, error)
        || ! readCatalogBool (loop, "enabled", sample.loopEnabled, error)
        || ! readCatalogInt (loop, "startFrame", 0, frameCount, start, error)
        || ! readCatalogInt (loop, "endFrame", 0, frameCount, end, error)
        || ! readCatalogInt (loop, "crossfadeFrames", 0, frameCount, crossfade, error))
        return juce::Result::fail (error);

    // The casts are exact because readSampleEntry has bounded frameCount by 2147483647.
    sample.loopStartFrame = static_cast<int32_t> (start);
    sample.loopEndFrame = static_cast<int32_t> (end);
    sample.loopCrossfadeFrames = static_cast<int32_t> (crossfade);
    return juce::Result::ok();
}

juce::Result readRateSegment (const juce::var& object, int64_t frameCount, RateSegment& segment)
{
    juce::String error;
    // Stored positions may reach frameCount + 1, so a 1000-frame sample accepts 0.0 to 1001.0.
    const auto lastStoredFrame = static_cast<double> (frameCount) + 1.0;

    // Because of the DBL_MIN floor, originalFrameCount must be strictly positive, while
    // originalStartFrame may be 0.
    if (! readCatalogNumber (object, "storedStartFrame", 0.0, lastStoredFrame, segment.storedStartFrame, error)
        || ! readCatalogNumber (object, "storedEndFrame", 0.0, lastStoredFrame, segment.storedEndFrame, error)
        || ! readCatalogNumber (object, "rateStartHz", 1.0, 768000.0, segment.rateStartHz, error)
        || ! readCatalogNumber (object, "rateEndHz", 1.0, 768000.0, segment.rateEndHz, error)
        || ! readCatalogNumber (object, "originalStartFrame", 0.0, 2147483647.0, segment.originalStartFrame, error)
        || ! readCatalogNumber (object, "originalFrameCount", DBL_MIN, 2147483647.0, segment.originalFrameCount, error))
        return juce::Result::fail (error);

    return juce::Result::ok();
}

juce::Result readSampleEntry (const juce::var& entry, uint64_t payloadSize, uint64_t& runningEnd,
                              uint64_t& runningSegments, BudgetMeter& budget, WmcCatalogSample& out)
{
    juce::String error;
    auto& sample = out.attributes;
    // The cap keeps offsets and sizes within both the payload size and int64, so the reads below
    // fit the uint64 fields.
    const auto maxOffset = static_cast<int64_t> (juce::jmin (payloadSize, static_cast<uint64_t> (maxJsonInteger)));
    int64_t bitDepth = 0, channels = 0, rootNote = 0, offset = 0, bytes = 0, crc = 0;

    if (! readCatalogString (entry, "id", SampleBank::maxSampleIdBytes, sample.id, error)
        || ! readCatalogNumber (entry, "sourceSampleRate", SampleBank::minSourceSampleRate,
                                SampleBank::maxSourceSampleRate, sample.sourceSampleRate, error)
        || ! readCatalogInt (entry, "storageBitDepth", 8, 32, bitDepth, error))
        return juce::Result::fail (error);

    // The range read allows 8 to 32; this narrows it to whole bytes per value.
    if (bitDepth != 8 && bitDepth != 16 && bitDepth != 24 && bitDepth != 32)
        return juce::Result::fail ("storageBitDepth must be 8, 16, 24, or 32");

    if (! readCatalogInt (entry, "numChannels", 1, 2, channels, error)
        || ! readCatalogInt (entry, "frameCount", 2, 2147483647, out.frameCount, error)
        || ! readCatalogInt (entry, "rootMidiNote", 0, 127, rootNote, error)
        || ! readCatalogInt (entry, "payloadOffset", 0, maxOffset, offset, error)
        || ! readCatalogInt (entry, "payloadBytes", 1, maxOffset, bytes, error)
        || ! readCatalogInt (entry, "plainCrc32", 0, 4294967295LL, crc, error, "plainCrc32 must be an integer"))
        return juce::Result::fail (error);

    sample.storageBitDepth = static_cast<int32_t> (bitDepth);
    sample.numChannels = static_cast<int32_t> (channels);
    sample.rootMidiNote = static_cast<int32_t> (rootNote);
    out.payloadOffset = static_cast<uint64_t> (offset);
    out.payloadBytes = static_cast<uint64_t> (bytes);
    out.plainCrc32 = static_cast<uint32_t> (crc);

    // Read after frameCount, because the loop frames are bounded by it.
    auto loop = readLoop (entry, out.frameCount, sample);

    if (loop.failed())
        return loop;

    const juce::Array<juce::var>* segments = nullptr;

    if (! requireCatalogArray (entry, "rateSegments", segments, error))
        return juce::Result::fail (error);

    const auto segmentCount = static_cast<uint64_t> (segments->size());
    // The total runs across every sample, so the catalog-wide cap catches many samples that are
    // each under the per-sample cap.
    runningSegments += segmentCount;

    if (segmentCount > wmc::maxRateSegmentsPerSample || runningSegments > wmc::maxRateSegmentsPerCatalog)
        return juce::Result::fail ("Too many dynamic sample-rate segments");

    if (! budget.charge (segmentCount, wmc::rateSegmentCharge))
        return juce::Result::fail ("Dynamic sample-rate metadata exceeds the configured memory budget");

    // The reserve happens only after both caps and the budget charge have passed, so an oversized
    // array never drives the allocation.
    sample.rateSegments.reserve (static_cast<size_t> (segmentCount));

    for (const auto& segmentObject : *segments)
    {
        if (segmentObject.getDynamicObject() == nullptr)
            return juce::Result::fail ("rateSegments must contain JSON objects");

        RateSegment segment;
        auto result = readRateSegment (segmentObject, out.frameCount, segment);

        if (result.failed())
            return result;

        sample.rateSegments.push_back (segment);
    }

    // Where the sample's bytes lie: exactly its values, right after the previous sample.
    const auto layoutFailure = [] { return juce::Result::fail ("Sample payload layout or decoded size is invalid"); };
    uint64_t values = 0, valueBytes = 0, pcmBytes = 0, end = 0;

    // A stereo 16-bit sample of 1000 frames has 2000 values and 4000 bytes. Placed after a sample
    // ending at 4000, it must have offset 4000 and ends at 8000, which must not exceed
    // payloadSize.
    if (__builtin_mul_overflow (static_cast<uint64_t> (channels), static_cast<uint64_t> (out.frameCount), &values)
        || __builtin_mul_overflow (values, static_cast<uint64_t> (bitDepth / 8), &valueBytes)
        || __builtin_mul_overflow (values, wmc::pcmValueCharge, &pcmBytes)
        || __builtin_add_overflow (out.payloadOffset, out.payloadBytes, &end))
        return layoutFailure();

    if (valueBytes != out.payloadBytes || out.payloadOffset != runningEnd || end > payloadSize)
        return layoutFailure();

    // Decoded PCM is charged per value at pcmValueCharge, whatever the stored bit depth.
    if (! budget.charge (values, wmc::pcmValueCharge))
        return juce::Result::fail ("Decoded PCM exceeds the configured memory budget");

    // The running end advances only after every check, so the next sample must start here.
    runningEnd = end;
    return juce::Result::ok();
}

juce::Result readRegionEntry (const juce::var& entry, int64_t sampleCount, BankRegion& region)
{
    juce::String error;
    int64_t keyLow = 0, keyHigh = 0, velocityLow = 0, velocityHigh = 0, sampleIndex = 0, release = 0, coarse = 0;

    // Index bounds use sampleCount - 1: with 4 samples, sampleIndex must be 0 to 3 and
    // releaseSampleIndex -1 to 3.
    if (! readCatalogInt (entry, "keyLow", 0, 127, keyLow, error)
        || ! readCatalogInt (entry, "keyHigh", 0, 127, keyHigh, error)
        || ! readCatalogInt (entry, "velocityLow", 1, 127, velocityLow, error)
        || ! readCatalogInt (entry, "velocityHigh", 1, 127, velocityHigh, error)
        || ! readCatalogInt (entry, "sampleIndex", 0, sampleCount - 1, sampleIndex, error)
        || ! readCatalogInt (entry, "releaseSampleIndex", -1, sampleCount - 1, release, error)
        || ! readCatalogInt (entry, "coarseTuneSemitones", -48, 48, coarse, error)
        || ! readCatalogFloat (entry, "tuneCents", -1200.0f, 1200.0f, region.tuneCents, error)
        || ! readCatalogFloat (entry, "gainDb", -120.0f, 24.0f, region.gainDb, error))
        return juce::Result::fail (error);

    for (const auto& field : envelopeMultiplierFields<BankRegion>())
    {
        // Each multiplier starts at its default and is replaced only when the optional key is
        // present and within range.
        region.*field.member = envelopeMultiplierDefault;

        if (! readOptionalCatalogFloat (entry, field.key, envelopeMultiplierMinimum, envelopeMultiplierMaximum,
                                        region.*field.member, error))
            return juce::Result::fail (error);
    }

    region.keyLow = static_cast<int32_t> (keyLow);
    region.keyHigh = static_cast<int32_t> (keyHigh);
    region.velocityLow = static_cast<int32_t> (velocityLow);
    region.velocityHigh = static_cast<int32_t> (velocityHigh);
    region.sampleIndex = static_cast<int32_t> (sampleIndex);
    region.coarseTuneSemitones = static_cast<int32_t> (coarse);

    // Release samples are not carried by this format: the key is checked, then dropped.
    region.releaseSampleIndex = -1;
    return juce::Result::ok();
}
} // namespace

juce::Result readWmcCatalog (const uint8_t* bytes, uint64_t length, uint64_t payloadSize,
                             uint64_t maxDecodedBytes, const std::atomic<uint8_t>* cancelFlag,
                             ToneParameters& tone, juce::String& bankId, juce::String& displayName,
                             std::vector<WmcCatalogSample>& samples, std::vector<BankRegion>& regions)
{
    samples.clear();
    regions.clear();

    // The preflight sees the raw bytes before any parsing.
    auto preflight = preflightWmcCatalog (bytes, length, cancelFlag);

    if (preflight.failed())
        return preflight;

    // The preflight has refused NUL bytes, so the text cannot end early. Invalid UTF-8
    // is carried into the text as it stands and judged by the parser.
    const auto* text = reinterpret_cast<const char*> (bytes);
    const auto root = juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (text),
                                                       juce::CharPointer_UTF8 (text + length)));

    // Checked again after the parse, which takes no flag of its own.
    if (isCancelled (cancelFlag))
        return juce::Result::fail ("Cancelled while parsing WMC/EWMC catalog");

    if (root.getDynamicObject() == nullptr)
        return juce::Result::fail ("WMC/EWMC catalog is not a JSON object");

    juce::String error;
    double schemaVersion = 0.0;
    juce::String encoding;

    // A range of 1.0 to 1.0 accepts schema version 1 alone.
    if (! readCatalogNumber (root, "schemaVersion", 1.0, 1.0, schemaVersion, error)
        || ! readCatalogString (root, "payloadEncoding", 64, encoding, error))
        return juce::Result::fail (error);

    if (encoding != wmc::payloadEncoding)
        return juce::Result::fail ("Unsupported WMC/EWMC payload encoding");

    juce::String id, name;

    if (! readCatalogString (root, "bankId", SampleBank::maxBankIdBytes, id, error)
        || ! readCatalogString (root, "displayName", SampleBank::maxDisplayNameBytes, name, error))
        return juce::Result::fail (error);

    juce::var toneObject;

    if (! requireCatalogObject (root, "tone", toneObject, error))
        return juce::Result::fail (error);

    // Unlike the other outputs, the tone is written straight into the caller's record, so it holds
    // the read values even if a later step fails.
    auto toneResult = readWmcToneObject (toneObject, tone);

    if (toneResult.failed())
        return toneResult;

    // Both arrays are looked up before either is judged, so the later key's message wins.
    const juce::Array<juce::var>* sampleArray = nullptr;
    const juce::Array<juce::var>* regionArray = nullptr;
    juce::String samplesError, regionsError;
    const bool haveSamples = requireCatalogArray (root, "samples", sampleArray, samplesError);
    const bool haveRegions = requireCatalogArray (root, "regions", regionArray, regionsError);

    if (! haveRegions)
        return juce::Result::fail (regionsError);

    if (! haveSamples)
        return juce::Result::fail (samplesError);

    const auto sampleCount = static_cast<size_t> (sampleArray->size());
    const auto regionCount = static_cast<size_t> (regionArray->size());

    // At least one sample is required; zero regions are accepted.
    if (sampleCount == 0 || sampleCount > wmc::maxCatalogSamples || regionCount > wmc::maxCatalogRegions)
        return juce::Result::fail ("WMC/EWMC catalog has an invalid sample or region count");

    BudgetMeter budget (maxDecodedBytes);

    // The fixed charges come before any entry is read, so counts alone can exhaust the budget.
    if (! budget.charge (1, wmc::bankCharge) || ! budget.charge (sampleCount, wmc::sampleCharge)
        || ! budget.charge (regionCount, wmc::regionCharge))
        return juce::Result::fail ("Decoded bank metadata exceeds the configured memory budget");

    std::vector<WmcCatalogSample> readSamples;
    // The reserve is bounded by maxCatalogSamples through the count check above.
    readSamples.reserve (sampleCount);
    uint64_t runningEnd = 0, runningSegments = 0;

    for (const auto& entry : *sampleArray)
    {
        if (entry.getDynamicObject() == nullptr)
            return juce::Result::fail ("samples must contain JSON objects");

        readSamples.emplace_back();
        auto result = readSampleEntry (entry, payloadSize, runningEnd, runningSegments, budget, readSamples.back());

        if (result.failed())
            return result;
    }

    // Records that stop short of the payload's end fail here, since each record already had to end
    // within it.
    if (runningEnd != payloadSize)
        return juce::Result::fail ("Sample records do not cover the payload exactly");

    std::vector<BankRegion> readRegions;
    readRegions.reserve (regionCount);

    for (const auto& entry : *regionArray)
    {
        if (entry.getDynamicObject() == nullptr)
            return juce::Result::fail ("regions must contain JSON objects");

        readRegions.emplace_back();
        auto result = readRegionEntry (entry, static_cast<int64_t> (sampleCount), readRegions.back());

        if (result.failed())
            return result;
    }

    // The outputs change only here, after both loops have passed.
    bankId = std::move (id);
    displayName = std::move (name);
    samples = std::move (readSamples);
    regions = std::move (readRegions);
    return juce::Result::ok();
}
} // namespace lyr
