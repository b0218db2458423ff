/*
 * Keeps at most one AnimatedChoiceMenu per box: open replaces it, closeIfOpen lets it animate
 * shut, and the menu's dismissal callback then deletes it through the slot.
 */
#include "editor/widgets/ChoiceMenuSlot.h"

namespace lyr
{
ChoiceMenuSlot::ChoiceMenuSlot (juce::Component& ownerToUse)
    : owner (ownerToUse)
{
}

ChoiceMenuSlot::~ChoiceMenuSlot() = default;

bool ChoiceMenuSlot::closeIfOpen()
{
    if (menu == nullptr)
        return false;

    // A menu already closing is left to finish rather than told to close again.
    if (! menu->isClosing())
        menu->startAnimation (true);

    return true;
}

void ChoiceMenuSlot::open (const LyrLookAndFeel& lookAndFeel, juce::StringArray options, int selectedIndex,
                           std::function<void (int)> onSelect)
{
    const juce::Component::SafePointer<juce::Component> safeOwner (&owner);

    auto next = std::make_unique<AnimatedChoiceMenu> (
        lookAndFeel, std::move (options), selectedIndex,
        [safeOwner, select = std::move (onSelect)] (int row) {
            if (safeOwner != nullptr && select)
                select (row);
        },
        nullptr);

    // The slot lives inside the owner: while the owner is there, so is the slot.
    next->onDismiss = [safeOwner, safeMenu = juce::Component::SafePointer<AnimatedChoiceMenu> (next.get()), this] {
        // Only the current menu is reset, so if open has since replaced it, the old menu's late
        // dismissal leaves the new one alone.
        if (safeOwner != nullptr && safeMenu != nullptr && menu.get() == safeMenu.getComponent())
            menu.reset();
    };

    // With no clock set, the new menu keeps its own default timing.
    if (clock)
        next->setClock (clock);

    // Assigning here deletes any previous menu before the new one is shown.
    menu = std::move (next);
    menu->showAt (owner);
}

void ChoiceMenuSlot::reset()
{
    menu.reset();
}

void ChoiceMenuSlot::setClock (AnimatedChoiceMenu::Clock clockToUse)
{
    clock = std::move (clockToUse);
}
} // namespace lyr
