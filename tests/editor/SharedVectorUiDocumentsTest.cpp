// Editors alive at once draw from one parsed document; none is kept once they are gone,
// but for the hand-over from an editor that was never shown to the next one.

#include "editor/vector/SharedVectorUiDocuments.h"

#include <gtest/gtest.h>

namespace
{
const juce::String logo { "ZephraLogo.lyrui" };
}

TEST (SharedVectorUiDocuments, editorsAliveAtOnceShareOneDocumentAndTheLastOneLetsItGo)
{
    auto first = lyr::sharedVectorUiDocument (logo, 0);
    ASSERT_TRUE (first->isLoaded());
    EXPECT_EQ (lyr::sharedVectorUiDocument (logo, 0), first);
    EXPECT_NE (lyr::sharedVectorUiDocument (logo, -12), first) << "a note offset of its own is a document of its own";

    std::weak_ptr<const lyr::VectorUiDocument> watched = first;
    first.reset();
    EXPECT_TRUE (watched.expired()) << "the process keeps no document no editor holds";
}

TEST (SharedVectorUiDocuments, documentsHandedOnLastUntilTheNextEditorHoldsThem)
{
    std::weak_ptr<const lyr::VectorUiDocument> watched;
    {
        auto neverShown = lyr::sharedVectorUiDocument (logo, 0);
        watched = neverShown;
        lyr::handOnToNextEditor ({ neverShown });
    }
    ASSERT_FALSE (watched.expired());

    auto next = lyr::sharedVectorUiDocument (logo, 0);
    EXPECT_EQ (next, watched.lock()) << "parsed once for both";
    lyr::releaseHandedOnDocuments();
    EXPECT_FALSE (watched.expired());
    next.reset();
    EXPECT_TRUE (watched.expired());

    // A hand-over replaces the one before it.
    auto a = lyr::sharedVectorUiDocument (logo, 0);
    std::weak_ptr<const lyr::VectorUiDocument> first = a;
    lyr::handOnToNextEditor ({ a });
    a.reset();
    lyr::handOnToNextEditor ({});
    EXPECT_TRUE (first.expired());
}
