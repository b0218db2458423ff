// The near/far distance slider draws a track filled up to its value and a thumb at
// the value's place along the range, skew included.

#include "editor/widgets/AdvancedDistanceSlider.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour track (0xff15191e), fill (0xffe34a46), thumb (0xfff3f1ec), none = juce::Colours::transparentBlack;

juce::Image paintSlider (lyr::AdvancedDistanceSlider& slider)
{
    juce::Image image (juce::Image::ARGB, slider.getWidth(), slider.getHeight(), true);
    juce::Graphics g (image);
    slider.paint (g);
    return image;
}
} // namespace

TEST (AdvancedDistanceSlider, fillsTheTrackUpToTheValueAndCentresTheThumbOnIt)
{
    struct Case
    {
        double value;
        int thumbX;
    };

    // 300 x 30: u = 1, the track runs from x 7 for 286 pixels, y 12.5 to 17.5.
    for (const auto& c : { Case { 0.0, 7 }, Case { 0.5, 150 }, Case { 1.0, 293 } })
    {
        lyr::AdvancedDistanceSlider slider;
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setSize (300, 30);
        const auto image = paintSlider (slider);

        EXPECT_EQ (image.getPixelAt (c.thumbX, 15), thumb) << c.value;
        EXPECT_EQ (image.getPixelAt (c.thumbX, 10), thumb) << c.value; // the 12-unit thumb stands out of the track
        EXPECT_EQ (image.getPixelAt (c.thumbX, 4), none) << c.value;
        EXPECT_EQ (image.getPixelAt (20, 15), c.value > 0.1 ? fill : track) << c.value;
        EXPECT_EQ (image.getPixelAt (280, 15), c.value > 0.9 ? fill : track) << c.value;
        EXPECT_EQ (image.getPixelAt (20, 11), none) << c.value;
        EXPECT_EQ (image.getPixelAt (0, 15), none) << c.value;
    }
}

TEST (AdvancedDistanceSlider, placesTheValueByTheRangesOwnSkewAndScalesWithHeight)
{
    lyr::AdvancedDistanceSlider slider;
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    juce::NormalisableRange<double> range (0.0, 100.0);
    range.setSkewForCentre (10.0);
    slider.setNormalisableRange (range);
    slider.setValue (10.0, juce::dontSendNotification);

    // 600 x 60: u = 2, track from x 14 for 572 pixels, centred at y 30; thumb at 300.
    slider.setSize (600, 60);
    const auto image = paintSlider (slider);

    EXPECT_EQ (image.getPixelAt (300, 30), thumb);
    EXPECT_EQ (image.getPixelAt (300, 19), thumb);
    EXPECT_EQ (image.getPixelAt (200, 30), fill);
    EXPECT_EQ (image.getPixelAt (400, 30), track);
    EXPECT_EQ (image.getPixelAt (400, 24), none);
    EXPECT_EQ (image.getPixelAt (10, 30), none);
}
