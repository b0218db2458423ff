/*
 * Switches a parameter with one click and reads its state fresh from the parameter on every paint
 * and click. In choice mode, off is choice 3 and rememberedChoice holds the last other choice to
 * return to. Each click is wrapped in one begin/end gesture of the binding.
 */
#include "editor/widgets/DotToggle.h"

#include "editor/widgets/ParameterValueText.h"

namespace lyr
{
DotToggle::DotToggle (juce::AudioProcessorParameter& parameterToUse, bool isChoiceMode)
    : parameter (parameterToUse),
      choiceMode (isChoiceMode)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

DotToggle::~DotToggle() = default;

int DotToggle::countChoices() const
{
    return parameter.getAllValueStrings().size();
}

bool DotToggle::isOn() const
{
    // Plain mode counts a normalised value of 0.5 or above as on.
    if (! choiceMode)
        return parameter.getValue() >= 0.5f;

    const int n = countChoices();
    // A parameter with one choice or none has no off state, so it always reads as on.
    return n <= 1 || getChoiceIndex (parameter, n) != offChoice;
}

void DotToggle::mouseUp (const juce::MouseEvent&)
{
    const bool on = isOn();

    // onTurnOn runs before the gesture opens, and only for an off-to-on click.
    if (! on && onTurnOn)
        onTurnOn();

    binding.begin();
    float value = 0.0f;

    if (choiceMode)
    {
        const int n = countChoices();
        const int current = getChoiceIndex (parameter, n);

        // Only choices other than off are remembered, so turning back on restores the choice held
        // just before the last off.
        if (current != offChoice)
            rememberedChoice = current;

        // Turning off selects choice 3, and turning on restores the remembered choice clamped to
        // the list. With 5 choices, choice 2 maps to 2 / 4 = 0.5, and with fewer than 2 choices
        // the value is always 0.
        const int target = on ? offChoice : juce::jlimit (0, juce::jmax (n - 1, 0), rememberedChoice);
        value = n < 2 ? 0.0f : (float) target / (float) (n - 1);
    }
    else
    {
        value = parameter.getValue() >= 0.5f ? 0.0f : 1.0f;
    }

    binding.setWithinGesture (value);
    binding.end();
    repaint();
}

void DotToggle::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The ring's diameter is the shorter side less 3, never under 9 pixels, and it is centred in
    // the bounds.
    const float f = juce::jmax (juce::jmin (w, h) - 3.0f, 9.0f);
    const float gx = w / 2.0f - f / 2.0f, gy = h / 2.0f - f / 2.0f;
    const bool on = isOn();

    if (on)
    {
        const juce::Colour glow (0x4ce34a46);
        juce::ColourGradient gradient (glow, w / 2.0f, h / 2.0f, glow.withAlpha (0.0f), w / 2.0f + f / 2.0f + 2.0f,
                                       h / 2.0f, true);
        gradient.addColour (0.52, juce::Colour (0x24e34a46));
        g.setGradientFill (gradient);
        // The glow is a radial fade reaching 2 pixels beyond the ring on each side.
        g.fillEllipse (gx - 2.0f, gy - 2.0f, f + 4.0f, f + 4.0f);
    }

    const juce::Rectangle<float> ring (gx, gy, f, f);
    g.setColour (juce::Colour (0xff12161b));
    g.fillEllipse (ring);
    g.setColour (juce::Colour (0xff3b424b));
    g.drawEllipse (ring, 0.8f);

    // The dot is inset by 27% of the ring's diameter on each side, so it spans 46% of it.
    const float k = 0.27f * f;
    const float inner = juce::jmax (f - 2.0f * k, 0.0f);
    const juce::Rectangle<float> dot (gx + k, gy + k, inner, inner);

    if (on)
    {
        g.setColour (juce::Colour (0xffed504b));
        g.fillEllipse (dot);
        g.setColour (juce::Colour (0x6bff7772));
        g.drawEllipse (dot.reduced (0.45f), 0.75f);
    }
    else
    {
        g.setColour (juce::Colour (0xff30363e));
        g.fillEllipse (dot);
        g.setColour (juce::Colour (0xff454c55));
        g.drawEllipse (dot, 0.8f);
    }
}
} // namespace lyr
