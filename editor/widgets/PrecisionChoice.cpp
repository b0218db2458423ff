/*
 * Shows a choice parameter as a box with its current option, translated, and lets a click open an
 * animated list through the ChoiceMenuSlot, or the wheel step one option. Option names come from
 * the panel's own table when the id appears there, otherwise from the parameter. The list's
 * callback and the wheel both write through setChoiceIndex, which wraps each change in one
 * gesture, and then repaint the box.
 */
#include "editor/widgets/PrecisionChoice.h"

#include "editor/text/UiTranslations.h"
#include "editor/widgets/ChoiceBoxPainting.h"
#include "editor/widgets/DesignScale.h"
#include "editor/widgets/ParameterValueText.h"

#include <initializer_list>

namespace lyr
{
namespace
{
struct OptionTable
{
    std::initializer_list<const char*> parameterIds;
    std::initializer_list<const char*> options;
};

// In each parameter's choice order.
const OptionTable optionTables[] = {
    { { "standardPitchInputMode" }, { "Cents", "A4 Hz", "Crystal kHz" } },
    { { "envelopeCurve", "envelopeDecayCurve", "envelopeReleaseCurve", "filterEnvelopeCurve",
        "filterEnvelopeDecayCurve", "filterEnvelopeReleaseCurve" },
      { "Linear", "Exponential" } },
    { { "lfoWaveform" }, { "Sine", "Triangle" } },
    { { "filterType" }, { "Bypass", "Low-pass", "High-pass", "Band-pass" } },
    { { "filterVelocityMode" }, { "Linear", "Logarithmic" } },
    { { "velocityCurve" }, { "Linear", "Soft", "Hard", "Fixed" } },
    { { "sampleInterpolationMode" }, { "Zero order", "Linear / FIR", "Smooth", "Hold + 1-pole" } },
    { { "reducerMode" }, { "Zero order", "Linear", "Smooth" } },
    { { "reducerPostFilterSlope" }, { "6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct" } },
};
} // namespace

PrecisionChoice::PrecisionChoice (juce::AudioProcessorParameter& parameterToUse, const LyrLookAndFeel& lookAndFeelToUse,
                                  const juce::String& parameterId)
    : parameter (parameterToUse),
      lookAndFeel (lookAndFeelToUse),
      options (getOptionNames (parameterId, parameterToUse)),
      menu (*this)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PrecisionChoice::~PrecisionChoice() = default;

juce::StringArray PrecisionChoice::getOptionNames (const juce::String& parameterId,
                                                   const juce::AudioProcessorParameter& parameter)
{
    // The first table row listing the id wins; an id in no row falls back to the parameter's value
    // strings.
    for (const auto& table : optionTables)
        for (const char* id : table.parameterIds)
            if (parameterId == id)
                return juce::StringArray (table.options.begin(), (int) table.options.size());

    return parameter.getAllValueStrings();
}

void PrecisionChoice::setMenuClock (AnimatedChoiceMenu::Clock clock)
{
    menu.setClock (std::move (clock));
}

void PrecisionChoice::paint (juce::Graphics& g)
{
    const int count = options.size();
    // An empty option list shows a dash; otherwise the index is clamped so a value rounding past
    // the last option still shows a valid one.
    const auto text = count == 0
        ? juce::String ("-")
        : translateUiText (options[juce::jlimit (0, count - 1, getChoiceIndex (parameter, count))],
                           lookAndFeel.currentLanguage);
    paintChoiceBox (g, lookAndFeel, getWidth(), getHeight(), text, 0.72f, designScaleOf (*this));
}

void PrecisionChoice::mouseUp (const juce::MouseEvent&)
{
    const int count = options.size();

    // A second click on the box closes the list; it never opens another.
    if (count == 0 || menu.closeIfOpen())
        return;

    const int current = juce::jlimit (0, count - 1, getChoiceIndex (parameter, count));
    // The callback reads options.size() when it runs and repaints the box itself, as
    // setChoiceIndex only writes the parameter.
    menu.open (lookAndFeel, options, current, [this] (int index) {
        setChoiceIndex (parameter, index, options.size());
        repaint();
    });
}

void PrecisionChoice::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int count = options.size();

    if (count == 0)
        return;

    // One option per event, whatever its size: a choice has no fine steps to gather.
    const int step = wheel.deltaY >= 0.0f ? 1 : -1;
    // The target is clamped, so the wheel stops at the first and last options rather than
    // wrapping; a zero deltaY counts as forward.
    setChoiceIndex (parameter, juce::jlimit (0, count - 1, getChoiceIndex (parameter, count) + step), count);
    repaint();
}

void PrecisionChoice::visibilityChanged()
{
    // A hidden box drops its menu, so no list stays open or animating for a box that is not
    // showing.
    if (! isShowing())
        menu.reset();
}
} // namespace lyr
