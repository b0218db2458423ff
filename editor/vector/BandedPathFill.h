#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// Fills a path in the graphics' current fill, pixel for pixel as juce::Graphics::fillPath
// does, but a band of device rows at a time when that keeps JUCE's work small; returns
// whether it drew in bands.
//
// JUCE 7's software renderer builds a fill's edge table over the clip's whole bounds,
// with as much room in every row as its busiest row needs, and grows the whole table
// each time one row runs out. A wide shape's nearly flat top and bottom put a point in a
// row for every pixel or two along them, so each of the front panel's large ellipses
// had JUCE allocate, page in and copy tables of up to a few MiB, several times over, in
// every paint of the whole window. Filling the shape's first and last few device rows
// as bands of their own keeps the tables that grow small.
//
// The rows come out the same: JUCE steps every edge from the top of the row it starts
// in, so a row's points do not depend on where the table begins, and each band is the
// clip cut at whole device rows. Bands are used only where that can be shown from the
// clip: a software renderer, band edges that fall on device rows exactly (checked by
// reading each band's clip back) and a path clear of each band's left and right edges,
// where JUCE clamps what lies beyond them; otherwise, under a rotating or mirroring
// transform among others, the path is filled at once, as before.
//
// Threads: message thread only (the editor's paint callbacks).
bool fillPathInBands (juce::Graphics& g, const juce::Path& path);
} // namespace lyr
