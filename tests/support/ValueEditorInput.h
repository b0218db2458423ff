#pragma once

#include "support/EditorHarness.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyr::test
{
// Input for controls driven through their handlers, without a display.

// Types `text` one key at a time, as a keyboard would.
inline void typeKeys (juce::Component& target, const juce::String& text)
{
    for (auto c : text)
        target.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

inline bool pressReturn (juce::Component& target, juce::ModifierKeys mods = {})
{
    return target.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, mods, 0));
}

inline juce::MouseWheelDetails wheelNotch (float deltaY, bool inertial = false)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    details.isInertial = inertial;
    return details;
}

// JUCE's order for a double-click: down, up, down, double-click, up.
inline void doubleClick (juce::Component& target, juce::Point<float> at)
{
    const auto event = mouseEventAt (target, at);
    target.mouseDown (event);
    target.mouseUp (event);
    target.mouseDown (event);
    target.mouseDoubleClick (event);
    target.mouseUp (event);
}

// A vertical drag of `dy` pixels (negative: up) from `from`, in `steps` moves.
inline void dragBy (juce::Component& target, juce::Point<float> from, float dy, juce::ModifierKeys mods = {},
                    int steps = 4)
{
    const auto buttons = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
    target.mouseDown (mouseEventAt (target, from, buttons));

    for (int i = 1; i <= steps; ++i)
        target.mouseDrag (mouseEventAt (target, from.translated (0.0f, dy * (float) i / (float) steps), buttons));

    target.mouseUp (mouseEventAt (target, from.translated (0.0f, dy), buttons));
}
} // namespace lyr::test
