/*
 * Tests the voice trace ring, which passes snapshots of voice state from a publisher to a reader,
 * and the cadence that decides which blocks publish a frame. publishFrame hands a capture callback
 * a frame to fill, and when the ring has no room it refuses without calling the callback.
 * copyNewestFrame gives the reader only the latest unread frame and leaves nothing unread.
 * voiceTraceFramePeriod turns a sample rate into a frame period, and advanceVoiceTraceCountdown
 * spends each block's samples against a countdown the caller keeps between calls. stepVoiceTrace
 * combines these with the enabled flag, so a frame is published on due blocks only.
 */
#include "engine/VoiceTraceCadence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using lyr::VoiceTelemetry;
using lyr::VoiceTraceFrame;

// A capture that marks the frame with a recognisable voice list.
auto captureVoices (int voices, std::uint64_t serialBase)
{
    // The capture appends through frame.count, so it relies on publishFrame having set the count
    // to zero first. The serial and note values let a test tell which publish a copied frame came
    // from.
    return [voices, serialBase] (VoiceTraceFrame& frame) {
        for (int i = 0; i < voices; ++i)
        {
            auto& slot = frame.slots[(size_t) frame.count++];
            slot.serial = serialBase + (std::uint64_t) i;
            slot.note = i % 128;
            slot.amp.level = 0.5f;
        }
    };
}

// The serial base is the time times 1000, so the publish at 30.0 with four voices gives its last
// slot serial 30003.
bool publish (VoiceTelemetry& telemetry, double timeMs, int voices = 1)
{
    return telemetry.publishFrame (timeMs, captureVoices (voices, (std::uint64_t) timeMs * 1000));
}
} // namespace

TEST (VoiceTelemetry, startsDisabledEmptyAndCleared)
{
    VoiceTelemetry telemetry;
    EXPECT_FALSE (telemetry.isEnabled());
    EXPECT_EQ (telemetry.getNumUnread(), 0);
    EXPECT_TRUE (telemetry.hasRoom());

    auto copy = std::make_unique<VoiceTraceFrame>();
    copy->count = 7;
    // A failed copy leaves the destination untouched, so the reader can keep showing its last
    // frame.
    EXPECT_FALSE (telemetry.copyNewestFrame (*copy));
    EXPECT_EQ (copy->count, 7); // nothing new: the reader keeps its last copy

    auto cleared = std::make_unique<VoiceTraceFrame>();
    cleared->clear();
    EXPECT_EQ (cleared->count, 0);
    EXPECT_EQ (cleared->timeMs, 0.0);
    for (const auto& slot : cleared->slots)
    {
        ASSERT_EQ (slot.serial, 0u);
        ASSERT_EQ (slot.note, -1);
        ASSERT_EQ (slot.amp.level, 0.0f);
        ASSERT_EQ (slot.filter.stage, 0);
    }
}

TEST (VoiceTelemetry, withNoReaderThreeFramesArePublishedAndThenPublicationPauses)
{
    VoiceTelemetry telemetry;
    int captures = 0;

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (telemetry.publishFrame (i, [&] (VoiceTraceFrame&) { ++captures; }));

    EXPECT_FALSE (telemetry.hasRoom());
    EXPECT_FALSE (telemetry.publishFrame (3, [&] (VoiceTraceFrame&) { ++captures; }));
    // Only three frames fit unread, and a refused publish never calls the capture, so a stalled
    // reader costs no capture work.
    EXPECT_EQ (captures, 3); // a full ring does not even capture
    EXPECT_EQ (telemetry.getNumUnread(), 3);
}

TEST (VoiceTelemetry, aReaderThatFellBehindGetsOnlyTheNewestFrame)
{
    VoiceTelemetry telemetry;
    publish (telemetry, 10.0, 2);
    publish (telemetry, 20.0, 3);
    publish (telemetry, 30.0, 4);

    auto copy = std::make_unique<VoiceTraceFrame>();
    // All three frames are unread, but only the one at 30.0 comes back, and the two older ones
    // count as read too.
    ASSERT_TRUE (telemetry.copyNewestFrame (*copy));
    EXPECT_EQ (copy->timeMs, 30.0);
    ASSERT_EQ (copy->count, 4);
    EXPECT_EQ (copy->slots[3].serial, 30003u);
    EXPECT_EQ (telemetry.getNumUnread(), 0);

    EXPECT_FALSE (telemetry.copyNewestFrame (*copy));
    EXPECT_EQ (copy->timeMs, 30.0);
}

// Reading after every second publish keeps at most two frames unread, so all eleven publishes
// succeed while the write position wraps round the ring more than once.
TEST (VoiceTelemetry, framesAreTakenInTurnRoundTheRing)
{
    VoiceTelemetry telemetry;
    auto copy = std::make_unique<VoiceTraceFrame>();

    for (int i = 1; i <= 11; ++i)
    {
        ASSERT_TRUE (publish (telemetry, i, i));

        if (i % 2 == 0)
        {
            ASSERT_TRUE (telemetry.copyNewestFrame (*copy));
            EXPECT_EQ (copy->timeMs, (double) i);
            EXPECT_EQ (copy->count, i);
        }
    }
}

// Each frame is first filled with a 200-voice list and then read, so later publishes reuse slots
// that still hold old counts.
TEST (VoiceTelemetry, eachPublishStartsFromAnEmptyListAndKeepsTheCountInRange)
{
    VoiceTelemetry telemetry;
    auto copy = std::make_unique<VoiceTraceFrame>();

    // Go round the ring so frames are reused with stale contents.
    for (int i = 0; i < VoiceTelemetry::capacity; ++i)
    {
        publish (telemetry, i, 200);
        telemetry.copyNewestFrame (*copy);
    }

    int countSeenByCapture = -1;
    // The capture sees a count of 0 even though the reused frame held 200, so publishFrame resets
    // the count before it captures.
    telemetry.publishFrame (50.0, [&] (VoiceTraceFrame& frame) { countSeenByCapture = frame.count; });
    ASSERT_TRUE (telemetry.copyNewestFrame (*copy));
    EXPECT_EQ (countSeenByCapture, 0);
    EXPECT_EQ (copy->count, 0);
    EXPECT_EQ (copy->timeMs, 50.0);

    // After the capture, the count is clamped into the range 0 to maxSlots, so a reader can index
    // slots by it.
    telemetry.publishFrame (51.0, [] (VoiceTraceFrame& frame) { frame.count = 1000; });
    ASSERT_TRUE (telemetry.copyNewestFrame (*copy));
    EXPECT_EQ (copy->count, VoiceTraceFrame::maxSlots);

    telemetry.publishFrame (52.0, [] (VoiceTraceFrame& frame) { frame.count = -3; });
    ASSERT_TRUE (telemetry.copyNewestFrame (*copy));
    EXPECT_EQ (copy->count, 0);
}

// 44100 / 60 is exactly 735. 22050 / 60 is 367.5, which rounds to the even 368. NaN, infinity and
// rates at or below zero fall back to 1. A rate too large for int32 saturates at its maximum.
TEST (VoiceTraceCadence, periodIsASixtiethOfTheRateRoundedHalfToEven)
{
    struct Case
    {
        double rate;
        std::int32_t period;
    };
    const Case cases[] = {
        { 44100.0, 735 },
        { 48000.0, 800 },
        { 88200.0, 1470 },
        { 96000.0, 1600 },
        { 22050.0, 368 }, // 367.5 -> even 368
        { 22110.0, 368 }, // 368.5 -> even 368
        { 150.0, 2 },     // 2.5 -> 2
        { 90.0, 2 },      // 1.5 -> 2
        { 30.0, 1 },      // 0.5 -> 0, at least 1
        { 0.0, 1 },
        { -48000.0, 1 },
        { std::nan (""), 1 },
        { HUGE_VAL, 1 },
        { 1.0e300, std::numeric_limits<std::int32_t>::max() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lyr::voiceTraceFramePeriod (c.rate), c.period) << c.rate;
}

namespace
{
// Blocks at which a frame is due, worked out the plain way: frames fall due every
// period samples from the block that enabled the ring; a block takes a frame when
// its end has reached the next due point (one frame per block at most).
std::vector<int> referenceSchedule (int period, int blockSize, int numBlocks)
{
    std::vector<int> blocks;
    // The first due point is 0, so the enabling block always takes a frame.
    long long due = 0;

    for (int block = 0; block < numBlocks; ++block)
    {
        const long long end = (long long) (block + 1) * blockSize;

        if (end >= due)
        {
            blocks.push_back (block);
            // Every due point this block passed is skipped, so a block longer than the period
            // still takes only one frame.
            while (due <= end)
                due += period;
        }
    }

    return blocks;
}
} // namespace

TEST (VoiceTraceCadence, aReaderDrainingEveryBlockGetsAFrameOnEveryDueBlock)
{
    struct Case
    {
        double rate;
        int blockSize;
        int framesPerSecond;
    };
    const Case cases[] = {
        // A whole second holds 61 due points (both ends); a block shorter than a second by
        // a few samples misses the last. A block longer than the period takes one frame.
        { 44100.0, 64, 60 },
        { 44100.0, 441, 61 },
        { 44100.0, 512, 60 },
        { 44100.0, 735, 60 },
        { 44100.0, 4096, 10 },
        { 48000.0, 64, 61 },
        { 48000.0, 480, 61 },
        { 48000.0, 1000, 48 },
        { 48000.0, 800, 60 },
        { 48000.0, 3, 61 },
    };

    for (const auto& c : cases)
    {
        VoiceTelemetry telemetry;
        telemetry.setEnabled (true);
        auto copy = std::make_unique<VoiceTraceFrame>();
        std::int32_t countdown = 0;
        std::vector<int> blocksWithFrames;
        // At 48000 Hz with 64-sample blocks there are 750 blocks. The last one ends at sample
        // 48000, which is itself a due point, giving 61 frames. At 44100 Hz with 512-sample
        // blocks, 86 blocks end at 44032, before the due point at 44100, giving 60.
        const int numBlocks = (int) (c.rate / c.blockSize); // about one second of audio

        for (int block = 0; block < numBlocks; ++block)
        {
            lyr::stepVoiceTrace (telemetry, countdown, c.blockSize, c.rate, (double) block, captureVoices (1, 0));
            const int period = lyr::voiceTraceFramePeriod (c.rate);
            // After a step, the countdown always lies between 1 and the period, whatever the block
            // size.
            ASSERT_GE (countdown, 1);
            ASSERT_LE (countdown, period);

            // Each block's time is its own index, so timeMs on the copied frame identifies the
            // block that published it.
            if (telemetry.copyNewestFrame (*copy))
                blocksWithFrames.push_back ((int) copy->timeMs);
        }

        const auto expected = referenceSchedule (lyr::voiceTraceFramePeriod (c.rate), c.blockSize, numBlocks);
        EXPECT_EQ (blocksWithFrames, expected) << c.rate << " / " << c.blockSize;
        EXPECT_EQ ((int) blocksWithFrames.size(), c.framesPerSecond) << c.rate << " / " << c.blockSize;
    }
}

TEST (VoiceTraceCadence, withNoReaderTheRingFillsAndResumesOnTheNextDueBlockAfterARead)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        VoiceTelemetry telemetry;
        telemetry.setEnabled (true);
        std::int32_t countdown = 0;
        const int blockSize = 256;
        std::vector<int> published;

        for (int block = 0; block < 100; ++block)
        {
            if (lyr::stepVoiceTrace (telemetry, countdown, blockSize, rate, block, captureVoices (1, 0)))
                published.push_back (block);

            // One read at block 50 frees the ring, and the later frames of the unchanged schedule
            // fill it again.
            if (block == 50)
            {
                auto copy = std::make_unique<VoiceTraceFrame>();
                ASSERT_TRUE (telemetry.copyNewestFrame (*copy));
            }
        }

        // The skipped frames are not made up later: after the read at block 50 the next
        // publication is the next due block of the unchanged schedule.
        const auto due = referenceSchedule (lyr::voiceTraceFramePeriod (rate), blockSize, 100);
        // The first three due blocks fill the ring. After the read, three more due blocks after
        // block 50 fit, and the ring is full again with three unread.
        std::vector<int> expected (due.begin(), due.begin() + 3);
        for (const int block : due)
            if (block > 50 && expected.size() < 6)
                expected.push_back (block);

        EXPECT_EQ (published, expected) << rate;
        EXPECT_EQ (telemetry.getNumUnread(), 3);
    }
}

TEST (VoiceTraceCadence, aDisabledRingPublishesNothingAndHoldsTheCountdownAtZero)
{
    VoiceTelemetry telemetry;
    std::int32_t countdown = 500;
    int captures = 0;

    for (int block = 0; block < 50; ++block)
    {
        EXPECT_FALSE (lyr::stepVoiceTrace (telemetry, countdown, 512, 48000.0, block,
                                           [&] (VoiceTraceFrame&) { ++captures; }));
        // While the ring is disabled, the countdown is forced to zero, so enabling it later finds
        // a frame due at once.
        EXPECT_EQ (countdown, 0);
    }

    EXPECT_EQ (captures, 0);
    EXPECT_EQ (telemetry.getNumUnread(), 0);

    // Enabling takes a frame at once, then follows the period.
    telemetry.setEnabled (true);
    // From zero, the 512-sample block overruns by 512, leaving 800 - 512 = 288 until the next
    // frame.
    EXPECT_TRUE (lyr::stepVoiceTrace (telemetry, countdown, 512, 48000.0, 50.0, captureVoices (1, 0)));
    EXPECT_EQ (countdown, 800 - 512);

    telemetry.setEnabled (false);
    EXPECT_FALSE (lyr::stepVoiceTrace (telemetry, countdown, 512, 48000.0, 51.0, captureVoices (1, 0)));
    EXPECT_EQ (countdown, 0);
}

TEST (VoiceTraceCadence, countdownArithmeticCoversLongBlocksAndEmptyBlocks)
{
    struct Case
    {
        std::int32_t before;
        int samples;
        bool due;
        std::int32_t after;
    };
    // When a block overruns the countdown, the next countdown is the period minus the overrun
    // modulo the period. For example, 100 - 2000 overruns by 1900, which is 300 past two periods,
    // so the countdown becomes 800 - 300 = 500.
    const Case cases[] = {
        { 800, 512, false, 288 },
        { 288, 288, true, 800 },  // exactly used up: due, one full period
        { 288, 512, true, 576 },  // 224 into the next period
        { 100, 2000, true, 500 }, // two periods passed within one block: one frame
        { 0, 0, true, 800 },
        { 1, 0, false, 1 },
        { 5, -10, false, 5 }, // a negative length counts as none
    };

    for (const auto& c : cases)
    {
        std::int32_t countdown = c.before;
        EXPECT_EQ (lyr::advanceVoiceTraceCountdown (countdown, c.samples, 48000.0, true), c.due) << c.before;
        EXPECT_EQ (countdown, c.after) << c.before << " - " << c.samples;
    }
}
