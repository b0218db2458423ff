// The BASIC page's speaker box and what switching the speaker on picks, on the
// instrument's own parameter tree: the pair the two indices form, the pairs it sets,
// and what the host hears of each.

#include "editor/widgets/SpeakerPairChoice.h"
#include "editor/widgets/ChoiceBoxPainting.h"

#include "support/ChoiceWidgetStage.h"
#include "support/ParameterGestureLog.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
using lyr::test::mouseEventAt;
using lyr::test::wheelBy;
using Indices = std::array<int, 4>;

// Four indices, read as near and far of pair 0, then near and far of pair 1. With these, pair 0 is
// 1/2 and pair 1 is 3/4, as setsPair0 and setsPair1 show.
const Indices bothPairs { 1, 2, 3, 4 };

class SpeakerPairChoiceTest : public ::testing::Test
{
protected:
    // Holds the parameter tree, and its log records the begin, value and end of each gesture sent
    // to the host; every expected string below is compared against that log.
    lyr::test::ProcessorUnderTest instrument;
    lyr::test::ChoiceWidgetStage stage;
    // Changed per case: the widget reads it through indicesFunction on every query, so assigning
    // it alters the pairs without building a new widget.
    Indices indices = bothPairs;

    // The widget asks for the indices each time, as the editor's function does.
    lyr::SpeakerPairIndicesFunction indicesFunction()
    {
        // Captures this, so the function must not outlive the fixture; each call returns the
        // indices as they are at that moment.
        return [this] { return indices; };
    }

    std::unique_ptr<lyr::SpeakerPairChoice> make()
    {
        auto choice = std::make_unique<lyr::SpeakerPairChoice> (
            instrument.parameter ("irIndex"), instrument.parameter ("farIrIndex"), stage.lookAndFeel, indicesFunction());
        // The menu animates on the stage's clock, which lets stage.advance step it exactly before
        // each timerCallback.
        choice->setMenuClock (stage.clock());
        stage.place (*choice);
        return choice;
    }

    void setPair (float near, float far)
    {
        // The expected logs after a selection hold only the selection's own gestures, so these
        // writes are not among them.
        instrument.setPlain ("irIndex", near);
        instrument.setPlain ("farIrIndex", far);
    }

    juce::String pair()
    {
        return juce::String (juce::roundToInt (instrument.plain ("irIndex"))) + "/"
            + juce::String (juce::roundToInt (instrument.plain ("farIrIndex")));
    }

    lyr::AnimatedChoiceMenu& openFully (lyr::SpeakerPairChoice& choice)
    {
        // A click inside the box opens the list; 150 ms on the stage clock and one timer tick
        // finish the opening, so rows and keys respond.
        choice.mouseUp (mouseEventAt (choice, { 60.0f, 15.0f }));
        auto* menu = choice.getMenu();
        EXPECT_NE (menu, nullptr);
        stage.advance (150.0);
        menu->timerCallback();
        return *menu;
    }
};

// The full log of one selection: near first, then far, each in its own begin and end.
const char* const setsPair0 = "begin irIndex, irIndex=1, end irIndex, begin farIrIndex, farIrIndex=2, end farIrIndex";
const char* const setsPair1 = "begin irIndex, irIndex=3, end irIndex, begin farIrIndex, farIrIndex=4, end farIrIndex";
} // namespace

TEST_F (SpeakerPairChoiceTest, offersTheTwoPairsByModelAndResponseNames)
{
    // Each option is the model name followed by the two response names in brackets; the box itself
    // shows only the model name, as the snapshot test checks.
    EXPECT_EQ (lyr::SpeakerPairChoice::getPairOptions(),
               (juce::StringArray { "Durid U  (1 / 1f)", "Rarod I  (2 / 2f)" }));
}

TEST_F (SpeakerPairChoiceTest, namesThePairTheTwoIndicesForm)
{
    struct Case
    {
        float near, far;
        Indices indices;
        // The matching pair's number, -1 when both indices are 0, and -2 for any other
        // combination.
        int state;
    };

    // Both indices at 0 give -1 even when no pair exists. A pair holding 0 or -1 never matches,
    // and with two identical pairs the lower number wins, so 5/7 reports 0.
    const Case cases[] = {
        { 0, 0, bothPairs, -1 },
        { 1, 2, bothPairs, 0 },
        { 3, 4, bothPairs, 1 },
        { 1, 4, bothPairs, -2 },
        { 2, 1, bothPairs, -2 },
        { 3, 0, bothPairs, -2 },
        { 0, 2, bothPairs, -2 },
        { 0, 0, { -1, -1, -1, -1 }, -1 },
        { 1, 2, { -1, -1, 1, 2 }, 1 },  // pair 0 missing: the same indices are pair 1
        { 1, 2, { 0, 2, -1, -1 }, -2 }, // a pair needs a response beyond the identity
        { 5, 7, { 5, 7, 5, 7 }, 0 },    // pair 0 first
    };

    auto choice = make();

    for (const auto& c : cases)
    {
        indices = c.indices;
        setPair (c.near, c.far);
        EXPECT_EQ (choice->getPairState(), c.state) << c.near << "/" << c.far;
    }
}

TEST_F (SpeakerPairChoiceTest, showsTheModelNameOfThePairOrTheTranslatedWordForNoneAndCustom)
{
    auto choice = make();
    // Renders the widget at scale 1 so it can be compared pixel by pixel with a box painted
    // directly.
    const auto shown = [&] { return choice->createComponentSnapshot (choice->getLocalBounds(), false, 1.0f); };
    const auto box = [&] (const juce::String& text) {
        juce::Image image (juce::Image::ARGB, 125, 31, true);
        juce::Graphics g (image);
        lyr::paintChoiceBox (g, stage.lookAndFeel, 125, 31, text, 0.75f);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Japanese is set so the words for none and custom must come out translated, while the model
    // names stay as written.
    stage.lookAndFeel.currentLanguage = lyr::UiLanguage::Japanese;
    setPair (1, 2);
    EXPECT_TRUE (same (shown(), box ("Durid U")));
    setPair (3, 4);
    EXPECT_TRUE (same (shown(), box ("Rarod I")));
    setPair (0, 0);
    EXPECT_TRUE (same (shown(), box (juce::String::fromUTF8 ("IR なし"))));
    setPair (2, 2);
    EXPECT_TRUE (same (shown(), box (juce::String::fromUTF8 ("カスタム"))));
    // The custom state must not show the English word.
    EXPECT_FALSE (same (shown(), box ("Custom")));
}

TEST_F (SpeakerPairChoiceTest, selectingAPairSetsNearThenFarEachInItsOwnGesture)
{
    struct Case
    {
        int pair;
        const char* heard;
        const char* result;
    };

    // Out-of-range numbers are clamped: 7 goes to pair 1 and -3 to pair 0, each giving the full
    // two-gesture log.
    const Case cases[] = {
        { 0, setsPair0, "1/2" },
        { 1, setsPair1, "3/4" },
        { 7, setsPair1, "3/4" }, // clamped to the pairs there are
        { -3, setsPair0, "1/2" },
    };

    auto choice = make();

    for (const auto& c : cases)
    {
        // 9/9 matches no pair, so each selection must visibly write both indices.
        setPair (9, 9);
        choice->selectPair (c.pair);
        EXPECT_EQ (instrument.log.text(), c.heard) << c.pair;
        EXPECT_EQ (pair(), c.result) << c.pair;
    }
}

TEST_F (SpeakerPairChoiceTest, aPairWithAMissingResponseChangesNothing)
{
    auto choice = make();

    // Each array breaks pair 0 in one slot, with -1 or 0; selecting pair 0 must then open no
    // gesture and leave 5/6 in place.
    for (const Indices& missing : { Indices { -1, 2, 3, 4 }, Indices { 1, -1, 3, 4 }, Indices { 0, 2, 3, 4 },
                                    Indices { 1, 0, 3, 4 } })
    {
        indices = missing;
        setPair (5, 6);
        choice->selectPair (0);
        EXPECT_TRUE (instrument.log.text().isEmpty());
        EXPECT_EQ (pair(), "5/6");
    }
}

TEST_F (SpeakerPairChoiceTest, theListMarksTheCurrentPairAndAPickSetsBothIndices)
{
    struct Case
    {
        float near, far;
        int marked;
        int row;
        const char* heard;
    };

    // Each case picks a row that is not marked, so the pick always changes the pair. -1 and -2 are
    // the no-IR and custom states, in which no row is marked.
    const Case cases[] = {
        { 1, 2, 0, 1, setsPair1 },
        { 3, 4, 1, 0, setsPair0 },
        { 0, 0, -1, 1, setsPair1 }, // "No IR": no row marked
        { 2, 2, -2, 0, setsPair0 }, // "Custom"
    };

    for (const auto& c : cases)
    {
        setPair (c.near, c.far);
        auto choice = make();
        auto& menu = openFully (*choice);
        EXPECT_EQ (menu.getOptions(), lyr::SpeakerPairChoice::getPairOptions());
        EXPECT_EQ (menu.getSelectedIndex(), c.marked);
        EXPECT_EQ (menu.getParentComponent(), &stage.window);

        lyr::test::clickRow (menu, c.row);
        EXPECT_EQ (instrument.log.text(), c.heard);
        // The pick writes both indices at once, while the menu only starts to close; the close
        // takes its own 150 ms step.
        EXPECT_TRUE (menu.isClosing());

        stage.advance (150.0);
        menu.timerCallback();
        // getMenu turns null only once the posted messages have run. The repeated log check shows
        // that closing sends no further gesture.
        ASSERT_TRUE (lyr::test::runPostedMessages());
        EXPECT_EQ (choice->getMenu(), nullptr);
        EXPECT_EQ (instrument.log.text(), c.heard);
    }
}

TEST_F (SpeakerPairChoiceTest, arrowKeysInAListWithNoPairMarkedStartFromTheFirstRow)
{
    // Both states with no marked row are tried with each arrow key: either key must land on row 0,
    // and return then selects pair 0.
    for (const auto& [near, far] : { std::pair { 0.0f, 0.0f }, std::pair { 2.0f, 2.0f } })
        for (int key : { (int) juce::KeyPress::downKey, (int) juce::KeyPress::upKey })
        {
            setPair (near, far);
            auto choice = make();
            auto& menu = openFully (*choice);
            EXPECT_TRUE (menu.keyPressed (juce::KeyPress (key)));
            EXPECT_EQ (menu.getHoveredIndex(), 0);
            EXPECT_TRUE (menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
            EXPECT_EQ (instrument.log.text(), setsPair0);
        }
}

TEST_F (SpeakerPairChoiceTest, closingTheListWithoutAPickChangesNothing)
{
    setPair (3, 4);
    auto choice = make();
    auto& menu = openFully (*choice);
    // A second click on the box closes the list without a pick; the widget keeps the menu until
    // the close animation and the posted messages have run.
    choice->mouseUp (mouseEventAt (*choice, { 60.0f, 15.0f })); // the box again
    EXPECT_TRUE (menu.isClosing());
    EXPECT_EQ (choice->getMenu(), &menu);
    stage.advance (150.0);
    menu.timerCallback();
    ASSERT_TRUE (lyr::test::runPostedMessages());
    EXPECT_EQ (choice->getMenu(), nullptr);
    EXPECT_TRUE (instrument.log.text().isEmpty());
}

TEST_F (SpeakerPairChoiceTest, theWheelSelectsPairOneForwardAndPairZeroBack)
{
    struct Case
    {
        juce::MouseWheelDetails wheel;
        const char* heard;
    };

    auto choice = make();

    // A deltaY of zero counts as forward and picks pair 1. Each negative delta picks pair 0,
    // including the case that also sets wheelBy's second argument.
    for (const auto& c : { Case { wheelBy (0.2f), setsPair1 }, Case { wheelBy (0.0f), setsPair1 },
                           Case { wheelBy (-0.2f), setsPair0 }, Case { wheelBy (-0.2f, true), setsPair0 } })
    {
        setPair (0, 0);
        choice->mouseWheelMove (mouseEventAt (*choice, { 10.0f, 10.0f }, {}), c.wheel);
        EXPECT_EQ (instrument.log.text(), c.heard) << c.wheel.deltaY;
    }
}

TEST_F (SpeakerPairChoiceTest, switchingTheSpeakerOnPicksTheFirstPairThereOnlyFromTheIdentity)
{
    struct Case
    {
        float near, far;
        Indices indices;
        const char* result;
        const char* heard;
    };

    // A default is set only from 0/0: the first pair with both indices above 0 is chosen, and with
    // none the tree stays at 0/0 with no gesture. Any other pair, even a half-set one such as 3/0,
    // is kept.
    const Case cases[] = {
        { 0, 0, bothPairs, "1/2", setsPair0 },
        { 0, 0, { -1, -1, 3, 4 }, "3/4", setsPair1 }, // pair 0 missing
        { 0, 0, { 1, -1, 3, 4 }, "3/4", setsPair1 },  // pair 0 incomplete
        { 0, 0, { 0, 2, 3, 4 }, "3/4", setsPair1 },
        { 0, 0, { -1, -1, -1, -1 }, "0/0", "" }, // no speaker at all
        { 0, 0, { -1, -1, 3, 0 }, "0/0", "" },
        { 3, 0, bothPairs, "3/0", "" }, // a choice of the user's: kept
        { 0, 5, bothPairs, "0/5", "" },
        { 3, 4, bothPairs, "3/4", "" },
    };

    for (const auto& c : cases)
    {
        indices = c.indices;
        setPair (c.near, c.far);
        // Works on the parameter tree directly, with no widget, and reads the pairs through the
        // same function.
        lyr::applyDefaultSpeakerPair (instrument.processor.getParameterTree(), indicesFunction());
        EXPECT_EQ (pair(), c.result) << c.near << "/" << c.far;
        EXPECT_EQ (instrument.log.text(), c.heard) << c.near << "/" << c.far;
    }
}
