#pragma once

#include "editor/vector/VectorUiDocument.h"

#include <memory>
#include <vector>

namespace lyr
{
// The embedded vector documents, parsed once for all the editors alive in a process.
//
// A document is read-only once built, so every editor may draw from the same one. The
// process keeps only a weak reference: the documents go with the last editor that
// holds them, and a process with no editor keeps none of their memory.
//
// JUCE's VST3 host asks whether there is an editor by making one and deleting it at
// once, then makes the one it shows. An editor that goes without ever having been on
// screen hands its documents on to the next editor made in the process, which finds
// them parsed and lets the hand-over go once it holds them itself.
//
// Threads: the host's UI thread only: an editor is made and deleted in host calls,
// and reads its documents in its own callbacks.
using SharedVectorUiDocument = std::shared_ptr<const VectorUiDocument>;

SharedVectorUiDocument sharedVectorUiDocument (const juce::String& fileName, int noteOffset);

// Keeps the documents for the next editor, in place of any kept before.
void handOnToNextEditor (std::vector<SharedVectorUiDocument> documents);

// The next editor holds what it needs: the hand-over goes.
void releaseHandedOnDocuments();
} // namespace lyr
