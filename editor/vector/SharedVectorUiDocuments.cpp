/*
 * Hands out one shared document per file name and note offset. The map holds only weak references,
 * so a document lives just as long as some caller holds it, and a separate list of strong
 * references keeps a handed-on set alive until it is released.
 */
#include "editor/vector/SharedVectorUiDocuments.h"

#include <map>
#include <utility>

namespace lyr
{
namespace
{
using Key = std::pair<juce::String, int>;

std::map<Key, std::weak_ptr<const VectorUiDocument>>& liveDocuments()
{
    static std::map<Key, std::weak_ptr<const VectorUiDocument>> documents;
    return documents;
}

std::vector<SharedVectorUiDocument>& handedOn()
{
    static std::vector<SharedVectorUiDocument> documents;
    return documents;
}
} // namespace

SharedVectorUiDocument sharedVectorUiDocument (const juce::String& fileName, int noteOffset)
{
    auto& documents = liveDocuments();
    // An unknown key gets an empty weak slot here, so the lock below fails and a document is
    // built. A slot whose document has gone stays in the map, empty, until the next request fills
    // it again.
    auto& slot = documents[{ fileName, noteOffset }];

    if (auto document = slot.lock())
        return document;

    SharedVectorUiDocument document = std::make_shared<VectorUiDocument> (fileName, noteOffset);
    slot = document;
    return document;
}

void handOnToNextEditor (std::vector<SharedVectorUiDocument> documents)
{
    handedOn() = std::move (documents);
}

void releaseHandedOnDocuments()
{
    handedOn().clear();
}
} // namespace lyr
