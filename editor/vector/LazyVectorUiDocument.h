#pragma once

#include "editor/vector/SharedVectorUiDocuments.h"
#include "editor/vector/VectorUiDocument.h"

#include <optional>

namespace lyr
{
// An embedded vector document read the first time it is asked for, or taken from
// another editor alive in the process that read it (SharedVectorUiDocuments). The
// editor shows one keyboard skin at a time; reading the three it does not show would be
// most of the JSON its opening parses.
//
// Threads: message thread only.
class LazyVectorUiDocument
{
public:
    LazyVectorUiDocument (juce::String fileName, int noteOffset);

    const VectorUiDocument& get() const;

    // The document if it has been read, else null.
    SharedVectorUiDocument share() const { return document; }

private:
    juce::String fileName;
    int noteOffset = 0;
    mutable SharedVectorUiDocument document;
};
} // namespace lyr
