#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/widgets/AnimatedChoiceMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lyr
{
// The one option list a choice box may have open. The menu's callbacks hold weak
// references to the box and to the menu itself, so a pick or a dismissal that arrives
// after the box (or that menu) is gone does nothing, and a late dismissal of an old
// menu never takes a newer one with it.
//
// Threads: message thread only.
class ChoiceMenuSlot
{
public:
    // `owner` is the box the menu grows out of; the slot lives inside it.
    explicit ChoiceMenuSlot (juce::Component& owner);
    ~ChoiceMenuSlot();

    // True when a menu exists; it then starts closing unless it already does.
    bool closeIfOpen();

    // Replaces any menu with a new one over the owner and starts opening it.
    void open (const LyrLookAndFeel& lookAndFeel, juce::StringArray options, int selectedIndex,
               std::function<void (int)> onSelect);

    // Deletes the menu at once.
    void reset();

    AnimatedChoiceMenu* get() const noexcept { return menu.get(); }

    // The clock each new menu animates on (tests).
    void setClock (AnimatedChoiceMenu::Clock clockToUse);

private:
    juce::Component& owner;
    std::unique_ptr<AnimatedChoiceMenu> menu;
    AnimatedChoiceMenu::Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoiceMenuSlot)
};
} // namespace lyr
