#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/AnimatedChoiceMenu.h"
#include "support/EditorHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace lyr::test
{
// Where the control panel's choice widgets live in the tests: a top-level component
// standing in for the editor (the menus open on it), a page inside it that holds the
// widgets, and a clock the tests move by hand for the menus' animation.
struct ChoiceWidgetStage
{
    LyrLookAndFeel lookAndFeel;
    juce::Component window;
    juce::Component page;
    double now = 1000.0;

    ChoiceWidgetStage()
    {
        window.setBounds (0, 0, 600, 400);
        page.setBounds (20, 40, 560, 340);
        window.addAndMakeVisible (page);
    }

    AnimatedChoiceMenu::Clock clock()
    {
        return [this] { return now; };
    }

    void advance (double ms) { now += ms; }

    // Puts `widget` on the page, by default where the BASIC page puts a card's box.
    void place (juce::Component& widget, juce::Rectangle<int> bounds = { 27, 231, 125, 31 })
    {
        widget.setBounds (bounds);
        page.addAndMakeVisible (widget);
    }
};

// Runs what was posted to the message thread so far (a menu's dismissal among it):
// a message posted now runs after all of them.
inline bool runPostedMessages()
{
    bool done = false;
    juce::MessageManager::callAsync ([&done] { done = true; });

    for (int i = 0; i < 1000 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    return done;
}

inline juce::MouseWheelDetails wheelBy (float deltaY, bool inertial = false)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    details.isInertial = inertial;
    return details;
}

// The middle of row `row` of `menu` as it stands now (menu pixels).
inline juce::Point<float> rowCentre (const AnimatedChoiceMenu& menu, int row)
{
    const int top = menu.getHeight() - menu.getMenuHeight() + 4 + row * menu.getRowHeight();
    return { (float) menu.getWidth() / 2.0f, (float) top + (float) menu.getRowHeight() / 2.0f };
}

inline void clickRow (AnimatedChoiceMenu& menu, int row)
{
    const auto at = rowCentre (menu, row);
    menu.mouseMove (mouseEventAt (menu, at, {}));
    menu.mouseUp (mouseEventAt (menu, at));
}

// True when there is an X display to open windows on (xvfb-run gives one).
inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}
} // namespace lyr::test
