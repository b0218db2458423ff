#pragma once

#include <juce_graphics/juce_graphics.h>

namespace lyr
{
// The four keyboard skins the editor can show. The model name of the catalog's
// category picks one; every name the editor does not know shows the Durid U1 skin.
enum class KeyboardSkin
{
    duridU1,
    zodadU2,
    rarodI,
    dizazirOrazIdada
};

// The model name of an empty catalog, and of every unknown one.
juce::String defaultModelName();

KeyboardSkin skinForModel (const juce::String& modelName);

// The design rectangle the model's skin is fitted into. While the control panel opens
// (panelOpenness 0..1) it shrinks to 90 % around (500, 169), out of the panel's way.
juce::Rectangle<float> keyboardAreaFor (const juce::String& modelName, float panelOpenness);

// Only the Dizazir Oraz Idada skin has a demo button.
bool modelHasDemoButton (const juce::String& modelName);
} // namespace lyr
