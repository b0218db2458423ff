/*
 * Checks the sample bank's record defaults, its validator, its realtime preparation, the silent
 * placeholder, the memory estimate and reference release. Most validation tests start from
 * makeBaseBank, change one field through a Mutation, and compare the text that
 * SampleBank::validate reports; an empty expected string means the bank must still pass.
 * runMutations builds a fresh base bank for every case, so no change leaks into the next.
 * Preparation tests read regionTable through regionTableCell to check which region wins each key
 * and velocity cell. The cancel tests count calls to the poll function to pin down when validation
 * and preparation poll.
 */
#include "shared/SampleBank.h"
#include "support/SampleBankBuilders.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using lyr::BankRegion;
using lyr::BankSample;
using lyr::RateSegment;
using lyr::SampleBank;
using namespace lyr::test;

// Non-finite doubles, used to show that every range check on a double field also rejects NaN and
// infinity.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Builds exact UTF-8 sizes for the byte-limit cases: a two-byte piece repeated 128 times is 256
// bytes but only 128 characters.
juce::String repeated (const char* piece, int times)
{
    juce::String text;

    for (int i = 0; i < times; ++i)
        text << juce::String::fromUTF8 (piece);

    return text;
}

// Sample 0: mono, 100 frames. Sample 1: stereo, 8192 frames (more than two PCM polls).
std::unique_ptr<SampleBank> makeBaseBank()
{
    // The builder supplies sample 0 and the region at index 0; the lines below add index 1 of
    // each, which s1 and r1 change.
    auto bank = makeBank ("bank.base", 100);
    bank->samples.push_back (makeSineSample ("s1", 8192, 2));
    bank->regions.push_back (makeRegion (60, 72, 1, 64, 1));
    return bank;
}

// Flattens validate's result to one comparable value: the empty string on success, otherwise the
// error text.
std::string validationMessage (const SampleBank& bank)
{
    juce::String error;
    return SampleBank::validate (bank, error) ? std::string() : error.toStdString();
}

// One validation case: a label for failure output, the change to apply to a fresh base bank, and
// the exact message expected.
struct Mutation
{
    const char* name;
    std::function<void (SampleBank&)> apply;
    std::string expected; // empty: still valid
};

// A new base bank per case keeps each mutation isolated; the case name is streamed so a failing
// row can be found.
void runMutations (const std::vector<Mutation>& cases)
{
    for (const auto& c : cases)
    {
        auto bank = makeBaseBank();
        c.apply (*bank);
        EXPECT_EQ (validationMessage (*bank), c.expected) << c.name;
    }
}

// The stereo 8192-frame sample, long enough that its PCM is polled more than once per channel.
BankSample& s1 (SampleBank& bank) { return bank.samples[1]; }
BankRegion& r1 (SampleBank& bank) { return bank.regions[1]; }

// A default bank, sample, region and rate segment must hold these values before any loading or
// preparation touches them.
TEST (SampleBankRecords, defaults)
{
    auto bank = lyr::createEmptySampleBank();
    EXPECT_TRUE (bank->bankId.isEmpty());
    EXPECT_TRUE (bank->displayName.isEmpty());
    EXPECT_TRUE (bank->samples.empty());
    EXPECT_TRUE (bank->regions.empty());
    EXPECT_EQ (bank->referenceCount.load(), 0);
    EXPECT_FALSE (bank->preparedForRealtime);
    EXPECT_EQ (bank->tailSeconds, 0.0);

    // Zero, not -1: only preparation marks empty cells, so an unprepared bank must never play.
    for (auto cell : bank->regionTable)
        ASSERT_EQ (cell, 0);

    const BankSample sample;
    EXPECT_EQ (sample.sourceSampleRate, 44100.0);
    EXPECT_EQ (sample.rootMidiNote, 60);
    EXPECT_EQ (sample.storageBitDepth, 24);
    EXPECT_EQ (sample.numChannels, 1);
    EXPECT_FALSE (sample.loopEnabled);
    EXPECT_EQ (sample.getFrameCount(), 0);

    // -1 is the value the region checks accept as having no release sample.
    const BankRegion region;
    EXPECT_EQ (region.releaseSampleIndex, -1);

    for (float m : { region.volumeEnvelopeAttackMultiplier, region.volumeEnvelopeDecayMultiplier,
                     region.volumeEnvelopeSustainMultiplier, region.volumeEnvelopeReleaseMultiplier,
                     region.filterEnvelopeAttackMultiplier, region.filterEnvelopeDecayMultiplier,
                     region.filterEnvelopeSustainMultiplier, region.filterEnvelopeReleaseMultiplier })
        EXPECT_EQ (m, 1.0f);

    // A default segment runs at 44100 Hz at both ends, matching the default sample rate.
    const RateSegment segment;
    EXPECT_EQ (segment.rateStartHz, 44100.0);
    EXPECT_EQ (segment.rateEndHz, 44100.0);
}

// Every mutation below assumes this starting point passes, so a failure here explains all the
// others.
TEST (SampleBankValidation, baseBankIsValid)
{
    EXPECT_EQ (validationMessage (*makeBaseBank()), "");
}

TEST (SampleBankValidation, bankTextsAndCounts)
{
    // One message covers both texts and another covers both counts, so the cases show which limit
    // applies, not which field failed.
    const std::string texts = "bankId/displayName is empty or exceeds its UTF-8 size limit";
    const std::string counts = "a non-placeholder bank must contain at least one sample and stay within the sample/region limits";

    // The text limits count UTF-8 bytes: 256 for the id, which may not be empty, and 1024 for the
    // display name, which may be. The id "unassigned.silent" is only exempt from the count rule
    // when the bank has neither samples nor regions. The 131073 default samples have no frames,
    // yet the count message comes back, so counts are checked before any single sample.
    runMutations ({
        { "empty bank id", [] (SampleBank& b) { b.bankId = {}; }, texts },
        { "bank id of 256 bytes", [] (SampleBank& b) { b.bankId = repeated ("x", 256); }, "" },
        { "bank id of 257 bytes", [] (SampleBank& b) { b.bankId = repeated ("x", 257); }, texts },
        { "bank id of 128 two-byte characters", [] (SampleBank& b) { b.bankId = repeated ("\xc3\xa9", 128); }, "" },
        { "bank id of 129 two-byte characters", [] (SampleBank& b) { b.bankId = repeated ("\xc3\xa9", 129); }, texts },
        { "empty display name", [] (SampleBank& b) { b.displayName = {}; }, "" },
        { "display name of 1024 bytes", [] (SampleBank& b) { b.displayName = repeated ("y", 1024); }, "" },
        { "display name of 1025 bytes", [] (SampleBank& b) { b.displayName = repeated ("y", 1025); }, texts },
        { "no samples", [] (SampleBank& b) { b.samples.clear(); b.regions.clear(); }, counts },
        { "silent id with one sample is ordinary", [] (SampleBank& b) { b.bankId = "unassigned.silent"; b.regions.clear(); }, "" },
        { "silent id with regions only is ordinary", [] (SampleBank& b) { b.bankId = "unassigned.silent"; b.samples.clear(); }, counts },
        { "silent id, nothing else, is the placeholder", [] (SampleBank& b) { b.bankId = "unassigned.silent"; b.samples.clear(); b.regions.clear(); }, "" },
        { "no regions", [] (SampleBank& b) { b.regions.clear(); }, "" },
        { "4096 regions", [] (SampleBank& b) { b.regions.resize (4096, b.regions[0]); }, "" },
        { "4097 regions", [] (SampleBank& b) { b.regions.resize (4097, b.regions[0]); }, counts },
        { "131073 samples", [] (SampleBank& b) { b.samples.resize (131073); }, counts },
    });
}

// Only sample 1 is changed, so the message names index 1; the last case shows the index follows
// the sample that actually fails.
TEST (SampleBankValidation, sampleAttributes)
{
    const std::string invalid = "invalid sample at index 1";

    runMutations ({
        { "empty id", [] (SampleBank& b) { s1 (b).id = {}; }, invalid },
        { "id of 256 bytes", [] (SampleBank& b) { s1 (b).id = repeated ("i", 256); }, "" },
        { "id of 257 bytes", [] (SampleBank& b) { s1 (b).id = repeated ("i", 257); }, invalid },
        { "two frames", [] (SampleBank& b) { s1 (b).channelData[0].resize (2); s1 (b).channelData[1].resize (2); }, "" },
        { "one frame", [] (SampleBank& b) { s1 (b).channelData[0].resize (1); s1 (b).channelData[1].resize (1); }, invalid },
        { "rate 1000", [] (SampleBank& b) { s1 (b).sourceSampleRate = 1000.0; }, "" },
        { "rate below 1000", [] (SampleBank& b) { s1 (b).sourceSampleRate = 999.999; }, invalid },
        { "rate 768000", [] (SampleBank& b) { s1 (b).sourceSampleRate = 768000.0; }, "" },
        { "rate above 768000", [] (SampleBank& b) { s1 (b).sourceSampleRate = 768000.001; }, invalid },
        { "rate NaN", [] (SampleBank& b) { s1 (b).sourceSampleRate = nan; }, invalid },
        { "rate infinite", [] (SampleBank& b) { s1 (b).sourceSampleRate = inf; }, invalid },
        { "root 0", [] (SampleBank& b) { s1 (b).rootMidiNote = 0; }, "" },
        { "root 127", [] (SampleBank& b) { s1 (b).rootMidiNote = 127; }, "" },
        { "root -1", [] (SampleBank& b) { s1 (b).rootMidiNote = -1; }, invalid },
        { "root 128", [] (SampleBank& b) { s1 (b).rootMidiNote = 128; }, invalid },
        { "8 bits", [] (SampleBank& b) { s1 (b).storageBitDepth = 8; }, "" },
        { "16 bits", [] (SampleBank& b) { s1 (b).storageBitDepth = 16; }, "" },
        { "32 bits", [] (SampleBank& b) { s1 (b).storageBitDepth = 32; }, "" },
        { "12 bits", [] (SampleBank& b) { s1 (b).storageBitDepth = 12; }, invalid },
        { "0 channels", [] (SampleBank& b) { s1 (b).numChannels = 0; }, invalid },
        { "3 channels", [] (SampleBank& b) { s1 (b).numChannels = 3; }, invalid },
        { "first sample invalid", [] (SampleBank& b) { b.samples[0].rootMidiNote = 200; }, "invalid sample at index 0" },
    });
}

// PCM may reach ±16 inclusive in either channel. A mono sample must leave its second buffer empty,
// and even NaN content there reports the storage message rather than the PCM one.
TEST (SampleBankValidation, pcmAndChannelStorage)
{
    const std::string pcm = "sample contains non-finite or unbounded PCM at index 1";
    const std::string storage = "sample channel storage does not match numChannels at index 1";
    // Returns a mutation that writes one value; captures by value because the lambda outlives this
    // call.
    const auto setValue = [] (size_t channel, size_t index, float value) {
        return [=] (SampleBank& b) { s1 (b).channelData[channel][index] = value; };
    };

    runMutations ({
        { "+16", setValue (0, 10, 16.0f), "" },
        { "-16", setValue (1, 8191, -16.0f), "" },
        { "just above 16", setValue (0, 10, std::nextafter (16.0f, 20.0f)), pcm },
        { "just below -16 in the second channel past a poll", setValue (1, 5000, std::nextafter (-16.0f, -20.0f)), pcm },
        { "NaN in the last value", setValue (1, 8191, std::numeric_limits<float>::quiet_NaN()), pcm },
        { "infinity", setValue (0, 4096, std::numeric_limits<float>::infinity()), pcm },
        { "mono sample with a second buffer", [] (SampleBank& b) { b.samples[0].channelData[1].resize (100); },
          "sample channel storage does not match numChannels at index 0" },
        { "mono sample with a NaN second buffer", [] (SampleBank& b) { b.samples[0].channelData[1].assign (100, NAN); },
          "sample channel storage does not match numChannels at index 0" },
        { "stereo sample with a shorter second buffer", [] (SampleBank& b) { s1 (b).channelData[1].resize (8191); }, storage },
        { "stereo sample with an empty second buffer", [] (SampleBank& b) { s1 (b).channelData[1].clear(); }, storage },
    });
}

// Within 8192 frames a loop needs start at or above 0, end at most the frame count, length at
// least two frames, and a non-negative crossfade under half the length: 100..201 is 101 frames, so
// 50 passes, while 100..200 is 100 frames and 50 fails.
TEST (SampleBankValidation, sustainLoop)
{
    const std::string loop = "invalid sustain loop at sample index 1";
    const auto withLoop = [] (int start, int end, int crossfade, bool enabled = true) {
        return [=] (SampleBank& b) {
            auto& s = s1 (b);
            s.loopEnabled = enabled;
            s.loopStartFrame = start;
            s.loopEndFrame = end;
            s.loopCrossfadeFrames = crossfade;
        };
    };
    // int32 extremes probe that the loop arithmetic rejects rather than wrapping into an accepted
    // range.
    constexpr int minInt = std::numeric_limits<int32_t>::min();
    constexpr int maxInt = std::numeric_limits<int32_t>::max();

    runMutations ({
        { "whole sample", withLoop (0, 8192, 0), "" },
        { "two frames", withLoop (100, 102, 0), "" },
        { "one frame", withLoop (100, 101, 0), loop },
        { "negative start", withLoop (-1, 100, 0), loop },
        { "end past the frames", withLoop (0, 8193, 0), loop },
        { "crossfade just short of half", withLoop (100, 201, 50), "" },
        { "crossfade exactly half", withLoop (100, 200, 50), loop },
        { "negative crossfade", withLoop (100, 200, -1), loop },
        { "extreme values do not wrap", withLoop (minInt, maxInt, maxInt), loop },
        { "extreme start does not wrap", withLoop (minInt, 10, 0), loop },
        { "disabled loop is not checked", withLoop (minInt, maxInt, -5, false), "" },
    });
}

// A sample may hold up to 4096 segments. Stored ends may reach one past the frame count (8193 for
// 8192 frames), rates run from 1 to 768000 Hz, and the original start and count must be finite,
// with a positive count. Neighbours may touch or leave gaps; overlap is tolerated only at 5e-7,
// not 1e-5.
TEST (SampleBankValidation, rateSegments)
{
    const std::string invalid = "invalid dynamic sample-rate segment at sample index 1";
    const RateSegment good { 0.0, 4096.0, 44100.0, 48000.0, 0.0, 4096.0 };
    const auto withSegments = [] (std::vector<RateSegment> segments) {
        return [segments] (SampleBank& b) { s1 (b).rateSegments = segments; };
    };
    // Copies the good segment and changes one field through a member pointer, so each case
    // isolates one rule.
    const auto withField = [good, withSegments] (double RateSegment::*field, double value) {
        auto segment = good;
        segment.*field = value;
        return withSegments ({ segment });
    };

    runMutations ({
        { "one good segment", withSegments ({ good }), "" },
        { "4096 consecutive segments", [] (SampleBank& b) {
             for (int k = 0; k < 4096; ++k)
                 s1 (b).rateSegments.push_back ({ (double) k, k + 1.0, 44100.0, 22050.0, (double) k, 1.0 });
         },
          "" },
        { "4097 segments", withSegments (std::vector<RateSegment> (4097, good)), "too many dynamic sample-rate segments at sample index 1" },
        { "negative start", withField (&RateSegment::storedStartFrame, -0.5), invalid },
        { "end equals start", withField (&RateSegment::storedEndFrame, 0.0), invalid },
        { "end at frame count + 1", withField (&RateSegment::storedEndFrame, 8193.0), "" },
        { "end past frame count + 1", withField (&RateSegment::storedEndFrame, 8193.001), invalid },
        { "end NaN", withField (&RateSegment::storedEndFrame, nan), invalid },
        { "start rate 1 Hz", withField (&RateSegment::rateStartHz, 1.0), "" },
        { "start rate below 1 Hz", withField (&RateSegment::rateStartHz, 0.999), invalid },
        { "end rate 768000", withField (&RateSegment::rateEndHz, 768000.0), "" },
        { "end rate above 768000", withField (&RateSegment::rateEndHz, 768001.0), invalid },
        { "original start negative", withField (&RateSegment::originalStartFrame, -1.0), invalid },
        { "original start infinite", withField (&RateSegment::originalStartFrame, inf), invalid },
        { "original count zero", withField (&RateSegment::originalFrameCount, 0.0), invalid },
        { "original count NaN", withField (&RateSegment::originalFrameCount, nan), invalid },
        { "touching segments", withSegments ({ { 0, 100, 44100, 44100, 0, 100 }, { 100, 200, 44100, 44100, 100, 100 } }), "" },
        { "overlap within tolerance", withSegments ({ { 0, 100, 44100, 44100, 0, 100 }, { 99.9999995, 200, 44100, 44100, 100, 100 } }), "" },
        { "overlap beyond tolerance", withSegments ({ { 0, 100, 44100, 44100, 0, 100 }, { 99.99999, 200, 44100, 44100, 100, 100 } }), invalid },
        { "gap between segments", withSegments ({ { 0, 100, 44100, 44100, 0, 100 }, { 150, 200, 44100, 44100, 100, 100 } }), "" },
    });
}

// Every region rule reports the same message. Keys run 0..127 and velocities 1..127, low not above
// high. Sample indices must be in range, and the release index may also be -1. Coarse tune runs
// -48..48, cents ±1200, gain -120..24 dB, all finite.
TEST (SampleBankValidation, regions)
{
    const std::string invalid = "invalid sample region";
    const auto set = [] (int32_t BankRegion::*field, int32_t value) {
        return [=] (SampleBank& b) { r1 (b).*field = value; };
    };
    const auto setFloat = [] (float BankRegion::*field, float value) {
        return [=] (SampleBank& b) { r1 (b).*field = value; };
    };

    std::vector<Mutation> cases {
        { "key 0..127", [] (SampleBank& b) { r1 (b).keyLow = 0; r1 (b).keyHigh = 127; }, "" },
        { "negative key", set (&BankRegion::keyLow, -1), invalid },
        { "key above 127", set (&BankRegion::keyHigh, 128), invalid },
        { "keys reversed", [] (SampleBank& b) { r1 (b).keyLow = 70; r1 (b).keyHigh = 69; }, invalid },
        { "single key", [] (SampleBank& b) { r1 (b).keyLow = 70; r1 (b).keyHigh = 70; }, "" },
        { "velocity 0", set (&BankRegion::velocityLow, 0), invalid },
        { "velocity above 127", set (&BankRegion::velocityHigh, 128), invalid },
        { "velocities reversed", [] (SampleBank& b) { r1 (b).velocityLow = 50; r1 (b).velocityHigh = 49; }, invalid },
        { "last sample", set (&BankRegion::sampleIndex, 1), "" },
        { "sample past the end", set (&BankRegion::sampleIndex, 2), invalid },
        { "negative sample", set (&BankRegion::sampleIndex, -1), invalid },
        { "release sample 1", set (&BankRegion::releaseSampleIndex, 1), "" },
        { "release sample past the end", set (&BankRegion::releaseSampleIndex, 2), invalid },
        { "release sample -2", set (&BankRegion::releaseSampleIndex, -2), invalid },
        { "coarse -48", set (&BankRegion::coarseTuneSemitones, -48), "" },
        { "coarse 49", set (&BankRegion::coarseTuneSemitones, 49), invalid },
        { "cents 1200", setFloat (&BankRegion::tuneCents, 1200.0f), "" },
        { "cents -1200.1", setFloat (&BankRegion::tuneCents, -1200.1f), invalid },
        { "cents NaN", setFloat (&BankRegion::tuneCents, NAN), invalid },
        { "gain -120", setFloat (&BankRegion::gainDb, -120.0f), "" },
        { "gain 24", setFloat (&BankRegion::gainDb, 24.0f), "" },
        { "gain 24.01", setFloat (&BankRegion::gainDb, 24.01f), invalid },
        { "gain -infinity", setFloat (&BankRegion::gainDb, -INFINITY), invalid },
    };

    // Each of the eight envelope multipliers gets the same five cases: 0 and 10 pass, anything
    // outside or NaN fails.
    for (auto field : { &BankRegion::volumeEnvelopeAttackMultiplier, &BankRegion::volumeEnvelopeDecayMultiplier,
                        &BankRegion::volumeEnvelopeSustainMultiplier, &BankRegion::volumeEnvelopeReleaseMultiplier,
                        &BankRegion::filterEnvelopeAttackMultiplier, &BankRegion::filterEnvelopeDecayMultiplier,
                        &BankRegion::filterEnvelopeSustainMultiplier, &BankRegion::filterEnvelopeReleaseMultiplier })
    {
        cases.push_back ({ "multiplier 0", setFloat (field, 0.0f), "" });
        cases.push_back ({ "multiplier 10", setFloat (field, 10.0f), "" });
        cases.push_back ({ "multiplier negative", setFloat (field, -0.001f), invalid });
        cases.push_back ({ "multiplier above 10", setFloat (field, 10.001f), invalid });
        cases.push_back ({ "multiplier NaN", setFloat (field, NAN), invalid });
    }

    runMutations (cases);
}

// The cancel function stops the work at each of its polls with that poll's words.
TEST (SampleBankValidation, cancelPolls)
{
    // Counts polls and turns the poll function to true after a set number of calls.
    struct Countdown
    {
        int callsBeforeCancel;
        int calls = 0;
    };
    // Increments before comparing, so calls ends as the total number of polls made, including the
    // one that cancelled.
    const auto cancelAfter = [] (void* context) {
        auto* countdown = static_cast<Countdown*> (context);
        return countdown->calls++ >= countdown->callsBeforeCancel;
    };

    // One mono sample of 100 frames (one PCM poll) and one region: polls are
    // start, sample 0, PCM of sample 0, then region 0 during preparation.
    const std::vector<std::pair<int, std::string>> cases {
        { 0, "Cancelled while validating sample bank" },
        { 1, "Cancelled while validating sample bank" },
        { 2, "Cancelled while validating sample bank PCM" },
        { 3, "Cancelled while preparing sample bank lookup" },
        { 4, "" },
    };

    // prepareForRealtime validates first and then builds the lookup, so the failing poll's message
    // shows which stage was stopped; on a cancel the prepared flag must stay false.
    for (const auto& [calls, expected] : cases)
    {
        auto bank = makeBank ("bank.cancel", 100);
        Countdown countdown { calls };
        juce::String error;
        const bool prepared = SampleBank::prepareForRealtime (*bank, error, cancelAfter, &countdown);
        EXPECT_EQ (prepared, expected.empty()) << calls;
        EXPECT_EQ (bank->preparedForRealtime, expected.empty()) << calls;
        EXPECT_EQ (error.toStdString(), expected) << calls;
    }

    // A long channel is polled every 4096 values: 8192 stereo frames, 2 polls per channel.
    auto bank = makeBaseBank();
    Countdown countdown { 1000 };
    juce::String error;
    ASSERT_TRUE (SampleBank::validate (*bank, error, cancelAfter, &countdown));
    // Validation alone: 1 opening poll, 1 per sample (2), 1 for the 100-frame mono channel, and 2
    // for each of the two 8192-frame channels (4).
    EXPECT_EQ (countdown.calls, 1 + 2 + 1 + 4);
}

// Regions to prepare and the winning region index expected per key and velocity cell, -1 for an
// empty cell.
struct TableCase
{
    const char* name;
    std::vector<BankRegion> regions;
    std::vector<std::tuple<int, int, int>> expectations; // key, velocity, region index
};

// Regions start at velocity 1, so velocity 0 is never covered. The narrowest region by key span ×
// 128 + velocity span wins regardless of list order; equal spans keep the earlier region.
TEST (SampleBankPreparation, regionTable)
{
    const std::vector<TableCase> cases {
        { "single full region leaves velocity 0 empty",
          { makeRegion (0, 127, 1, 127) },
          { { 0, 0, -1 }, { 0, 1, 0 }, { 127, 127, 0 }, { 64, 0, -1 } } },
        { "narrower region wins whatever the order",
          { makeRegion (0, 127, 1, 127), makeRegion (60, 60, 1, 127) },
          { { 60, 100, 1 }, { 59, 100, 0 }, { 61, 100, 0 } } },
        { "narrower region listed first still wins",
          { makeRegion (60, 60, 1, 127), makeRegion (0, 127, 1, 127) },
          { { 60, 100, 0 }, { 59, 100, 1 } } },
        { "equal spans: the earlier region keeps the cell",
          { makeRegion (60, 61, 1, 10), makeRegion (61, 62, 1, 10) },
          { { 60, 5, 0 }, { 61, 5, 0 }, { 62, 5, 1 }, { 61, 11, -1 } } },
        { "one key across velocities is wider than one velocity step across two keys",
          // span of keys 60..61 x velocity 1..1 = 128; key 60 x velocities 1..100 = 99
          { makeRegion (60, 61, 1, 1), makeRegion (60, 60, 1, 100) },
          { { 60, 1, 1 }, { 61, 1, 0 }, { 60, 100, 1 } } },
        { "cells no region covers stay empty",
          { makeRegion (10, 20, 30, 40) },
          { { 9, 35, -1 }, { 21, 35, -1 }, { 15, 29, -1 }, { 15, 41, -1 }, { 10, 30, 0 }, { 20, 40, 0 } } },
        { "no regions", {}, { { 0, 0, -1 }, { 127, 127, -1 } } },
    };

    for (const auto& c : cases)
    {
        auto bank = makeBank ("bank.table");
        bank->regions = c.regions;
        juce::String error;
        ASSERT_TRUE (SampleBank::prepareForRealtime (*bank, error)) << c.name << ": " << error;
        EXPECT_TRUE (bank->preparedForRealtime);

        for (const auto& [key, velocity, index] : c.expectations)
            EXPECT_EQ (bank->regionTable[(size_t) SampleBank::regionTableCell (key, velocity)], index)
                << c.name << " key " << key << " velocity " << velocity;
    }
}

// Every cell against a plain reference: the narrowest covering region, earliest on ties.
TEST (SampleBankPreparation, regionTableMatchesReferenceForOverlappingRegions)
{
    // A fixed seed keeps the 300 overlapping regions the same on every run.
    auto bank = makeBank ("bank.many");
    juce::Random random (7);

    bank->regions.clear();

    for (int i = 0; i < 300; ++i)
    {
        const int k0 = random.nextInt (128), k1 = random.nextInt (128);
        const int v0 = 1 + random.nextInt (127), v1 = 1 + random.nextInt (127);
        bank->regions.push_back (makeRegion (std::min (k0, k1), std::max (k0, k1), std::min (v0, v1), std::max (v0, v1)));
    }

    juce::String error;
    ASSERT_TRUE (SampleBank::prepareForRealtime (*bank, error)) << error;

    for (int key = 0; key < 128; ++key)
        for (int velocity = 0; velocity < 128; ++velocity)
        {
            int expected = -1;
            int bestSpan = std::numeric_limits<int>::max();

            for (size_t i = 0; i < bank->regions.size(); ++i)
            {
                const auto& r = bank->regions[i];

                if (key < r.keyLow || key > r.keyHigh || velocity < r.velocityLow || velocity > r.velocityHigh)
                    continue;

                // Weighting key width by 128 makes any extra key outrank any velocity width, which
                // never exceeds 126.
                const int span = (r.keyHigh - r.keyLow) * 128 + (r.velocityHigh - r.velocityLow);

                // Strict less-than keeps the earliest region when spans tie.
                if (span < bestSpan)
                {
                    bestSpan = span;
                    expected = (int) i;
                }
            }

            ASSERT_EQ (bank->regionTable[(size_t) SampleBank::regionTableCell (key, velocity)], expected)
                << "key " << key << " velocity " << velocity;
        }
}

// A bank that was prepared and then fails re-preparation must lose both its prepared flag and its
// tail, so a stale table is never trusted.
TEST (SampleBankPreparation, failureClearsThePreparedFlagAndTail)
{
    auto bank = makeBank ("bank.flags");
    juce::String error;
    ASSERT_TRUE (SampleBank::prepareForRealtime (*bank, error));

    bank->tailSeconds = 3.0;
    // Index 5 is past both samples the builder made, so the region check fails.
    bank->regions[0].sampleIndex = 5;
    EXPECT_FALSE (SampleBank::prepareForRealtime (*bank, error));
    EXPECT_EQ (error, "invalid sample region");
    EXPECT_FALSE (bank->preparedForRealtime);
    EXPECT_EQ (bank->tailSeconds, 0.0);
}

// The placeholder is built already prepared, with every cell -1 so nothing can play; its estimate
// is the empty base 65616 plus each text at 17 bytes more than its UTF-8 length (34 + 43 = 77).
TEST (SamplePlaceholderBank, isPreparedWithEveryCellEmptyAndKnownEstimate)
{
    auto bank = SampleBank::createSilentPlaceholder();
    ASSERT_NE (bank, nullptr);
    EXPECT_TRUE (bank->preparedForRealtime);
    EXPECT_EQ (bank->bankId, "unassigned.silent");
    EXPECT_EQ (bank->displayName, "Silent / no samples loaded");
    EXPECT_TRUE (bank->samples.empty());
    EXPECT_TRUE (bank->regions.empty());
    EXPECT_EQ (bank->tailSeconds, 0.0);

    for (auto cell : bank->regionTable)
        ASSERT_EQ (cell, -1);

    EXPECT_EQ (SampleBank::estimateResidentBytes (*bank), std::optional<uint64_t> (65693u));
}

// The expectations work out as 65616 for an empty bank, 17 plus UTF-8 bytes per text, 68 per
// region, and per sample 120, 17 plus id bytes, 4 bytes per stored value in each buffer, and 48
// per rate segment. The stereo 10-frame sample: 120 + 20 + 80 + 144.
TEST (SampleBankEstimate, countsTextsValuesSegmentsAndRegions)
{
    auto bank = lyr::createEmptySampleBank();
    bank->bankId = "b";
    bank->displayName = juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"); // 5 UTF-8 bytes, 3 characters
    EXPECT_EQ (SampleBank::estimateResidentBytes (*bank), std::optional<uint64_t> (65616u + 18u + 22u));

    auto sample = makeSineSample ("abc", 10, 2);
    sample.rateSegments.resize (3);
    bank->samples.push_back (sample);
    bank->samples.push_back (makeSineSample ("d", 7));
    bank->regions.resize (2);

    const uint64_t expected = 65616 + 2 * 68 + 18 + 22
        + (120 + 20 + 80 + 3 * 48)
        + (120 + 18 + 28);
    EXPECT_EQ (SampleBank::estimateResidentBytes (*bank), std::optional<uint64_t> (expected));

    // Values in a buffer the channel count does not use still cost memory.
    bank->samples[1].channelData[1].resize (5);
    EXPECT_EQ (SampleBank::estimateResidentBytes (*bank), std::optional<uint64_t> (expected + 20));
}

// Release only decrements, from 2 to 1 here, and a null bank is accepted without effect.
TEST (SampleBankReferenceCount, releaseDecrementsOnlyAndIgnoresNull)
{
    auto bank = makeBank ("bank.count");
    bank->referenceCount = 2;
    SampleBank::releaseRealtimeReference (bank.get());
    EXPECT_EQ (bank->referenceCount.load(), 1);
    SampleBank::releaseRealtimeReference (nullptr);
}
} // namespace
