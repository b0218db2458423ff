#include "editor/widgets/ParameterValueText.h"

#include <cmath>

namespace lyr
{
namespace
{
bool isQuantisationParameter (const juce::String& id)
{
    return id == "lfoPitchQuantizationCents" || id == "envelopeQuantizationLevels";
}

float plainValueOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

double baseWheelStep (const juce::String& id)
{
    if (id == "standardPitchA4Hz")
        return 0.01;
    if (id == "standardPitchCrystalKHz")
        return 0.001;
    if (id == "reducerSampleRateHz")
        return 100.0;
    if (id == "filterCutoffHz")
        return 10.0;
    if (id == "lfoRateHz")
        return 0.1;
    if (id.endsWith ("Db") || id == "filterEnvelopeAmountOctaves")
        return 0.1;
    if (isPercentParameter (id) || id == "filterQ" || id == "velocitySensitivity")
        return 0.01;
    return 1.0;
}

int roundHalfToEven (double x)
{
    return (int) std::nearbyint (x); // the default rounding mode rounds half to even
}
} // namespace

bool isPercentParameter (const juce::String& id)
{
    static const char* const ids[] = { "sustain", "filterEnvelopeSustain", "envelopeReleaseMinimumLevel",
                                       "reverbDryWet", "reverbRoomSize", "reverbDamping", "reverbWidth",
                                       "irDistanceMix", "irWet", "saturationMix", "lfoAmd" };

    for (const auto* candidate : ids)
        if (id == candidate)
            return true;

    return false;
}

juce::String formatParameterValue (const juce::AudioProcessorParameter& parameter, const juce::String& id)
{
    const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&parameter);

    if (ranged == nullptr)
        return parameter.getText (parameter.getValue(), 24);

    const float v = plainValueOf (*ranged, ranged->getValue());

    if (isQuantisationParameter (id) && v == 0.0f)
        return "Continuous";
    if (isPercentParameter (id))
        return juce::String (100.0f * v, 1) + "%";
    if (id.endsWith ("Ms"))
        return juce::String (v, 1) + " ms";
    if (id.endsWith ("Hz"))
        return juce::String (v, id == "lfoRateHz" ? 2 : 0) + " Hz";
    if (id.endsWith ("Db"))
        return juce::String (v, 1) + " dB";
    if (id == "filterVelocityMinimumPercent" || id == "reducerPostFilterCutoffPercent")
        return juce::String (v, 0) + "%";
    if (id == "filterEnvelopeAmountOctaves")
        return juce::String (v, 2) + " oct";
    if (id == "sampleBitDepth" || id == "reducerBitDepth")
        return juce::String (v, 0) + " bit";
    if (id == "lfoPmdCents" || id == "lfoPitchQuantizationCents")
        return juce::String (v, 0) + " cents";

    return juce::String (v, dynamic_cast<const juce::AudioParameterInt*> (ranged) != nullptr ? 0 : 2);
}

std::optional<float> parseParameterText (const juce::RangedAudioParameter& parameter, const juce::String& id,
                                         const juce::String& text)
{
    const auto t = text.trim().toLowerCase();

    // "Continuous" in English, Chinese and Japanese: what the field shows at 0.
    const juce::String chinese (juce::CharPointer_UTF8 ("\xe8\xbf\x9e\xe7\xbb\xad"));
    const juce::String japanese (juce::CharPointer_UTF8 ("\xe9\x80\xa3\xe7\xb6\x9a"));

    if (isQuantisationParameter (id) && (t == "continuous" || t == chinese || t == japanese))
        return 0.0f;

    if (t.isEmpty() || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;

    double x = t.getDoubleValue();

    if (isPercentParameter (id))
        x *= 0.01;

    if (id.endsWith ("Ms") && t.endsWith ("s") && ! t.endsWith ("ms"))
        x *= 1000.0;

    if (id.endsWith ("Hz") && t.containsChar ('k'))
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

    if (accumulator * d < 0.0)
        accumulator = 0.0;

    accumulator += d;

    const int n = (int) (accumulator + (accumulator < 0.0 ? -0.00001 : 0.00001));

    if (n == 0)
        return std::nullopt;

    accumulator -= n;

    double step = baseWheelStep (id);

    if (modifiers.isShiftDown())
        step *= 0.1;
    else if (modifiers.isCtrlDown())
        step *= 10.0;

    const auto& range = parameter.getNormalisableRange();
    step = std::max (step, (double) range.interval);

    const float current = parameter.getValue();
    const float plain = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, current));
    double target = juce::jlimit ((double) range.start, (double) range.end, (double) plain + step * n);

    if (id == "envelopeQuantizationLevels" && target > 0.0 && target < 2.0)
        target = n > 0 ? 2.0 : 0.0;

    float next = range.convertTo0to1 (range.snapToLegalValue ((float) target));

    if (next == current && target != (double) plain)
        next = std::nextafter (next, n > 0 ? 1.0f : 0.0f);

    return juce::jlimit (0.0f, 1.0f, next);
}

int getChoiceIndex (const juce::AudioProcessorParameter& parameter, int optionCount)
{
    if (optionCount <= 1)
        return 0;

    return roundHalfToEven ((double) parameter.getValue() * (optionCount - 1));
}

void setChoiceIndex (juce::AudioProcessorParameter& parameter, int index, int optionCount)
{
    if (optionCount < 1)
        return;

    const float x = optionCount == 1 ? 0.0f : (float) index / (float) (optionCount - 1);

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, x));
    parameter.endChangeGesture();
}
} // namespace lyr
