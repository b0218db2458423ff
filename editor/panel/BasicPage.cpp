/*
 * Builds the BASIC settings page: three cards for pitch, velocity and speaker, each with a choice
 * control and a knob bound to value-tree parameters. The velocity and speaker cards also have an
 * on/off toggle. Layout and painting scale from a 1000-unit design width. The page holds raw
 * atomic pointers to ten watched parameters plus a cached copy of their values.
 * refreshFromParameters compares a fresh read with that cache and refreshes or repaints the
 * controls only when something changed.
 */
#include "editor/panel/BasicPage.h"

#include "editor/text/UiText.h"
#include "editor/text/UiTranslations.h"
#include "editor/widgets/EditableTags.h"

#include <cmath>

namespace lyr
{
namespace
{
// The ten parameters the BASIC page shows; any change among them refreshes it.
constexpr const char* watchedIds[BasicPage::numWatched] = {
    "standardPitchInputMode", "standardPitchCents", "standardPitchA4Hz", "standardPitchCrystalKHz",
    "velocityCurve", "velocitySensitivity", "irEnabled", "irIndex", "farIrIndex", "irWet"
};

// lround rounds halves away from zero, so 10 * 0.55 = 5.5 gives 6.
int roundToInt (float v)
{
    return (int) std::lround (v);
}

struct CardText
{
    const char* title;
    const char* subtitle;
};

// Indexed by card (0 pitch, 1 velocity, 2 speaker), matching the order getCardBounds returns.
constexpr CardText cardTexts[3] = { { "Pitch", "Type" }, { "Velocity", "Curve" }, { "Speaker", "Type" } };

juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* parameter = tree.getParameter (id);
    jassert (parameter != nullptr); // the BASIC page's parameters are part of every layout
    return *parameter;
}
} // namespace

BasicPage::BasicPage (juce::AudioProcessorValueTreeState& tree, LyrLookAndFeel& laf,
                      std::array<int, 4> speakerPairIndices)
    : parameters (tree),
      lookAndFeel (laf),
      speakerPairs (speakerPairIndices),
      pitchModeChoice (parameterOf (tree, "standardPitchInputMode"), laf, "standardPitchInputMode"),
      pitchKnob (tree, laf),
      velocityToggle (parameterOf (tree, "velocityCurve"), true),
      velocityCurveChoice (parameterOf (tree, "velocityCurve"), laf, "velocityCurve"),
      sensitivityKnob (parameterOf (tree, "velocitySensitivity"), laf, "velocitySensitivity", "Sensitivity"),
      speakerToggle (parameterOf (tree, "irEnabled"), false),
      speakerPairChoice (parameterOf (tree, "irIndex"), parameterOf (tree, "farIrIndex"), laf,
                         [pairs = speakerPairIndices] { return pairs; }),
      mixKnob (parameterOf (tree, "irWet"), laf, "irWet", "Mix")
{
    setOpaque (true);

    // watchedValues follows the order of watchedIds, which readWatchedValues and the cached
    // comparison depend on.
    for (size_t i = 0; i < watchedValues.size(); ++i)
        watchedValues[i] = tree.getRawParameterValue (watchedIds[i]);

    // The controls are made showing these values: the first frame has nothing to redraw.
    cachedValues = readWatchedValues();

    // Turning the speaker on picks the first pair, so it never comes on with no response.
    speakerToggle.onTurnOn = [this] { applyDefaultSpeakerPair (parameters, [pairs = speakerPairs] { return pairs; }); };

    // Pairs each control with the ids it is tagged with; the controls are also added and made
    // visible in this order.
    struct Tag
    {
        juce::Component& control;
        const char *id, *type, *name, *parameterId;
    };

    const Tag tags[] = {
        { pitchModeChoice, "lyr-basic-pitch-mode", "button", "Pitch mode", "standardPitchInputMode" },
        { pitchKnob, "lyr-basic-pitch-tune", "knob", "Pitch tune", "standardPitchCents" },
        { velocityToggle, "lyr-basic-velocity-enable", "button", "Velocity enable", "velocityCurve" },
        { velocityCurveChoice, "lyr-basic-velocity-curve", "button", "Velocity curve", "velocityCurve" },
        { sensitivityKnob, "lyr-basic-velocity-sensitivity", "knob", "Velocity sensitivity", "velocitySensitivity" },
        { speakerToggle, "lyr-basic-speaker-enable", "button", "Speaker enable", "irEnabled" },
        { speakerPairChoice, "lyr-basic-speaker-type", "button", "Speaker IR type", "irIndex" },
        { mixKnob, "lyr-basic-speaker-mix", "knob", "Speaker mix", "irWet" },
    };

    for (const auto& tag : tags)
    {
        tagEditableComponent (tag.control, tag.id, tag.type, tag.name, tag.parameterId);
        addAndMakeVisible (tag.control);
    }

    const char* const modeWords[] = { "cents", "hz", "crystal" };
    const char* const modeNames[] = { "Pitch tune cents", "Pitch tune A4 Hz", "Pitch tune crystal" };
    // At most three knobs get ids, one for each pitch input mode in modeWords order.
    for (int i = 0; i < pitchKnob.getNumKnobs() && i < 3; ++i)
        pitchKnob.getKnob (i).setEditorIds (juce::String ("lyr-basic-pitch-tune-") + modeWords[i], modeNames[i]);

    sensitivityKnob.setEditorIds ("lyr-basic-velocity-sensitivity", "Velocity sensitivity");
    mixKnob.setEditorIds ("lyr-basic-speaker-mix", "Speaker mix");
}

BasicPage::~BasicPage() = default;

std::array<juce::Rectangle<int>, 3> BasicPage::getCardBounds() const
{
    // The scale comes from a 1000-unit design width, so a 1000 px page gives m = 16, v = 10 and
    // gap = 18.
    const float s = (float) getWidth() / 1000.0f;
    const int m = roundToInt (16.0f * s);
    const int v = roundToInt (10.0f * s);
    const int gap = roundToInt (18.0f * s);
    const int w = std::max (getWidth() - 2 * m, 0);
    // Width per card after two gaps, at least 1. For example, a width of 1000 gives w = 968 and cw
    // = (968 - 36) / 3 = 310.
    const int cw = std::max ((w - 2 * gap) / 3, 1);
    const int ch = std::max (getHeight() - 2 * v, 0);
    // The third card takes whatever is left, so rounding leftovers go to it: with the numbers
    // above, 968 - 2 * 328 = 312.
    return { juce::Rectangle<int> (m, v, cw, ch), juce::Rectangle<int> (m + gap + cw, v, cw, ch),
             juce::Rectangle<int> (m + 2 * (gap + cw), v, w - 2 * (gap + cw), ch) };
}

void BasicPage::resized()
{
    const float s = (float) getWidth() / 1000.0f;
    const auto cards = getCardBounds();
    // Index i picks the same card in all three arrays; the pitch card has no toggle.
    juce::Component* mainControls[] = { &pitchModeChoice, &velocityCurveChoice, &speakerPairChoice };
    juce::Component* knobs[] = { &pitchKnob, &sensitivityKnob, &mixKnob };
    juce::Component* toggles[] = { nullptr, &velocityToggle, &speakerToggle };

    for (size_t i = 0; i < cards.size(); ++i)
    {
        const auto card = cards[i];
        // The choice control is inset from the card's left edge, while the knob and toggle are
        // placed from its right edge.
        mainControls[i]->setBounds (card.getX() + roundToInt (27.0f * s), card.getY() + roundToInt (71.0f * s),
                                    roundToInt (125.0f * s), roundToInt (31.0f * s));
        knobs[i]->setBounds (card.getRight() - roundToInt (120.0f * s), card.getY() + roundToInt (40.0f * s),
                             roundToInt (86.0f * s), roundToInt (129.0f * s));

        if (toggles[i] != nullptr)
            toggles[i]->setBounds (card.getRight() - roundToInt (35.0f * s), card.getY() + roundToInt (7.0f * s),
                                   roundToInt (20.0f * s), roundToInt (20.0f * s));
    }
}

void BasicPage::paint (juce::Graphics& g)
{
    const float s = (float) getWidth() / 1000.0f;
    g.fillAll (juce::Colour (0xff1b1f25));
    const auto cards = getCardBounds();

    for (size_t i = 0; i < cards.size(); ++i)
    {
        const auto card = cards[i].toFloat();
        g.setColour (juce::Colour (0xff25292f));
        g.fillRoundedRectangle (card, 4.0f * s);
        g.setColour (juce::Colour (0xff3b4149));
        // The border is inset by half a pixel to sit on pixel centres, and is never thinner than 1
        // px.
        g.drawRoundedRectangle (card.reduced (0.5f), 4.0f * s, std::max (s, 1.0f));

        const float dividerLeft = card.getX() + 13.0f * s;
        const float dividerRight = card.getRight() - 13.0f * s;
        // The divider is left out when the card is too narrow for the 13 s insets.
        if (dividerRight > dividerLeft)
        {
            g.setColour (juce::Colour (0xff2b3037));
            g.fillRect (juce::Rectangle<float> (dividerLeft, card.getY() + (float) roundToInt (34.0f * s),
                                                dividerRight - dividerLeft, 1.0f));
        }

        const auto x = cards[i].getX(), y = cards[i].getY(), w = cards[i].getWidth(), h = cards[i].getHeight();
        const int titleInset = roundToInt (14.0f * s), titleTop = roundToInt (7.0f * s);
        // The title height is capped at 20 s and shrinks with very short cards.
        const juce::Rectangle<int> titleArea (x + titleInset, y + titleTop, std::max (w - 2 * titleInset, 0),
                                              std::min (std::max (h - 2 * titleTop, 0), roundToInt (20.0f * s)));
        g.setColour (juce::Colour (0xfff3f1ec));
        drawUiText (g, translateUiText (cardTexts[i].title, lookAndFeel.currentLanguage),
                    lookAndFeel.getUiFont (2, 16.0f * s, false, false), titleArea.toFloat(),
                    juce::Justification::centredLeft);

        // The subtitle sits 53 s above the card's bottom, under the main control.
        const juce::Rectangle<int> subtitleArea (roundToInt ((float) x + 20.0f * s),
                                                 roundToInt ((float) y + (float) h - 53.0f * s),
                                                 roundToInt (135.0f * s), roundToInt (20.0f * s));
        g.setColour (juce::Colour (0xfff3f5f7));
        drawUiText (g, translateUiText (cardTexts[i].subtitle, lookAndFeel.currentLanguage),
                    lookAndFeel.getUiFont (2, 15.0f * s, false, false), subtitleArea.toFloat(),
                    juce::Justification::centred);
    }
}

std::array<float, BasicPage::numWatched> BasicPage::readWatchedValues() const
{
    std::array<float, numWatched> values {};

    for (size_t i = 0; i < values.size(); ++i)
        if (auto* value = watchedValues[i])
            values[i] = value->load();

    return values;
}

void BasicPage::refreshFromParameters()
{
    const auto values = readWatchedValues();

    // Unchanged values cause no refresh, no repaint and no increase in refreshCount.
    if (values == cachedValues)
        return;

    cachedValues = values;
    // Counts only the refreshes that actually happened.
    ++refreshCount;
    pitchKnob.refresh();
    sensitivityKnob.refresh (false);
    mixKnob.refresh (false);

    // These controls only get a repaint, unlike the knobs above, which are refreshed.
    for (juce::Component* control : { static_cast<juce::Component*> (&pitchModeChoice), static_cast<juce::Component*> (&velocityToggle),
                                      static_cast<juce::Component*> (&velocityCurveChoice), static_cast<juce::Component*> (&speakerToggle),
                                      static_cast<juce::Component*> (&speakerPairChoice) })
        control->repaint();
}
} // namespace lyr
