// A sample's channel shares its values with its copies until one of them is changed:
// a change through any copy must leave every other copy exactly as it was.

#include "shared/PcmChannel.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// The bystander is copied from copy, not from original, so the test checks that sharing belongs to
// the buffer and not to the object it was copied from.
TEST (PcmChannel, copiesShareOneBufferAndAChangeReachesOnlyTheCopyMadeIt)
{
    const std::vector<float> values { 0.5f, -0.25f, 0.125f, 1.0f };

    struct Case
    {
        const char* name;
        std::function<void (lyr::PcmChannel&)> change;
        std::vector<float> expected;
    };

    // Each case changes copy by a different route: element write, resize, assign, clear, list
    // assignment and the writable vector.
    const std::vector<Case> cases {
        { "one value written", [] (lyr::PcmChannel& c) { c[2] = 0.75f; }, { 0.5f, -0.25f, 0.75f, 1.0f } },
        { "resized", [] (lyr::PcmChannel& c) { c.resize (2); }, { 0.5f, -0.25f } },
        { "assigned", [] (lyr::PcmChannel& c) { c.assign (3, 0.0f); }, { 0.0f, 0.0f, 0.0f } },
        { "cleared", [] (lyr::PcmChannel& c) { c.clear(); }, {} },
        { "replaced", [] (lyr::PcmChannel& c) { c = { -1.0f }; }, { -1.0f } },
        { "written through the vector", [] (lyr::PcmChannel& c) { c.writable().push_back (0.0f); }, { 0.5f, -0.25f, 0.125f, 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const lyr::PcmChannel original (values);
        lyr::PcmChannel copy = original;
        const lyr::PcmChannel bystander = copy;
        ASSERT_TRUE (copy.sharesBufferWith (original));
        ASSERT_EQ (copy.data(), original.data());

        c.change (copy);

        EXPECT_EQ (copy.values(), c.expected);
        EXPECT_EQ (original.values(), values);
        EXPECT_EQ (bystander.values(), values);
        // The two untouched channels still share after copy leaves, so the change gave copy a
        // buffer of its own and the old buffer stayed put.
        EXPECT_TRUE (bystander.sharesBufferWith (original));
        EXPECT_FALSE (copy.sharesBufferWith (original));
    }
}

TEST (PcmChannel, aChannelNobodySharesIsChangedInPlace)
{
    lyr::PcmChannel channel (std::vector<float> (1024, 0.5f));
    // With a single owner, a write must keep the same data pointer, so no copy is made.
    const float* before = channel.data();
    channel[3] = 0.25f;
    EXPECT_EQ (channel.data(), before);

    {
        // A copy that lives only in this scope. Once it is destroyed, the next write must again
        // happen in place.
        const lyr::PcmChannel gone = channel;
    }

    channel[4] = 0.25f;
    EXPECT_EQ (channel.data(), before) << "a copy that no longer exists shares nothing";
    EXPECT_EQ (channel[3], 0.25f);
    EXPECT_EQ (channel[4], 0.25f);
    EXPECT_EQ (channel.size(), 1024u);
}

TEST (PcmChannel, anEmptyChannelReadsAsNoValues)
{
    const lyr::PcmChannel empty;
    EXPECT_TRUE (empty.empty());
    EXPECT_EQ (empty.size(), 0u);
    EXPECT_EQ (empty.begin(), empty.end());
    EXPECT_TRUE (empty.values().empty());
    // Two empty channels do not report a shared buffer, yet an empty channel compares equal to one
    // built from an empty vector.
    EXPECT_FALSE (empty.sharesBufferWith (lyr::PcmChannel {}));
    EXPECT_EQ (empty, lyr::PcmChannel (std::vector<float> {}));
}
