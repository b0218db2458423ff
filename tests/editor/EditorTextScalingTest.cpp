// Texts at every window size and in every language, read from the window's pixels:
// each text scales with the window, the page tabs and the choice boxes too.

#include "editor/AnimatedChoiceMenu.h"
#include "editor/PrecisionChoice.h"
#include "support/EditorHarness.h"
#include "support/SnapshotLanguages.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
using lyr::UiLanguage;

struct Size
{
    int width, height;
    float scale() const { return (float) width / 1000.0f; }
};

const Size sizes[] = { { 1000, 660 }, { 2000, 1320 }, { 1500, 990 }, { 500, 330 } };

// Text is light (every channel at least 0x4c) on the editor's dark boxes, whose
// outlines, accent bars and fills all have a darker channel.
bool isInk (juce::Colour c)
{
    return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) >= 0x4c;
}

// The smallest rectangle holding the ink inside `area`, leaving `hole` out.
std::optional<juce::Rectangle<int>> inkIn (const juce::Image& image, juce::Rectangle<int> area,
                                           juce::Rectangle<int> hole = {})
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! hole.contains (x, y) && isInk (pixels.getPixelColour (x, y)))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }

    if (right < left)
        return std::nullopt;

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;

    return nullptr;
}

// A length drawn at `s` against the same length at the design size: within a pixel of
// rounding and the hinting of small sizes.
void expectScaled (int actual, int atDesignSize, float s, const std::string& what)
{
    const float expected = (float) atDesignSize * s;
    EXPECT_NEAR ((float) actual, expected, 1.5f + 0.08f * expected) << what;
}

class EditorTextScaling : public ::testing::Test
{
protected:
    VeloranOpalKeysPluginEditor& open (int program)
    {
        harness.processor.setCurrentProgram (program);
        auto& editor = harness.open();
        editor.timerCallback();
        return editor;
    }

    juce::Image pictureAt (VeloranOpalKeysPluginEditor& editor, Size size, UiLanguage language)
    {
        editor.setLanguage (language, false);
        editor.setSize (size.width, size.height);
        EXPECT_EQ (editor.getWidth(), size.width);
        return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    }

    lyr::test::EditorHarness harness;
};
} // namespace

TEST_F (EditorTextScaling, tabLabelsAndChoiceBoxTextsScaleWithTheWindowInEveryLanguage)
{
    auto& editor = open (7);
    auto& panel = editor.getControlPanel();
    const juce::String boxes[] = { "lyr-basic-pitch-mode", "lyr-basic-velocity-curve", "lyr-basic-speaker-type" };

    for (const auto& language : lyr::test::snapshotLanguages)
    {
        std::map<juce::String, juce::Rectangle<int>> atDesignSize;

        for (const auto& size : sizes)
        {
            const auto picture = pictureAt (editor, size, language.language);
            const float s = size.scale();
            const auto where = juce::String (language.slug) + " " + juce::String (size.width) + "x" + juce::String (size.height);

            std::vector<std::pair<juce::String, juce::Rectangle<int>>> texts;

            for (int i = 0; i < panel.getNumPages(); ++i)
            {
                auto& tab = panel.getTab (i);
                texts.emplace_back ("tab " + juce::String (i), editor.getLocalArea (&tab, tab.getLocalBounds()));
            }

            for (const auto& id : boxes)
            {
                auto* box = findById (editor, id);
                ASSERT_NE (box, nullptr) << id;
                // The text's room, left of the chevron.
                const auto area = editor.getLocalArea (box, box->getLocalBounds());
                texts.emplace_back (id, area.withTrimmedLeft (juce::roundToInt (19.0f * s)).withTrimmedRight (juce::roundToInt (19.0f * s)));
            }

            // The corner resizer over the last tab is JUCE's, drawn in pixels.
            juce::Rectangle<int> resizer;
            for (auto* child : editor.getChildren())
                if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                    resizer = child->getBounds();

            for (const auto& [name, area] : texts)
            {
                const auto ink = inkIn (picture, area, resizer);
                ASSERT_TRUE (ink.has_value()) << name << " shows no text, " << where;

                if (size.width == 1000)
                {
                    atDesignSize[name] = *ink;
                    continue;
                }

                const auto& reference = atDesignSize[name];
                expectScaled (ink->getHeight(), reference.getHeight(), s, (name + " height, " + where).toStdString());
                expectScaled (ink->getWidth(), reference.getWidth(), s, (name + " width, " + where).toStdString());
                // Still centred in its box.
                EXPECT_NEAR ((float) ink->getCentreX(), (float) area.getCentreX(), 1.5f + 2.0f * s) << name << ", " << where;
            }
        }
    }
}

TEST_F (EditorTextScaling, anOpenChoiceListIsTheDesignListScaled)
{
    auto& editor = open (0);
    auto* choice = dynamic_cast<lyr::PrecisionChoice*> (findById (editor, "lyr-basic-velocity-curve"));
    ASSERT_NE (choice, nullptr);

    struct Measured
    {
        int row, width, height;
    };
    std::optional<Measured> design;

    for (const auto& size : sizes)
    {
        editor.setSize (size.width, size.height);
        choice->mouseUp (lyr::test::mouseEventAt (*choice, { 10.0f, 10.0f }));
        auto* menu = choice->getMenu();
        ASSERT_NE (menu, nullptr);
        EXPECT_FLOAT_EQ (menu->getScale(), size.scale());

        const Measured m { menu->getRowHeight(), menu->getMenuWidth(), menu->getMenuHeight() };
        if (! design.has_value())
            design = m;

        EXPECT_NEAR ((float) m.row, (float) design->row * size.scale(), 1.0f) << size.width;
        EXPECT_NEAR ((float) m.width, (float) design->width * size.scale(), 1.0f) << size.width;
        EXPECT_NEAR ((float) m.height, (float) design->height * size.scale(), 4.0f) << size.width;

        choice->setVisible (false); // drops the list at once
        choice->setVisible (true);
    }
}
