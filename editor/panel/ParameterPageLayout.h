#pragma once

#include "editor/curves/CurveMode.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace lyr
{
// How a parameter row of an advanced page shows its value.
enum class RowStyle : int
{
    readout = 0,
    knob = 1,
    choice = 2,
    toggle = 3
};

// One row of an advanced page, in display order.
struct PageRowSpec
{
    const char* parameterId;
    const char* label; // empty: the control speaks for itself
    RowStyle style;
};

// Where a row sits in one section, in the editor's design coordinates (the panel's
// top edge at y 280 when it is fully open).
struct RowPlacement
{
    const char* parameterId;
    juce::Rectangle<float> bounds;
};

struct CurvePlacement
{
    CurveMode mode;
    juce::Rectangle<float> bounds;
};

enum class NoteTone
{
    bright, // 0xfff3f1ec
    dim     // 0xffaeb5bd
};

// A fixed text of a page, at its left baseline area in design units.
struct PageNote
{
    const char* text;
    float x, y, size;
    NoteTone tone;
};

// What one section of one page shows.
struct SectionLayout
{
    std::vector<RowPlacement> rows;
    std::vector<CurvePlacement> curves; // none or one
    std::vector<PageNote> notes;
    std::vector<float> dividerXs;                // 1 x 260 rules from y 343
    std::vector<juce::Rectangle<float>> sliders; // the distance slider, where it shows
};

// The rows of advanced page 1..4, in the order they are added.
const std::vector<PageRowSpec>& pageRows (int pageNumber);

// The section names of page 1..4; none on the LFO page.
const std::vector<const char*>& pageSections (int pageNumber);

// Everything placed on page 1..4 while `section` is selected (the LFO page has one layout).
SectionLayout sectionLayout (int pageNumber, int section);

// The section tab band of page 1..4: its left edge and width in design units.
juce::Range<float> sectionTabBand (int pageNumber);
} // namespace lyr
