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
    if (! document.has_value())
        document.emplace (fileName, noteOffset);

    return *document;
}
} // namespace lyr
