/*
 * Sets the near and far speaker response parameters together as one of two pairs, and reads back
 * which pair they form. The pair indices come from a supplied function. getPairState compares the
 * rounded plain values with those indices and reports pair 0, pair 1, no response or custom; paint
 * uses that state for the label and mouseUp for the marked menu row. selectPair and
 * applyDefaultSpeakerPair both write through setPair, irIndex first and farIrIndex second, each
 * value snapped to its parameter's range.
 */
#include "editor/widgets/SpeakerPairChoice.h"

#include "editor/text/UiTranslations.h"
#include "editor/widgets/ChoiceBoxPainting.h"
#include "editor/widgets/DesignScale.h"
#include "editor/widgets/ParameterBinding.h"

namespace lyr
{
namespace
{
float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    // Turns the normalised value back into the plain index, so callers can compare it with
    // response indices and with an exact 0.
    return parameter.convertFrom0to1 (parameter.getValue());
}

void setPlainValueInGesture (juce::RangedAudioParameter& parameter, int plain)
{
    // snapToLegalValue clamps the index into the parameter's range and onto its step before
    // normalising, so an out-of-range index lands on the nearest legal value.
    const float normalised = parameter.convertTo0to1 (parameter.getNormalisableRange().snapToLegalValue ((float) plain));
    ParameterBinding (parameter).setAsOneGesture (normalised);
}

void setPair (juce::RangedAudioParameter& irIndex, juce::RangedAudioParameter& farIrIndex, int near, int far)
{
    setPlainValueInGesture (irIndex, near);
    setPlainValueInGesture (farIrIndex, far);
}

std::array<int, 4> indicesFrom (const SpeakerPairIndicesFunction& getSpeakerPairIndices)
{
    // Without a function all four read -1, so getPairState never reports a pair and both writers
    // return without setting anything.
    return getSpeakerPairIndices ? getSpeakerPairIndices() : std::array<int, 4> { -1, -1, -1, -1 };
}
} // namespace

SpeakerPairChoice::SpeakerPairChoice (juce::RangedAudioParameter& irIndexToUse,
                                      juce::RangedAudioParameter& farIrIndexToUse,
                                      const LyrLookAndFeel& lookAndFeelToUse,
                                      SpeakerPairIndicesFunction getSpeakerPairIndicesToUse)
    : irIndex (irIndexToUse),
      farIrIndex (farIrIndexToUse),
      lookAndFeel (lookAndFeelToUse),
      getSpeakerPairIndices (std::move (getSpeakerPairIndicesToUse)),
      menu (*this)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SpeakerPairChoice::~SpeakerPairChoice() = default;

juce::StringArray SpeakerPairChoice::getPairOptions()
{
    return { "Durid U  (1 / 1f)", "Rarod I  (2 / 2f)" };
}

void SpeakerPairChoice::setMenuClock (AnimatedChoiceMenu::Clock clock)
{
    menu.setClock (std::move (clock));
}

int SpeakerPairChoice::getPairState() const
{
    // Rounding absorbs float error from the normalise round trip, e.g. 2.9999 reads as 3.
    const int near = juce::roundToInt (plainValueOf (irIndex));
    const int far = juce::roundToInt (plainValueOf (farIrIndex));
    const auto i = indicesFrom (getSpeakerPairIndices);

    // Checked first, so both at 0 reads as no response even if a pair index were 0.
    if (near == 0 && far == 0)
        return noImpulseResponse;

    // A pair whose near response is missing (-1) never matches, whatever the parameters hold.
    if (i[0] > 0 && near == i[0] && far == i[1])
        return 0;

    if (i[2] > 0 && near == i[2] && far == i[3])
        return 1;

    return customPair;
}

void SpeakerPairChoice::selectPair (int pair)
{
    const auto i = indicesFrom (getSpeakerPairIndices);
    // Out-of-range requests clamp: 5 reads i[2] and i[3], -3 reads i[0] and i[1].
    const auto k = (size_t) juce::jlimit (0, 1, pair);
    const int near = i[2 * k], far = i[2 * k + 1];

    // Index 0 is the identity response, not a speaker: a pair needs both of its own.
    if (near < 1 || far < 1)
        return;

    setPair (irIndex, farIrIndex, near, far);
    // The label is derived from the parameters, so it is redrawn after they change.
    repaint();
}

void SpeakerPairChoice::paint (juce::Graphics& g)
{
    const int state = getPairState();
    juce::String text;

    // The model names are names: they read the same in every language.
    if (state == 0)
        text = "Durid U";
    else if (state == 1)
        text = "Rarod I";
    else
        text = translateUiText (state == noImpulseResponse ? "No IR" : "Custom", lookAndFeel.currentLanguage);

    paintChoiceBox (g, lookAndFeel, getWidth(), getHeight(), text, 0.75f, designScaleOf (*this));
}

void SpeakerPairChoice::mouseUp (const juce::MouseEvent&)
{
    // A click while the menu is open only closes it, so the same click does not reopen it.
    if (menu.closeIfOpen())
        return;

    // "No IR" and "Custom" mark no row.
    menu.open (lookAndFeel, getPairOptions(), getPairState(), [this] (int pair) { selectPair (pair); });
}

void SpeakerPairChoice::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // The wheel picks a pair by direction rather than stepping: deltaY of zero or more selects
    // pair 1, negative selects pair 0.
    selectPair (wheel.deltaY >= 0.0f ? 1 : 0);
}

void applyDefaultSpeakerPair (juce::AudioProcessorValueTreeState& tree,
                              const SpeakerPairIndicesFunction& getSpeakerPairIndices)
{
    auto* irIndex = tree.getParameter ("irIndex");
    auto* farIrIndex = tree.getParameter ("farIrIndex");

    if (irIndex == nullptr || farIrIndex == nullptr)
        return;

    // Exactly 0 on both: the user chose no speaker yet; anything else is a choice.
    if (plainValueOf (*irIndex) != 0.0f || plainValueOf (*farIrIndex) != 0.0f)
        return;

    const auto i = indicesFrom (getSpeakerPairIndices);
    const bool firstPairThere = i[0] >= 1 && i[1] >= 1;
    // Falls back to the second pair when the first lacks either response, e.g. {-1, -1, 5, 6} sets
    // 5 and 6.
    const int near = firstPairThere ? i[0] : i[2];
    const int far = firstPairThere ? i[1] : i[3];

    // With neither pair complete, both parameters stay at 0.
    if (near < 1 || far < 1)
        return;

    setPair (*irIndex, *farIrIndex, near, far);
}
} // namespace lyr
