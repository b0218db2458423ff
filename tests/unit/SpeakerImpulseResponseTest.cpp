/*
 * Unit tests for the checks on a list of speaker impulse responses and for the longest response in
 * seconds. Small builders make valid lists, and copies of them are edited in one field, so each
 * case shows which rule the validator enforces. An empty string from the validator means the list
 * is accepted. Otherwise it returns the message for the first problem it finds. Several message
 * prefixes are kept as constants, and the expected text appends the offending response's name.
 */
#include "engine/SpeakerImpulseResponse.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
// Builds a valid external response: a unit impulse at frame 0 of channel 0, named "Speaker " plus
// the id. The default four frames leave room for sampleAt, which writes frame 2.
lyr::SpeakerImpulseResponse response (const juce::String& id, int channels = 1, int frames = 4, double rate = 48000.0)
{
    lyr::SpeakerImpulseResponse r;
    r.id = id;
    r.name = "Speaker " + id;
    r.samples.setSize (channels, frames);
    r.samples.clear();
    r.samples.setSample (0, 0, 1.0f);
    r.sampleRate = rate;
    return r;
}

// Ids run ir0, ir1 and so on, so every id is unique and every name is "Speaker irN".
lyr::SpeakerImpulseResponseList externals (int count)
{
    lyr::SpeakerImpulseResponseList list;

    for (int i = 0; i < count; ++i)
        list.push_back (response ("ir" + juce::String (i)));

    return list;
}

// Takes the list by value, so the caller's list is left as it was when it is not moved in.
lyr::SpeakerImpulseResponseList withIdentityFirst (lyr::SpeakerImpulseResponseList list)
{
    list.insert (list.begin(), lyr::SpeakerImpulseResponse::makeIdentity (48000.0));
    return list;
}

// The unsupported and unsafe prefixes are followed by the response's name in the message, not by
// its id.
const juce::String tooMany = "At most 15 external impulse responses are supported";
const juce::String unsupported = "Impulse response has unsupported rate, channels, or length: ";
const juce::String unsafe = "Impulse response contains a non-finite or unsafe sample: ";
} // namespace

TEST (SpeakerImpulseResponse, identityIsAStereoUnitImpulseAtTheGivenRate)
{
    const auto identity = lyr::SpeakerImpulseResponse::makeIdentity (96000.0);
    EXPECT_EQ (identity.id, "identity");
    EXPECT_EQ (identity.name, "Identity (no speaker colour)");
    EXPECT_EQ (identity.samples.getNumChannels(), 2);
    EXPECT_EQ (identity.samples.getNumSamples(), 1);
    EXPECT_EQ (identity.samples.getSample (0, 0), 1.0f);
    EXPECT_EQ (identity.samples.getSample (1, 0), 1.0f);
    EXPECT_EQ (identity.sampleRate, 96000.0);
}

TEST (SpeakerImpulseResponse, validationReportsTheFirstProblem)
{
    using List = lyr::SpeakerImpulseResponseList;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The list is copied, so one base list can feed several cases. Nesting edited applies two
    // edits to the same copy.
    auto edited = [] (List list, size_t index, std::function<void (lyr::SpeakerImpulseResponse&)> edit) {
        edit (list[index]);
        return list;
    };
    auto sampleAt = [] (float value) { return [value] (lyr::SpeakerImpulseResponse& r) { r.samples.setSample (0, 2, value); }; };

    struct Case
    {
        const char* what;
        List list;
        juce::String expected;
    };
    // The accepted bounds are: at most 15 externals, plus one identity only in first place; a rate
    // from 1000 to 768000 Hz; one or two channels; 1 to 1048576 frames; and samples within ±16.
    // Ids compare case-sensitively, so IR0 and ir0 are different ids. An identity in second place
    // among 16 reports the count rather than its position. Within a single response, the name
    // check comes before the shape check. An earlier response's problem is reported before any
    // later one.
    const Case cases[] = {
        { "empty list", {}, {} },
        { "15 without identity", externals (15), {} },
        { "15 after identity", withIdentityFirst (externals (15)), {} },
        { "16 without identity", externals (16), tooMany },
        { "16 after identity", withIdentityFirst (externals (16)), tooMany },
        { "16 with identity second", edited (externals (16), 1, [] (auto& r) { r = lyr::SpeakerImpulseResponse::makeIdentity (48000.0); }), tooMany },
        { "empty id", edited (externals (3), 1, [] (auto& r) { r.id = {}; }), "Every impulse response needs a non-empty id and name" },
        { "blank name", edited (externals (3), 2, [] (auto& r) { r.name = " \t "; }), "Every impulse response needs a non-empty id and name" },
        { "identity later", edited (withIdentityFirst (externals (3)), 2, [] (auto& r) { r = lyr::SpeakerImpulseResponse::makeIdentity (48000.0); }),
          "The reserved identity response may only appear first" },
        { "identity not first", edited (externals (3), 1, [] (auto& r) { r.id = "identity"; }),
          "The reserved identity response may only appear first" },
        { "duplicate id", edited (externals (3), 2, [] (auto& r) { r.id = "ir0"; }), "Impulse-response ids must be unique: ir0" },
        { "ids compare exactly", edited (externals (3), 2, [] (auto& r) { r.id = "IR0"; }), {} },
        { "rate too low", edited (externals (2), 1, [] (auto& r) { r.sampleRate = 999.0; }), unsupported + "Speaker ir1" },
        { "rate too high", edited (externals (2), 1, [] (auto& r) { r.sampleRate = 768001.0; }), unsupported + "Speaker ir1" },
        { "rate not finite", edited (externals (2), 1, [] (auto& r) { r.sampleRate = std::numeric_limits<double>::quiet_NaN(); }), unsupported + "Speaker ir1" },
        { "lowest and highest rates", edited (edited (externals (2), 0, [] (auto& r) { r.sampleRate = 1000.0; }), 1, [] (auto& r) { r.sampleRate = 768000.0; }), {} },
        { "three channels", edited (externals (2), 0, [] (auto& r) { r.samples.setSize (3, 4); r.samples.clear(); }), unsupported + "Speaker ir0" },
        { "no frames", edited (externals (2), 0, [] (auto& r) { r.samples.setSize (1, 0); }), unsupported + "Speaker ir0" },
        { "too many frames", edited (externals (2), 0, [] (auto& r) { r.samples.setSize (1, 1048577); r.samples.clear(); }), unsupported + "Speaker ir0" },
        { "NaN sample", edited (externals (2), 1, sampleAt (nan)), unsafe + "Speaker ir1" },
        { "infinite sample", edited (externals (2), 1, sampleAt (-inf)), unsafe + "Speaker ir1" },
        { "sample above 16", edited (externals (2), 1, sampleAt (16.001f)), unsafe + "Speaker ir1" },
        { "samples of 16", edited (edited (externals (2), 1, sampleAt (16.0f)), 0, sampleAt (-16.0f)), {} },
        { "name problem before shape problem", edited (edited (externals (2), 1, [] (auto& r) { r.sampleRate = 1.0; }), 1, [] (auto& r) { r.name = ""; }),
          "Every impulse response needs a non-empty id and name" },
        { "earlier response wins", edited (edited (externals (3), 2, [] (auto& r) { r.id = ""; }), 1, sampleAt (nan)), unsafe + "Speaker ir1" },
    };

    // The case name is streamed into the failure message, so a failing row identifies itself.
    for (const auto& c : cases)
        EXPECT_EQ (lyr::validateImpulseResponses (c.list), c.expected) << c.what;
}

// The budget counts samples over all channels: 8 × 2 × 1048576 = 16777216 floats, which at 4 bytes
// each is exactly 64 MiB.
TEST (SpeakerImpulseResponse, sampleBudgetCountsEveryResponseIncludingIdentity)
{
    // Eight stereo responses of 1,048,576 frames fill the 64 MiB exactly; identity's two
    // samples then tip the total over.
    lyr::SpeakerImpulseResponseList full;

    for (int i = 0; i < 8; ++i)
        full.push_back (response ("big" + juce::String (i), 2, 1048576));

    // Exactly at the budget is still accepted; only exceeding it fails.
    EXPECT_EQ (lyr::validateImpulseResponses (full), juce::String());

    auto overBudget = withIdentityFirst (std::move (full));
    EXPECT_EQ (lyr::validateImpulseResponses (overBudget), "All impulse responses together exceed the 64 MiB sample budget");

    // The budget is checked before the samples of the response that passes it.
    overBudget.back().samples.setSample (1, 5, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (lyr::validateImpulseResponses (overBudget), "All impulse responses together exceed the 64 MiB sample budget");
}

// Identity is skipped, and so is any rate that is zero or not finite. Each remaining response
// counts frames divided by its rate.
TEST (SpeakerImpulseResponse, longestResponseIgnoresIdentityAndUnusableRates)
{
    // An empty list gives 0 rather than an error.
    EXPECT_EQ (lyr::longestImpulseResponseSeconds ({}), 0.0);

    lyr::SpeakerImpulseResponseList list;
    list.push_back (lyr::SpeakerImpulseResponse::makeIdentity (1.0)); // would be one second
    EXPECT_EQ (lyr::longestImpulseResponseSeconds (list), 0.0);

    list.push_back (response ("a", 1, 24000, 48000.0));
    list.push_back (response ("b", 2, 44100, 44100.0));
    list.push_back (response ("c", 1, 96000, 0.0));
    list.push_back (response ("d", 1, 96000, std::numeric_limits<double>::infinity()));
    // a gives 24000 / 48000 = 0.5 s and b gives 44100 / 44100 = 1.0 s. Channel count does not
    // matter. c and d would give 96000 frames but are skipped for their rates, so the longest is
    // 1.0.
    EXPECT_DOUBLE_EQ (lyr::longestImpulseResponseSeconds (list), 1.0);
}
