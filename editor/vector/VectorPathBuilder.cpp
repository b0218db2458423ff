/*
 * Turns the nodes of a path element into a juce::Path. buildElementPath picks either the element's
 * contours or its own node list, and appendContour walks each list. For each pair of neighbouring
 * nodes, readNode and addSegment choose between a straight line and a cubic curve. A node that is
 * not an object drops both segments that touch it, and the path goes on from the last point it
 * reached.
 */
#include "editor/vector/VectorPathBuilder.h"

#include "editor/vector/VectorKeys.h"
#include "editor/vector/VectorUiReaders.h"

namespace lyr
{
namespace
{
struct PathNode
{
    juce::Point<float> position, handleIn, handleOut;

    bool hasStraightOut() const noexcept { return handleOut == position; }
    bool hasStraightIn() const noexcept { return handleIn == position; }
};

PathNode readNode (const juce::var& node)
{
    PathNode result;
    result.position = { readNumber (node, vectorKeys().x, 0.0f), readNumber (node, vectorKeys().y, 0.0f) };
    // A missing handle defaults to its node's position, so it counts as straight.
    result.handleIn = { readNumber (node, vectorKeys().inX, result.position.x), readNumber (node, vectorKeys().inY, result.position.y) };
    result.handleOut = { readNumber (node, vectorKeys().outX, result.position.x), readNumber (node, vectorKeys().outY, result.position.y) };
    return result;
}

void addSegment (juce::Path& path, const PathNode& from, const PathNode& to)
{
    if (from.hasStraightOut() && to.hasStraightIn())
        path.lineTo (to.position);
    else
        path.cubicTo (from.handleOut, to.handleIn, to.position);
}
} // namespace

void appendContour (juce::Path& path, const juce::var& nodes, bool closed)
{
    const auto* array = nodes.getArray();

    // The first node must be an object, because it starts the subpath and the closing edge returns
    // to it.
    if (array == nullptr || array->isEmpty() || ! array->getReference (0).isObject())
        return;

    const auto first = readNode (array->getReference (0));
    path.startNewSubPath (first.position);

    for (int i = 1; i < array->size(); ++i)
    {
        const auto& previous = array->getReference (i - 1);
        const auto& current = array->getReference (i);

        if (previous.isObject() && current.isObject())
            addSegment (path, readNode (previous), readNode (current));
    }

    // A single node leaves a bare start point with nothing to close.
    if (! closed || array->size() < 2)
        return;

    const auto& lastNode = array->getReference (array->size() - 1);

    if (lastNode.isObject())
    {
        const auto last = readNode (lastNode);

        // When both handles sit on their nodes, no segment is added here, because closeSubPath
        // draws the straight closing edge itself.
        if (! last.hasStraightOut() || ! first.hasStraightIn())
            path.cubicTo (last.handleOut, first.handleIn, first.position);
    }

    path.closeSubPath();
}

juce::Path buildElementPath (const juce::var& element)
{
    juce::Path path;
    const auto* contours = element[vectorKeys().contours].getArray();

    if (contours != nullptr && ! contours->isEmpty())
    {
        // Every contour goes into the same path. Entries that are not objects, or that have no
        // nodes array, are skipped.
        for (const auto& contour : *contours)
            if (contour.isObject() && contour[vectorKeys().nodes].isArray())
                appendContour (path, contour[vectorKeys().nodes], readBool (contour, vectorKeys().closed, true));
    }
    else if (element[vectorKeys().nodes].isArray())
    {
        appendContour (path, element[vectorKeys().nodes], readBool (element, vectorKeys().closed, false));
    }

    // Any other fillRule, or none at all, gives even-odd filling.
    path.setUsingNonZeroWinding (readText (element, vectorKeys().fillRule) == "nonzero");
    return path;
}
} // namespace lyr
