#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// The outline of a "path" element, from its "contours" (each closed unless it says
// otherwise) or else its own "nodes" (open unless "closed" is true). Non-zero winding
// only for "fillRule" "nonzero". Any thread.
juce::Path buildElementPath (const juce::var& element);

// Adds one contour of nodes to `path`: a segment is straight only when the handle
// leaving the node before it and the handle entering its end node both sit on their
// nodes, else it is a cubic Bezier through those handles.
void appendContour (juce::Path& path, const juce::var& nodes, bool closed);
} // namespace lyr
