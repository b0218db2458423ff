#include "editor/vector/BandedPathFill.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace lyr
{
namespace
{
// Device rows of the bands at a shape's top and at its bottom, outermost first: the
// rows where a wide shape's edges run nearly flat. What lies between is one band.
constexpr std::array<float, 2> outerBandRows { 8.0f, 32.0f };

// A shape on fewer device rows than this is filled at once: its table stays small.
constexpr float leastBandedRows = 96.0f;

// How far (user units) the path keeps from a band's left and right edges, so that JUCE
// clamps none of its edges there: one unit for the smallest box around the clip's
// device pixels, one for the rounding of an edge's position.
constexpr float clearance = 2.0f;

juce::Rectangle<int> bandOf (juce::Rectangle<int> clip, int top, int bottom)
{
    return { clip.getX(), top, clip.getWidth(), bottom - top };
}

// The first user row from `cut` on, within `tries`, whose top lies on a device row (a
// row of the clip cut there reads back as starting there); else `cut`. At half size,
// for one, only every other user row starts a device row.
int alignedCut (juce::Graphics& g, juce::Rectangle<int> clip, int cut, int tries)
{
    for (int row = cut; row < cut + tries; ++row)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bandOf (clip, row, row + 1));
        const auto bounds = g.getClipBounds();

        if (! bounds.isEmpty() && bounds.getY() == row)
            return row;
    }

    return cut;
}

// Whether filling the path through these bands leaves every pixel as one fill would.
// A cut between two bands must fall on a device row: else JUCE widens each band's clip
// to whole rows and both bands take the row between them, which then reads back above
// the cut in the lower band's clip or below it in the upper one's (the back-transform
// of a whole row a fraction away from the cut lands on the far side of it). The outer
// ends may lie anywhere: the path has no pixels beyond them.
bool bandsMatchOneFill (juce::Graphics& g, juce::Rectangle<int> clip, juce::Rectangle<float> shape,
                        const std::vector<int>& cuts)
{
    for (size_t i = 1; i < cuts.size(); ++i)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bandOf (clip, cuts[i - 1], cuts[i]));
        const auto band = g.getClipBounds();

        // Every band must read back inside its rows. JUCE clips a rotating or mirroring
        // transform's rectangle through a path, which leaves the clip's bounds whole, so
        // such a transform fails here; a band the clip leaves empty is not judged.
        if (band.isEmpty())
            return false;

        const bool firstBand = i == 1;
        const bool lastBand = i + 1 == cuts.size();

        if ((! firstBand && band.getY() < cuts[i - 1]) || (! lastBand && band.getBottom() > cuts[i]))
            return false;

        if (shape.getX() < (float) band.getX() + clearance || shape.getRight() > (float) band.getRight() - clearance)
            return false;
    }

    return true;
}

// The rows [top, bottom) cut into the outer bands and the middle one: the cuts in
// order, both ends included, each inner one moved down onto a device row where one is
// near; empty when the rows are too few to cut.
std::vector<int> bandCuts (juce::Graphics& g, juce::Rectangle<int> clip, int top, int bottom, float deviceScale)
{
    const int tries = juce::jlimit (1, 16, (int) std::ceil (1.0f / deviceScale) + 1);
    std::array<int, outerBandRows.size()> heights {};

    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = juce::jmax (1, juce::roundToInt (outerBandRows[i] / deviceScale));

    std::vector<int> cuts { top };
    cuts.reserve (2 * heights.size() + 2);

    for (const int height : heights)
        cuts.push_back (alignedCut (g, clip, cuts.back() + height, tries));

    const auto middle = cuts.size();
    int below = bottom;

    for (const int height : heights)
        cuts.insert (cuts.begin() + (std::ptrdiff_t) middle, alignedCut (g, clip, below -= height, tries));

    cuts.push_back (bottom);

    for (size_t i = 1; i < cuts.size(); ++i)
        if (cuts[i] <= cuts[i - 1])
            return {};

    return cuts;
}
} // namespace

bool fillPathInBands (juce::Graphics& g, const juce::Path& path)
{
    auto& context = g.getInternalContext();
    const auto clip = g.getClipBounds();
    const auto shape = path.getBounds();
    const float deviceScale = context.getPhysicalPixelScaleFactor();
    const bool software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context) != nullptr;

    if (! software || clip.isEmpty() || ! (deviceScale > 0.0f) || ! std::isfinite (shape.getY())
        || ! std::isfinite (shape.getBottom()) || ! std::isfinite (shape.getX()) || ! std::isfinite (shape.getRight()))
    {
        g.fillPath (path);
        return false;
    }

    // One row more at each end for the rasteriser's rounding of edges.
    const int top = juce::jmax (clip.getY(), (int) std::floor (shape.getY()) - 1);
    const int bottom = juce::jmin (clip.getBottom(), (int) std::ceil (shape.getBottom()) + 1);
    const auto cuts = (float) (bottom - top) * deviceScale >= leastBandedRows
        ? bandCuts (g, clip, top, bottom, deviceScale)
        : std::vector<int>();

    if (cuts.empty() || ! bandsMatchOneFill (g, clip, shape, cuts))
    {
        g.fillPath (path);
        return false;
    }

    for (size_t i = 1; i < cuts.size(); ++i)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (bandOf (clip, cuts[i - 1], cuts[i]));
        g.fillPath (path);
    }

    return true;
}
} // namespace lyr
