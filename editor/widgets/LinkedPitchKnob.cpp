/*
 * Holds one precision knob per standard-pitch parameter, all stacked on the same bounds, and shows
 * only the knob whose index the input-mode parameter selects. The owner must call refresh when the
 * mode changes.
 */
#include "editor/widgets/LinkedPitchKnob.h"

namespace lyr
{
LinkedPitchKnob::LinkedPitchKnob (juce::AudioProcessorValueTreeState& parameters, const LyrLookAndFeel& lnf)
    : modeParameter (parameters.getParameter ("standardPitchInputMode"))
{
    jassert (modeParameter != nullptr);

    // The order here fixes each knob's index, which must match the input mode's order.
    for (const char* id : { "standardPitchCents", "standardPitchA4Hz", "standardPitchCrystalKHz" })
    {
        auto* parameter = parameters.getParameter (id);
        jassert (parameter != nullptr);

        // In a build without assertions, a missing parameter is skipped, so later knobs shift down
        // and the count drops.
        if (parameter == nullptr)
            continue;

        knobs.push_back (std::make_unique<PrecisionKnob> (*parameter, lnf, id, "Tune", KnobValueUnit::shown));
        addAndMakeVisible (*knobs.back());
    }

    refresh();
}

LinkedPitchKnob::~LinkedPitchKnob() = default;

PrecisionKnob& LinkedPitchKnob::getKnob (int index) const
{
    jassert (index >= 0 && index < getNumKnobs());
    return *knobs[(size_t) juce::jlimit (0, getNumKnobs() - 1, index)];
}

int LinkedPitchKnob::getVisibleKnobIndex() const noexcept
{
    const int count = getNumKnobs();

    if (count <= 1 || modeParameter == nullptr)
        return 0;

    // The normalised mode is scaled to a knob index: with three knobs, 0 → 0, 0.5 → 1 (A4 Hz) and
    // 1 → 2.
    const int mode = juce::roundToInt (modeParameter->getValue() * (float) (count - 1));
    return juce::jlimit (0, count - 1, mode);
}

void LinkedPitchKnob::refresh()
{
    const int mode = getVisibleKnobIndex();

    for (int i = 0; i < getNumKnobs(); ++i)
    {
        knobs[(size_t) i]->setVisible (i == mode);
        // Hidden knobs are refreshed too, so a mode switch shows an up-to-date value straight
        // away.
        knobs[(size_t) i]->refresh (false);
    }
}

void LinkedPitchKnob::resized()
{
    for (auto& knob : knobs)
        knob->setBounds (getLocalBounds());
}
} // namespace lyr
