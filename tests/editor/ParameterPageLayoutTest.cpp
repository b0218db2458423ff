// The advanced pages' table: which parameters they show, and where.

#include "editor/panel/ParameterPageLayout.h"
#include "shared/ParameterTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// insert(...).second is false for an id that is already in the set, so this catches any parameter
// shown twice across the four pages.
TEST (ParameterPageLayout, theFourPagesShowEveryParameterButTheSixOfTheBasicPageOnce)
{
    std::set<std::string> shown;
    size_t rows = 0;

    for (int page = 1; page <= 4; ++page)
        for (const auto& row : lyr::pageRows (page))
        {
            EXPECT_TRUE (shown.insert (row.parameterId).second) << row.parameterId;
            ++rows;
        }

    EXPECT_EQ (rows, 60u);

    for (const auto& spec : lyr::toneParameterTable())
    {
        const std::string id (spec.id);
        // The six ids expected on none of the advanced pages.
        const bool basic = id == "standardPitchInputMode" || id == "standardPitchCents" || id == "standardPitchA4Hz"
            || id == "standardPitchCrystalKHz" || id == "velocityCurve" || id == "velocitySensitivity";
        // count == 1 must equal ! basic: each of the six basic ids is absent, and every other tone
        // parameter appears exactly once.
        EXPECT_EQ (shown.count (id) == 1, ! basic) << id;
    }
}

TEST (ParameterPageLayout, everyRowIsPlacedSomewhereAndOnlyRowsOfItsPage)
{
    for (int page = 1; page <= 4; ++page)
    {
        SCOPED_TRACE (page);
        std::set<std::string> rows, placed;
        for (const auto& row : lyr::pageRows (page))
            rows.insert (row.parameterId);

        // A page with no sections still has one layout, at section 0. Page 3 is such a page.
        const int sections = std::max ((int) lyr::pageSections (page).size(), 1);
        for (int section = 0; section < sections; ++section)
        {
            const auto layout = lyr::sectionLayout (page, section);
            EXPECT_LE (layout.curves.size(), 1u);
            for (const auto& placement : layout.rows)
            {
                EXPECT_EQ (rows.count (placement.parameterId), 1u) << placement.parameterId;
                placed.insert (placement.parameterId);
            }
        }

        // The ids placed across all sections must equal the page's rows, so every row lands in
        // some section.
        EXPECT_EQ (placed, rows);
    }
}

TEST (ParameterPageLayout, sharedRowsMoveBetweenSectionsAndTheLfoPageHasNone)
{
    // Returns an empty rectangle when the section does not place the id.
    auto find = [] (int page, int section, const char* id) {
        for (const auto& placement : lyr::sectionLayout (page, section).rows)
            if (std::string (placement.parameterId) == id)
                return placement.bounds;
        return juce::Rectangle<float>();
    };

    EXPECT_EQ (find (1, 0, "polyphony"), juce::Rectangle<float> (870, 365, 100, 51));
    EXPECT_EQ (find (1, 1, "polyphony"), juce::Rectangle<float> (34, 430, 164, 51));
    EXPECT_EQ (find (2, 0, "filterVelocityMode"), juce::Rectangle<float> (767, 583, 201, 31));
    EXPECT_EQ (find (2, 1, "filterVelocityMode"), juce::Rectangle<float> (767, 536, 201, 31));
    EXPECT_TRUE (lyr::pageSections (3).empty());
    // On page 4 only section 1 carries a slider.
    EXPECT_EQ (lyr::sectionLayout (4, 1).sliders.size(), 1u);
    EXPECT_TRUE (lyr::sectionLayout (4, 0).sliders.empty());
}
