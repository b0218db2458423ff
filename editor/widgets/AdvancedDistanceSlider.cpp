/*
 * Paints the slider as a rounded track, a fill up to the value's proportion and a round thumb
 * centred on the fill's end. Every size is in units of a thirtieth of the height.
 */
#include "editor/widgets/AdvancedDistanceSlider.h"

#include <cmath>

namespace lyr
{
namespace
{
constexpr juce::uint32 trackColour = 0xff15191e;
constexpr juce::uint32 fillColour = 0xffe34a46;
constexpr juce::uint32 thumbColour = 0xfff3f1ec;
} // namespace

AdvancedDistanceSlider::AdvancedDistanceSlider() = default;

AdvancedDistanceSlider::~AdvancedDistanceSlider() = default;

void AdvancedDistanceSlider::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float u = h / 30.0f;

    const float length = w - 14.0f * u;
    const float x0 = 7.0f * u + (juce::jmax (length, 0.0f) - length) / 2.0f;
    // The thumb's centre, y0 plus corner, always lands at h / 2: at h = 30, u = 1, y0 = 7 + (16 -
    // 5) / 2 = 12.5 and the centre is 15.
    const float y0 = 7.0f * u + (juce::jmax (h - 14.0f * u, 0.0f) - 5.0f * u) / 2.0f;
    const float trackHeight = 5.0f * u, corner = 2.5f * u;

    g.setColour (juce::Colour (trackColour));
    g.fillRoundedRectangle (x0, y0, length, trackHeight, corner);

    // The range's own conversion, so a skewed range puts the thumb where a drag would.
    const auto proportion = (float) valueToProportionOfLength (getValue());
    // A NaN or infinite proportion draws the thumb at the start instead of off the track.
    const float p = std::isfinite (proportion) ? juce::jlimit (0.0f, 1.0f, proportion) : 0.0f;

    g.setColour (juce::Colour (fillColour));
    g.fillRoundedRectangle (x0, y0, juce::jmax (p * length, 0.0f), trackHeight, corner);

    const float diameter = 12.0f * u;
    g.setColour (juce::Colour (thumbColour));
    g.fillEllipse (x0 + p * length - diameter / 2.0f, y0 + corner - diameter / 2.0f, diameter, diameter);
}
} // namespace lyr
