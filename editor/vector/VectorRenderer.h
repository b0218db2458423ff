#pragma once

#include "editor/vector/VectorUiDocument.h"

namespace lyr
{
class LyrLookAndFeel;

// The renderer of vector documents: immediate, keeping nothing between calls but the
// paths the document built when it loaded. Each element draws inside its own saved
// graphics state, so a rotation or a fill never leaks to its siblings.
//
// Threads: message thread only (the editor's paint callbacks).

// Draws one element and, for a group, its subtree.
void drawVectorElement (const VectorUiDocument& document, juce::Graphics& g, const juce::var& element,
                        const LyrLookAndFeel& lookAndFeel, const VectorRenderOptions& options, float inheritedOpacity);
} // namespace lyr
