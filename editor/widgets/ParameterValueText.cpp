/*
 * Converts between a parameter's normalised 0..1 value and the text and wheel steps the panel's
 * widgets use. Each function finds the parameter's display row through displayOf and works in
 * plain range units in between: formatting converts out of 0..1, while parsing and wheel stepping
 * clamp, snap to the range's grid and convert back. The choice helpers map option indices onto
 * evenly spaced normalised values, and setting one goes through a ParameterBinding as one gesture.
 */
#include "editor/widgets/ParameterValueText.h"

#include "editor/widgets/ParameterBinding.h"

#include "shared/ParameterTable.h"

#include <cmath>

namespace lyr
{
namespace
{
float plainValueOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

int roundHalfToEven (double x)
{
    return (int) std::nearbyint (x); // the default rounding mode rounds half to even
}
} // namespace

ParameterDisplay displayOf (const juce::AudioProcessorParameter& parameter, const juce::String& id)
{
    if (const auto* spec = findToneParameterSpec (id.toRawUTF8()))
        return spec->display;

    // A parameter outside the tone table (a test's own, say) is shown as a plain number.
    const bool isInt = dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr;
    return { ValueUnit::none, isInt ? 0 : 2, 1.0, ZeroValue::number, 0.0f, ValueUnit::none,
             isInt ? 0 : automaticKnobDecimals };
}

juce::String unitSuffix (ValueUnit unit)
{
    switch (unit)
    {
        case ValueUnit::none:
            return {};
        case ValueUnit::fraction:
        case ValueUnit::percent:
            return "%";
        case ValueUnit::milliseconds:
            return " ms";
        case ValueUnit::hertz:
            return " Hz";
        case ValueUnit::kilohertz:
            return " kHz";
        case ValueUnit::decibels:
            return " dB";
        case ValueUnit::octaves:
            return " oct";
        case ValueUnit::bits:
            return " bit";
        case ValueUnit::cents:
            return " cents";
    }

    return {};
}

bool isPercentParameter (const juce::String& id)
{
    const auto* spec = findToneParameterSpec (id.toRawUTF8());
    return spec != nullptr && spec->display.unit == ValueUnit::fraction;
}

juce::String formatParameterValue (const juce::AudioProcessorParameter& parameter, const juce::String& id)
{
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);

    if (ranged == nullptr)
        return parameter.getText (parameter.getValue(), 24);

    const auto display = displayOf (parameter, id);
    const float v = plainValueOf (*ranged, ranged->getValue());

    if (display.zero == ZeroValue::continuous && v == 0.0f)
        return "Continuous";

    // Fractions are held as 0..1 and shown as percent: 0.375 with one decimal reads "37.5%".
    const float shown = display.unit == ValueUnit::fraction ? 100.0f * v : v;
    return juce::String (shown, display.decimals) + unitSuffix (display.unit);
}

std::optional<float> parseParameterText (const juce::RangedAudioParameter& parameter, const juce::String& id,
                                         const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    const auto display = displayOf (parameter, id);

    // "Continuous" in English, Chinese and Japanese: what the field shows at 0.
    const juce::String chinese (juce::CharPointer_UTF8 ("\xe8\xbf\x9e\xe7\xbb\xad"));
    const juce::String japanese (juce::CharPointer_UTF8 ("\xe9\x80\xa3\xe7\xb6\x9a"));

    if (display.zero == ZeroValue::continuous && (t == "continuous" || t == chinese || t == japanese))
        return 0.0f;

    if (t.isEmpty() || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;

    // getDoubleValue reads the leading number and ignores the unit words after it, so "75%" gives
    // 75, which is scaled to 0.75 for a fraction just below.
    double x = t.getDoubleValue();

    if (display.unit == ValueUnit::fraction)
        x *= 0.01;

    // A bare seconds suffix in a milliseconds field scales up: "2.5 s" becomes 2500, while "2.5
    // ms" stays 2.5.
    if (display.unit == ValueUnit::milliseconds && t.endsWith ("s") && ! t.endsWith ("ms"))
        x *= 1000.0;

    if (display.unit == ValueUnit::hertz && t.containsChar ('k'))
        x *= 1000.0;

    if (! std::isfinite (x))
        return std::nullopt;

    const auto& range = parameter.getNormalisableRange();
    const float clamped = (float) juce::jlimit ((double) range.start, (double) range.end, x);
    return range.convertTo0to1 (range.snapToLegalValue (clamped));
}

std::optional<float> computeWheelStep (double& accumulator, const juce::RangedAudioParameter& parameter,
                                       const juce::String& id, const juce::ModifierKeys& modifiers,
                                       const juce::MouseWheelDetails& wheel)
{
    if (wheel.isInertial || wheel.deltaY == 0.0f || ! std::isfinite (wheel.deltaY))
        return std::nullopt;

    const double d = 10.0 * (double) wheel.deltaY;

    // A reversal in direction discards the leftover, so a partial step one way never cancels the
    // first step the other way.
    if (accumulator * d < 0.0)
        accumulator = 0.0;

    accumulator += d;

    // Whole steps truncate toward zero, and the tiny bias keeps a sum like 0.99999999 from float
    // error counting as zero. With deltaY 0.25, d is 2.5, n is 2 and 0.5 carries to the next
    // event.
    const int n = (int) (accumulator + (accumulator < 0.0 ? -0.00001 : 0.00001));

    if (n == 0)
        return std::nullopt;

    accumulator -= n;

    const auto display = displayOf (parameter, id);
    double step = display.wheelStep;

    if (modifiers.isShiftDown())
        step *= 0.1;
    else if (modifiers.isCtrlDown())
        step *= 10.0;

    const auto& range = parameter.getNormalisableRange();
    // A step is never finer than the range's interval, so on a stepped range each wheel step moves
    // at least one legal value.
    step = std::max (step, (double) range.interval);

    const float current = parameter.getValue();
    const float plain = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, current));
    double target = juce::jlimit ((double) range.start, (double) range.end, (double) plain + step * n);

    // Values between zero and the smallest allowed non-zero value are skipped: with that at 1, a
    // step up from 0 landing at 0.1 goes to 1, and a step down landing there goes to 0.
    if (const double above = display.smallestAboveZero; above > 0.0 && target > 0.0 && target < above)
        target = n > 0 ? above : 0.0;

    float next = range.convertTo0to1 (range.snapToLegalValue ((float) target));

    // When snapping cancels a real move, the result is nudged one float in the step's direction so
    // it differs from the current value, which callers compare against to detect a step.
    if (next == current && target != (double) plain)
        next = std::nextafter (next, n > 0 ? 1.0f : 0.0f);

    return juce::jlimit (0.0f, 1.0f, next);
}

int getChoiceIndex (const juce::AudioProcessorParameter& parameter, int optionCount)
{
    if (optionCount <= 1)
        return 0;

    // With 4 options, a value of 0.5 gives 1.5 and rounds to option 2; with 2 options it gives 0.5
    // and rounds to option 0.
    return roundHalfToEven ((double) parameter.getValue() * (optionCount - 1));
}

void setChoiceIndex (juce::AudioProcessorParameter& parameter, int index, int optionCount)
{
    if (optionCount < 1)
        return;

    // Option 2 of 4 maps to 2/3; a single option always maps to 0.
    const float x = optionCount == 1 ? 0.0f : (float) index / (float) (optionCount - 1);

    ParameterBinding (parameter).setAsOneGesture (juce::jlimit (0.0f, 1.0f, x));
}
} // namespace lyr
