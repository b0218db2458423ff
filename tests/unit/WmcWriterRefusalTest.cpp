/*
 * Checks that writing a damaged combo document fails with one exact message and leaves the
 * caller's output block byte for byte as it was, both plain and enciphered. It also checks that
 * validateComboDocument reports the same message, except where only serialisation can see the
 * fault. A table pairs each named damage with its message, and every entry is applied to a fresh
 * valid document. Further tests show that the largest allowed counts and values still pass and
 * read back, that planPayloadLayout and computeWmcFileSize refuse overflowing sizes without
 * touching their outputs, and that an allocation failure inside a write becomes a message rather
 * than a crash.
 */
#include "library/DecoderKey.h"
#include "library/WmcReader.h"
#include "library/WmcWriter.h"
#include "support/WmcWriterBanks.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using namespace lyr::test;

// The damage entries depend on this shape: sample 0 has two channels of 64 frames, sample 1 has
// one channel of 64 frames and at least three rate segments, and there is at least one region.
lyr::ComboDocument validDocument() { return makeWriterDocument ({ { 16, 2, 64 }, { 24, 1, 64 } }, 2); }

// A bank of `count` two-frame samples (no loops, no segments) and one region.
lyr::ComboDocument manySamples (int count, int idBytes = 1)
{
    lyr::ComboDocument document;
    document.sampleBank = lyr::createEmptySampleBank();
    document.sampleBank->bankId = "many";
    document.sampleBank->displayName = "many";
    lyr::BankSample sample;
    sample.channelData[0] = { 0.25f, -0.25f };
    // Every slot is a copy of the same two-frame sample, so only the ids set below tell the
    // samples apart.
    document.sampleBank->samples.assign ((size_t) count, sample);

    for (int i = 0; i < count; ++i)
        document.sampleBank->samples[(size_t) i].id = juce::String (i).paddedLeft ('0', idBytes);

    // One region serves any sample count; the region limit is exercised by its own table entry.
    document.sampleBank->regions.push_back (makeWriterRegion (0, 127, 0, 1.0f));
    return document;
}

// `count` samples of 4096 frames, each carrying `segments` one-frame rate segments.
lyr::ComboDocument segmentedSamples (int count, int segments)
{
    // Reuses the bank, names and region from manySamples, then replaces every sample below.
    lyr::ComboDocument document = manySamples (count);
    lyr::BankSample sample;
    sample.id = "segmented";
    sample.channelData[0].assign (4096, 0.0f);

    for (int s = 0; s < segments; ++s)
        sample.rateSegments.push_back ({ (double) s, s + 1.0, 44100.0, 44100.0, (double) s, 1.0 });

    // Every copy carries the same id "segmented".
    document.sampleBank->samples.assign ((size_t) count, sample);
    return document;
}

// One row of the refusal table: a name for the test trace, a change that breaks a valid document,
// and the message that both the writer and, unless failsTheCheck is false, the validator must
// give.
struct Refusal
{
    const char* name;
    std::function<void (lyr::ComboDocument&)> damage;
    const char* message;
    bool failsTheCheck = true; // false: only the serialisation refuses it
};

const std::vector<Refusal>& refusals()
{
    // Built once on first call and shared by every later call.
    static const std::vector<Refusal> table {
        { "no bank", [] (auto& d) { d.sampleBank.reset(); }, "ComboDocument has no sample bank" },
        { "NaN PCM", [] (auto& d) { d.sampleBank->samples[1].channelData[0][5] = std::nanf (""); },
          "Cannot write invalid sample bank: sample contains non-finite or unbounded PCM at index 1" },
        { "region keys reversed", [] (auto& d) { d.sampleBank->regions[0].keyLow = 100; d.sampleBank->regions[0].keyHigh = 99; },
          "Cannot write invalid sample bank: invalid sample region" },
        { "enabled loop too short", [] (auto& d) { auto& s = d.sampleBank->samples[0]; s.loopStartFrame = 10; s.loopEndFrame = 11; },
          "Cannot write invalid sample bank: invalid sustain loop at sample index 0" },
        { "4097 regions", [] (auto& d) { d.sampleBank->regions.resize (4097, d.sampleBank->regions[0]); },
          "Cannot write invalid sample bank: a non-placeholder bank must contain at least one sample and stay within the sample/region limits" },
        { "4097 segments in one sample", [] (auto& d) { d = segmentedSamples (1, 4096); d.sampleBank->samples[0].channelData[0].resize (4097);
                                                         // The PCM is first grown to 4097 frames so the added
                                                         // segment (frames 4096 to 4097) lies inside the
                                                         // sample. That leaves the segment count, 4097, as
                                                         // the only thing over the limit.
                                                         d.sampleBank->samples[0].rateSegments.push_back ({ 4096.0, 4097.0, 1.0, 1.0, 0.0, 1.0 }); },
          "Cannot write invalid sample bank: too many dynamic sample-rate segments at sample index 0" },
        { "empty display name", [] (auto& d) { d.sampleBank->displayName = {}; },
          "Cannot write a sample bank with an empty displayName" },
        { "silent placeholder", [] (auto& d) { d.sampleBank = lyr::SampleBank::createSilentPlaceholder(); },
          "Cannot write a sample bank without samples" },
        { "4097 samples", [] (auto& d) { d = manySamples (4097); },
          "Sample bank exceeds the WMC/EWMC v1 sample or region count limit" },
        { "262,145 segments in all", [] (auto& d) { d = segmentedSamples (65, 4096); d.sampleBank->samples[64].rateSegments.resize (1); },
          "Sample bank exceeds the WMC/EWMC v1 rate-segment limit" },
        { "PCM 1.5", [] (auto& d) { d.sampleBank->samples[0].channelData[0][3] = 1.5f; },
          "WMC/EWMC PCM must be normalized to the [-1, 1] range" },
        { "PCM just below -1 in a second channel", [] (auto& d) { d.sampleBank->samples[0].channelData[1][63] = std::nextafter (-1.0f, -2.0f); },
          "WMC/EWMC PCM must be normalized to the [-1, 1] range" },
        { "disabled loop ending past the sample", [] (auto& d) { auto& s = d.sampleBank->samples[1]; s.loopEnabled = false; s.loopEndFrame = 65; },
          "WMC/EWMC loop frames must lie within 0..frameCount at sample index 1" },
        { "disabled loop starting below 0", [] (auto& d) { auto& s = d.sampleBank->samples[0]; s.loopEnabled = false; s.loopStartFrame = -1; },
          "WMC/EWMC loop frames must lie within 0..frameCount at sample index 0" },
        { "disabled loop with a long crossfade", [] (auto& d) { auto& s = d.sampleBank->samples[0]; s.loopEnabled = false; s.loopCrossfadeFrames = 65; },
          "WMC/EWMC loop frames must lie within 0..frameCount at sample index 0" },
        { "original start past 2^31 - 1", [] (auto& d) { d.sampleBank->samples[1].rateSegments[2].originalStartFrame = 2147483648.0; },
          "WMC/EWMC rate segment is outside the container's value ranges at sample index 1" },
        { "original frame count past 2^31 - 1", [] (auto& d) { d.sampleBank->samples[0].rateSegments[0].originalFrameCount = 2147483647.5; },
          "WMC/EWMC rate segment is outside the container's value ranges at sample index 0" },
        { "subnormal original frame count", [] (auto& d) { d.sampleBank->samples[0].rateSegments[0].originalFrameCount = DBL_MIN / 2; },
          "WMC/EWMC rate segment is outside the container's value ranges at sample index 0" },
        { "negative polyphony", [] (auto& d) { d.tone.polyphony = -1; },
          "Tone parameter is non-finite or outside its supported range" },
        { "NaN master gain", [] (auto& d) { d.tone.masterGainDb = std::nanf (""); },
          "Tone parameter is non-finite or outside its supported range" },
        { "interpolation mode 5", [] (auto& d) { d.tone.sampleInterpolationMode = 5; },
          "Tone parameter is non-finite or outside its supported range" },
        { "catalog beyond 1 MiB", [] (auto& d) { d = manySamples (4096, 256); },
          "Serialized WMC/EWMC catalog exceeds its size limit", false },
    };
    return table;
}

// For each entry, the document is written both plain and enciphered, and validation runs once.
TEST (WmcWriterRefusal, everyRefusalHasItsMessageAndLeavesTheOutputAlone)
{
    for (const auto& refusal : refusals())
    {
        SCOPED_TRACE (refusal.name);
        auto document = validDocument();
        refusal.damage (document);

        for (const bool encipher : { false, true })
        {
            // A non-empty block shows whether a refused write cleared, resized or partly filled
            // the output.
            juce::MemoryBlock out ("previous content", 16);
            // Starting from ok means the expected message can only have come from the write
            // itself.
            auto result = juce::Result::ok();
            // Nonce 0 is passed with no nonce source.
            lyr::writeComboDocument (result, document, out, encipher, lyr::decoderKey, 0);
            EXPECT_EQ (result.getErrorMessage(), refusal.message);
            EXPECT_EQ (out, juce::MemoryBlock ("previous content", 16));
        }

        // Starting from a failure means the wasOk check below only passes if validateComboDocument
        // overwrote the result with ok.
        auto validation = juce::Result::fail ("not run");
        lyr::validateComboDocument (validation, document);

        if (refusal.failsTheCheck)
            EXPECT_EQ (validation.getErrorMessage(), refusal.message);
        else
            EXPECT_TRUE (validation.wasOk()) << validation.getErrorMessage();
    }
}

// Each limit from the table is exercised here at its largest accepted value instead of one past
// it.
TEST (WmcWriterRefusal, limitsAdmitTheirLargestValues)
{
    // 4096 samples; 64 samples of 4096 segments (262,144 in all) pass the check (the
    // catalog of so many segments is then too large to write, see above).
    auto validation = juce::Result::fail ("not run");
    lyr::validateComboDocument (validation, manySamples (4096));
    EXPECT_TRUE (validation.wasOk()) << validation.getErrorMessage();
    // The same result object is reused, so this check also needs validateComboDocument to reset it
    // to ok.
    lyr::validateComboDocument (validation, segmentedSamples (64, 4096));
    EXPECT_TRUE (validation.wasOk()) << validation.getErrorMessage();

    // Disabled-loop frames at the sample's end, PCM of exactly +-1, segment values at
    // the reader's bounds, and an interpolation mode of 4 are all written.
    auto document = validDocument();
    // Sample 1 has 64 frames, so 64 is both its last valid loop frame and its largest crossfade.
    auto& sample = document.sampleBank->samples[1];
    sample.loopEnabled = false;
    sample.loopStartFrame = sample.loopEndFrame = sample.loopCrossfadeFrames = 64;
    sample.channelData[0][0] = 1.0f;
    sample.channelData[0][1] = -1.0f;
    // 2147483647 is 2^31 − 1; the table refuses 2^31 for the start and 2^31 − 0.5 for the count.
    sample.rateSegments[1].originalStartFrame = 2147483647.0;
    sample.rateSegments[1].originalFrameCount = 2147483647.0;
    // DBL_MIN is the smallest normal double and is accepted; DBL_MIN / 2 is subnormal and is
    // refused in the table.
    sample.rateSegments[0].originalFrameCount = DBL_MIN;
    // 4 is accepted while 5 is refused, so 4 is the highest interpolation mode the writer takes.
    document.tone.sampleInterpolationMode = 4;

    juce::MemoryBlock image;
    auto result = juce::Result::fail ("not run");
    lyr::writeComboDocument (result, document, image, true, lyr::decoderKey, 0);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    lyr::ComboDocument back;
    lyr::readWmcView (result, image.getData(), image.getSize(), back, {}, lyr::decoderKey);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // Reading the enciphered image back with the same key must reproduce the boundary values.
    expectReadBackEquals (*document.sampleBank, *back.sampleBank);
}

// Shapes here are frames, channels and bits. Payload bytes are frames × channels × bits / 8, and
// the running total must stay within int64.
TEST (WmcWriterRefusal, payloadSizesThatOverflowAreRefused)
{
    // 2^61 frames of one 32-bit channel is 2^63 bytes, half of the uint64 range.
    constexpr uint64_t big = uint64_t { 1 } << 61;
    const struct
    {
        std::vector<lyr::WmcSampleShape> shapes;
        const char* message;
    } cases[] = {
        { { { uint64_t { 1 } << 63, 2, 8 } }, "Sample payload size overflows uint64" },                // values
        { { { uint64_t { 1 } << 62, 2, 32 } }, "Sample payload size overflows uint64" },               // bytes
        { { { big, 1, 32 }, { big, 1, 32 } }, "Combined payload size overflows uint64" },              // 2^63 + 2^63
        { { { big, 1, 32 } }, "Combined payload exceeds the v1 JSON integer range" },                  // 2^63
        { { { big - 1, 1, 32 }, { 4, 1, 8 } }, "Combined payload exceeds the v1 JSON integer range" }, // 2^63
    };

    for (const auto& c : cases)
    {
        // Outputs are filled in advance so the checks below can prove that a refused layout leaves
        // them as they were.
        std::vector<lyr::WmcPayloadEntry> entries { { 1, 2, 3 } };
        uint64_t total = 99;
        EXPECT_EQ (lyr::planPayloadLayout (c.shapes, entries, total).getErrorMessage(), c.message);
        EXPECT_EQ (total, 99u); // untouched on failure
        EXPECT_EQ (entries.size(), 1u);
    }

    // The largest total a catalog can carry, laid out back to back.
    std::vector<lyr::WmcPayloadEntry> entries;
    uint64_t total = 0;
    // (2^61 − 1) × 4 + 3 = 2^63 − 1, the int64 maximum, which is one byte less than the refused
    // last case.
    const std::vector<lyr::WmcSampleShape> largest { { big - 1, 1, 32 }, { 3, 1, 8 } };
    ASSERT_TRUE (lyr::planPayloadLayout (largest, entries, total).wasOk());
    EXPECT_EQ (total, (uint64_t) std::numeric_limits<int64_t>::max());
    // Entries are laid end to end, so the second one starts right after the first one's (2^61 − 1)
    // × 4 bytes.
    EXPECT_EQ (entries[1].payloadOffset, (big - 1) * 4);
    EXPECT_EQ (entries[1].payloadBytes, 3u);

    uint64_t fileSize = 0;
    // 64 header bytes plus a 1 MiB catalog plus this payload add up to exactly UINT64_MAX. One
    // more payload byte, in the next call, overflows and must be refused.
    EXPECT_TRUE (lyr::computeWmcFileSize (1048576, ~uint64_t { 0 } - 1048576 - 64, fileSize));
    EXPECT_EQ (fileSize, ~uint64_t { 0 });
    EXPECT_FALSE (lyr::computeWmcFileSize (1048576, ~uint64_t { 0 } - 1048576 - 63, fileSize));
}

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
namespace
{
// Writes `document` with the address space capped just above what the process uses,
// then exits: 0 when the write refused with the message and left the output alone,
// 1 for another failure message, 2 when the write succeeded under the cap, 3 when the
// output block was changed.
[[noreturn]] void writeUnderAddressCap (const lyr::ComboDocument& document)
{
    // Large blocks must come from fresh mappings, not from free heap.
    ::mallopt (M_MMAP_THRESHOLD, 128 * 1024);
    // The first field of /proc/self/statm is the process's total virtual size in pages. If the
    // file can't be read, pages stays 0.
    long pages = 0;

    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld", &pages) != 1)
            pages = 0;

        std::fclose (statm);
    }

    // The soft limit is the current size plus 4 MiB, with no hard limit. The write needs more than
    // that margin, so its allocations fail.
    const rlimit limit { (rlim_t) pages * (rlim_t)::getpagesize() + (4u << 20), RLIM_INFINITY };
    ::setrlimit (RLIMIT_AS, &limit);

    // A marked block shows whether a failed write touched the output.
    juce::MemoryBlock out ("kept", 4);
    auto result = juce::Result::ok();
    lyr::writeComboDocument (result, document, out, true, lyr::decoderKey, 0);

    // _exit ends the child at once, so its status alone carries the verdict to EXPECT_EXIT.
    if (result.getErrorMessage() != "Out of memory while writing WMC/EWMC")
        ::_exit (result.wasOk() ? 2 : 1);

    ::_exit (out == juce::MemoryBlock ("kept", 4) ? 0 : 3);
}
} // namespace

// Allocation failure inside a write. Linux overcommits, so the failure is made real in
// a child process whose address space is capped just above what it already uses. The
// child is a fresh run of this test alone ("threadsafe" death-test style): a forked
// copy of a process that has run other tests holds their freed heap, which could serve
// the write under the cap.
TEST (WmcWriterRefusal, allocationFailureBecomesAMessageNotACrash)
{
    // 4 Mi frames: 16 MiB of floats, an 8 MiB payload at 16 bits.
    lyr::ComboDocument document = manySamples (1);
    // 4u << 20 is 4,194,304 frames on channel 0 of the single sample.
    document.sampleBank->samples[0].channelData[0].assign (4u << 20, 0.125f);

    // The death-test style is a process-wide flag, so it is saved here and put back once the child
    // has run.
    const std::string style = ::testing::GTEST_FLAG (death_test_style);
    ::testing::GTEST_FLAG (death_test_style) = "threadsafe";
    // Only exit code 0 passes: refused with the out-of-memory message and the output left
    // unchanged.
    EXPECT_EXIT (writeUnderAddressCap (document), ::testing::ExitedWithCode (0), "");
    ::testing::GTEST_FLAG (death_test_style) = style;

    // Without the cap the same document is written.
    juce::MemoryBlock out;
    // The same document in the parent, with no address cap, shows that the failure came from the
    // cap and not from the document.
    auto result = juce::Result::fail ("not run");
    lyr::writeComboDocument (result, document, out, true, lyr::decoderKey, 0);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
}
#endif
} // namespace
