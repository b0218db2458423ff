// Texts at every window size and in every language, read from the window's pixels:
// each text scales with the window (the page tabs and the choice boxes too), and the
// preset name fits between the frame's edge and its chevron, shrinking first and
// then cut with an ellipsis.

#include "editor/vector/VectorUiDocument.h"
#include "editor/vector/VectorUiPainter.h"
#include "editor/widgets/AnimatedChoiceMenu.h"
#include "editor/widgets/PrecisionChoice.h"
#include "support/EditorHarness.h"
#include "support/SnapshotLanguages.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <tuple>

namespace
{
using lyr::UiLanguage;

// A window size. scale() is its width against the 1000-pixel design width, so { 2000, 1320 } gives
// 2.0 and { 500, 330 } gives 0.5. Every height here is 0.66 of its width, so one factor serves
// both axes.
struct Size
{
    int width, height;
    float scale() const { return (float) width / 1000.0f; }
};

// The 1000-wide size must come first. The first test stores its reference measurements when the
// width is 1000, and the other tests take the first size they meet as the design size. The
// remaining three sizes check 2x, 1.5x and 0.5x against it.
const Size sizes[] = { { 1000, 660 }, { 2000, 1320 }, { 1500, 990 }, { 500, 330 } };

// Text is light (every channel at least 0x4c) on the editor's dark boxes, whose
// outlines, accent bars and fills all have a darker channel.
bool isInk (juce::Colour c)
{
    // The smallest channel decides. Grey at 0x60 in every channel counts as ink, but a colour with
    // any one channel at 0x30 does not, however bright its other two channels are.
    return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) >= 0x4c;
}

// The smallest rectangle holding the ink inside `area`, leaving `hole` out.
std::optional<juce::Rectangle<int>> inkIn (const juce::Image& image, juce::Rectangle<int> area,
                                           juce::Rectangle<int> hole = {})
{
    // The scan below reads the snapshot pixel by pixel through this read-only view.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // The bounds start inverted, with left past the right edge and right before the left edge. The
    // first ink pixel therefore sets all four, and if right is still below left afterwards,
    // nothing was found.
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

    // An empty area, or one whose only ink lies inside `hole`, gives no rectangle.
    if (right < left)
        return std::nullopt;

    // right and bottom hold the last inked column and row, so adding 1 makes them exclusive edges.
    // A single ink pixel at (5, 7) gives a 1x1 rectangle at (5, 7).
    return juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// Searches the tree depth first, checking the root before its children in child order. The first
// component carrying the ID wins, and nullptr means no component carries it.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;

    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;

    return nullptr;
}

// Turns a rectangle in design units into window pixels at scale s, rounding outwards. For example,
// { 392.5, 22, 215, 22 } at 0.5 spans 196.25 to 303.75 across, which becomes columns 196 to 304
// and rows 11 to 22.
juce::Rectangle<int> pixels (juce::Rectangle<float> design, float s)
{
    return (design * s).getSmallestIntegerContainer();
}

// A length drawn at `s` against the same length at the design size: within a pixel of
// rounding and the hinting of small sizes.
void expectScaled (int actual, int atDesignSize, float s, const std::string& what)
{
    // The tolerance is 1.5 pixels plus 8 percent of the expected length. A 20-pixel design height
    // at 2x expects 40 and accepts anything within 4.7 of it.
    const float expected = (float) atDesignSize * s;
    EXPECT_NEAR ((float) actual, expected, 1.5f + 0.08f * expected) << what;
}

class EditorTextScaling : public ::testing::Test
{
protected:
    // The program is chosen before the editor opens, and one frame is ticked before any snapshot
    // is taken.
    VeloranOpalKeysPluginEditor& open (int program)
    {
        harness.processor.setCurrentProgram (program);
        auto& editor = harness.open();
        editor.frameTick();
        return editor;
    }

    // The width check catches a size the editor did not take, which would throw off every scaled
    // comparison after it. The snapshot is made at scale 1.0, so one image pixel is one editor
    // pixel, matching the areas computed from getLocalArea.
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

// For each language, this measures the ink of every page tab and of three choice boxes at all four
// sizes. It keeps the 1000-wide measurement for each text as the reference for the other sizes.
TEST_F (EditorTextScaling, tabLabelsAndChoiceBoxTextsScaleWithTheWindowInEveryLanguage)
{
    auto& editor = open (7);
    auto& panel = editor.getControlPanel();
    const juce::String boxes[] = { "lyr-basic-pitch-mode", "lyr-basic-velocity-curve", "lyr-basic-speaker-type" };

    for (const auto& language : lyr::test::snapshotLanguages)
    {
        // The map is cleared for each language, because a text's width differs from one language
        // to another.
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
                // Tab bounds are converted into editor coordinates, because the snapshot covers
                // the editor's local bounds.
                texts.emplace_back ("tab " + juce::String (i), editor.getLocalArea (&tab, tab.getLocalBounds()));
            }

            for (const auto& id : boxes)
            {
                auto* box = findById (editor, id);
                ASSERT_NE (box, nullptr) << id;
                // The text's room, left of the chevron.
                const auto area = editor.getLocalArea (box, box->getLocalBounds());
                // The same 19 design units are trimmed from both sides, scaled by s (38 pixels
                // each side at 2x), so the area stays centred on the box. The centring check below
                // relies on that.
                texts.emplace_back (id, area.withTrimmedLeft (juce::roundToInt (19.0f * s)).withTrimmedRight (juce::roundToInt (19.0f * s)));
            }

            // The corner resizer over the last tab is JUCE's, drawn in pixels.
            juce::Rectangle<int> resizer;
            // Stays empty when no resizer is found, and an empty hole excludes no pixel.
            for (auto* child : editor.getChildren())
                if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
                    resizer = child->getBounds();

            for (const auto& [name, area] : texts)
            {
                const auto ink = inkIn (picture, area, resizer);
                ASSERT_TRUE (ink.has_value()) << name << " shows no text, " << where;

                // This is the design size, which comes first in `sizes`, so the reference for each
                // text is stored before any comparison is made.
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

// At each size, a mouse-up at (10, 10) on the velocity-curve box opens its list. The list's scale
// must equal the window's, and its row height, width and height must be the first size's values
// times that scale.
TEST_F (EditorTextScaling, anOpenChoiceListIsTheDesignListScaled)
{
    auto& editor = open (0);
    auto* choice = dynamic_cast<lyr::PrecisionChoice*> (findById (editor, "lyr-basic-velocity-curve"));
    ASSERT_NE (choice, nullptr);

    struct Measured
    {
        int row, width, height;
    };
    // This is filled at the first size, scale 1, so it holds design-unit values.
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
        // The whole list height gets 4 pixels of slack, against 1 pixel for a single row and for
        // the width.
        EXPECT_NEAR ((float) m.height, (float) design->height * size.scale(), 4.0f) << size.width;

        choice->setVisible (false); // drops the list at once
        // The box is shown again so the next size's mouse-up can open a fresh list.
        choice->setVisible (true);
    }
}

//==============================================================================
TEST_F (EditorTextScaling, presetNamesFitBeforeTheChevronAtEverySizeInEveryLanguage)
{
    // The frame's chevron, from the main document.
    const lyr::VectorUiDocument document ("VeloranOpalKeysUI.lyrui", 0);
    // These are the chevron's bounds in design units, read from the document part of that name.
    // Empty bounds would mean the document has no such part.
    const auto chevron = document.getPartBoundsByName (juce::String::fromUTF8 ("预设下拉符号"), {});
    ASSERT_FALSE (chevron.isEmpty());
    // The frame's centre line sits at half of the 1000-unit design width.
    const float centre = 500.0f;

    // Classic Durid U, Rarod I Player, Dizazir Oraz Idada J: short, long in Chinese and
    // Japanese, long in every language.
    for (const int program : { 0, 7, 10 })
    {
        // The previous program's editor is destroyed before open() runs for the next program.
        harness.editor.reset();
        auto& editor = open (program);

        for (const auto& language : lyr::test::snapshotLanguages)
        {
            std::optional<juce::Rectangle<int>> atDesignSize;

            for (const auto& size : sizes)
            {
                const auto picture = pictureAt (editor, size, language.language);
                const float s = size.scale();
                const auto where = editor.getCurrentPresetName() + ", " + juce::String (size.width);

                // The search band is the frame's text strip, 392.5 to 607.5 across and 22 to 44
                // down in design units. The hole is the chevron grown by 1.5 units on each side,
                // so the chevron's own light pixels are not taken for text.
                const auto area = pixels ({ 392.5f, 22.0f, 215.0f, 22.0f }, s);
                const auto hole = pixels (chevron.expanded (1.5f), s);
                const auto ink = inkIn (picture, area, hole);
                ASSERT_TRUE (ink.has_value()) << where;

                // Clear of the chevron, and centred in the frame.
                EXPECT_LE ((float) ink->getRight(), (chevron.getX() - 2.0f) * s + 1.0f) << where;
                // The ink's right edge must stay at least 2 design units left of the chevron, with
                // one pixel allowed for rounding. Its midpoint must be within 1.5 + 2s pixels of
                // 500 design units.
                EXPECT_NEAR ((float) ink->getX() + (float) ink->getWidth() / 2.0f, centre * s, 1.5f + 2.0f * s) << where;

                // The first size, 1000 wide, gives the reference, and only the height is compared
                // against it at the other sizes.
                if (! atDesignSize.has_value())
                    atDesignSize = *ink;
                else
                    expectScaled (ink->getHeight(), atDesignSize->getHeight(), s, where.toStdString());
            }
        }
    }
}

TEST_F (EditorTextScaling, aNameTooLongEvenWhenSmallerIsCutWithAnEllipsisBeforeTheChevron)
{
    auto& editor = open (0);
    const lyr::VectorUiDocument document ("VeloranOpalKeysUI.lyrui", 0);
    const auto chevron = document.getPartBoundsByName (juce::String::fromUTF8 ("预设下拉符号"), {});
    const auto fit = editor.getPresetNameFit();
    // maxWidth is twice the distance from the centre at 500 to 6 units before the chevron, so text
    // centred on 500 ends 6 units short of it. A chevron at x = 600, for example, would give 2 ×
    // 94 = 188.
    EXPECT_NEAR (fit.maxWidth, 2.0f * (chevron.getX() - 6.0f - 500.0f), 1.0e-3f);
    // A name may shrink to 80 percent of its size before it is cut.
    EXPECT_FLOAT_EQ (fit.minimumScale, 0.8f);

    const std::tuple<UiLanguage, const char*> longNames[] = {
        { UiLanguage::English, "Dizazir Oraz Idada J with the long felt and the near microphones" },
        { UiLanguage::SimplifiedChinese, "经典机架钢琴 J 经典机架钢琴 J 经典机架钢琴 J" },
        { UiLanguage::Japanese, "クラシック・ラックピアノ J クラシック・ラックピアノ J" },
    };

    // Each long name is drawn at three scales with only the preset-name element painted. The ink
    // must end before the chevron and stay centred on 500 design units at every scale.
    for (const auto& [language, name] : longNames)
        for (const float s : { 0.5f, 1.0f, 2.0f })
        {
            auto& lookAndFeel = editor.getUiLookAndFeel();
            lookAndFeel.currentLanguage = language;
            const auto text = juce::String::fromUTF8 (name);
            SCOPED_TRACE (text + " at " + juce::String (s));

            // The image is 1000 by 60 design units at scale s. It is filled black, so only the
            // light text passes isInk.
            juce::Image picture (juce::Image::RGB, juce::roundToInt (1000.0f * s), juce::roundToInt (60.0f * s), true);
            {
                juce::Graphics g (picture);
                g.fillAll (juce::Colours::black);
                // The transform lets the painter work in design coordinates while the pixels come
                // out at scale s.
                g.addTransform (juce::AffineTransform::scale (s));
                lyr::VectorRenderOptions options;
                options.textOverride = text;
                options.textFit = fit;
                lyr::VectorUiPainter (document, lookAndFeel).drawElementByName (g, juce::String::fromUTF8 ("预设名称文字"), options);
            }

            const auto ink = inkIn (picture, picture.getBounds());
            ASSERT_TRUE (ink.has_value());
            EXPECT_LE ((float) ink->getRight(), (chevron.getX() - 2.0f) * s + 1.0f);
            EXPECT_NEAR ((float) ink->getX() + (float) ink->getWidth() / 2.0f, 500.0f * s, 1.5f + 2.0f * s);

            // Measured with the same fit at a 14 em size, each name must be reported as cut and
            // end in the U+2026 horizontal ellipsis.
            const auto fitted = lyr::fitLineToWidth (text, lookAndFeel.getUiFontAtEmSize (0, 14.0f), fit);
            EXPECT_TRUE (fitted.cut);
            EXPECT_TRUE (fitted.text.endsWith (juce::String::charToString ((juce::juce_wchar) 0x2026)));
        }
}
