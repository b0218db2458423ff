// The properties that name an editable control for layout tooling.

#include "editor/widgets/EditableTags.h"

#include <gtest/gtest.h>

// tagEditableComponent stores the id as the component ID and the rest as properties: the name also
// becomes lyrEditorText and the font size is stored as a double. The button, given an empty
// parameter id and no font size, gets an empty lyrParameterId and no font size key.
TEST (EditableTags, writeTheIdAndEveryPropertyTheFontSizeOnlyWhenPositive)
{
    juce::Component knob, button;
    lyr::tagEditableComponent (knob, "lyr-basic-speaker-mix", "knob", "Speaker mix", "irWet", 12.5f);
    lyr::tagEditableComponent (button, "lyr-page-tab-0", "button", "BASIC", {});

    EXPECT_EQ (knob.getComponentID(), "lyr-basic-speaker-mix");
    const auto& p = knob.getProperties();
    EXPECT_TRUE ((bool) p["lyrEditorSelectable"]);
    EXPECT_EQ (p["lyrEditorType"].toString(), "knob");
    EXPECT_EQ (p["lyrEditorName"].toString(), "Speaker mix");
    EXPECT_EQ (p["lyrEditorText"].toString(), "Speaker mix");
    EXPECT_EQ (p["lyrParameterId"].toString(), "irWet");
    EXPECT_TRUE (p["lyrEditorFontSize"].isDouble());
    EXPECT_DOUBLE_EQ ((double) p["lyrEditorFontSize"], 12.5);

    EXPECT_EQ (button.getProperties()["lyrParameterId"].toString(), "");
    EXPECT_FALSE (button.getProperties().contains ("lyrEditorFontSize"));
}
