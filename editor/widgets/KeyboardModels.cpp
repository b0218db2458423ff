/*
 * Maps a keyboard model name to its skin, its design rectangle and whether it has a demo button,
 * by exact comparison with fixed names. A name that matches none falls to the Durid U1 skin, the
 * default rectangle and no demo button.
 */
#include "editor/widgets/KeyboardModels.h"

namespace lyr
{
namespace
{
const juce::String zodadU2 ("Zodad U2");
const juce::String rarodI ("Rarod I");
const juce::String dizazirOrazIdada ("Dizazir Oraz Idada");
} // namespace

juce::String defaultModelName()
{
    return "Durid U";
}

KeyboardSkin skinForModel (const juce::String& modelName)
{
    if (modelName == zodadU2)
        return KeyboardSkin::zodadU2;
    if (modelName == rarodI)
        return KeyboardSkin::rarodI;
    if (modelName == dizazirOrazIdada)
        return KeyboardSkin::dizazirOrazIdada;
    return KeyboardSkin::duridU1;
}

juce::Rectangle<float> keyboardAreaFor (const juce::String& modelName, float panelOpenness)
{
    juce::Rectangle<float> area { 255.0f, 150.0f, 490.0f, 180.0f };

    if (modelName == rarodI)
        area = { 260.0f, 142.0f, 480.0f, 192.0f };
    else if (modelName == dizazirOrazIdada)
        area = { 193.0f, 184.0f, 614.0f, 113.0f };

    const float e = panelOpenness;
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // Linear blend from the model's rectangle at e = 0 to one 90 % as large and centred on (500,
    // 169) at e = 1. For the default 490 x 180 area, e = 1 gives x 279.5, y 88 and size 441 x 162.
    return { x + (500.0f - 0.45f * w - x) * e, y + (169.0f - 0.45f * h - y) * e, w + (0.9f * w - w) * e,
             h + (0.9f * h - h) * e };
}

bool modelHasDemoButton (const juce::String& modelName)
{
    return modelName == dizazirOrazIdada;
}
} // namespace lyr
