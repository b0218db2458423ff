/*
 * Holds a vector document's name and note offset until get() first needs them, then keeps the
 * shared document it fetched.
 */
#include "editor/vector/LazyVectorUiDocument.h"

namespace lyr
{
LazyVectorUiDocument::LazyVectorUiDocument (juce::String name, int offset)
    : fileName (std::move (name)),
      noteOffset (offset)
{
}

const VectorUiDocument& LazyVectorUiDocument::get() const
{
    if (document == nullptr)
        document = sharedVectorUiDocument (fileName, noteOffset);

    return *document;
}
} // namespace lyr
