#pragma once

#include "host/HostedEditorWindow.h"

namespace lyr::host
{
// How many pixels of `area` differ between two pictures of the same size by more than
// `tolerance` in any channel; every pixel of the area when the sizes differ.
int countDifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 0);

// The mean brightness (0..255, the mean of the three channels) of `area`.
double meanBrightness (const juce::Image& image, juce::Rectangle<int> area);

struct PictureWait
{
    juce::Image picture; // the last picture grabbed
    bool settled = false;
};

// Pumps the message loop until the editor shows a picture that has stopped changing
// (the same pixels over several of its animation frames) and, when `before` is given,
// differs from it; up to the time limit.
PictureWait waitForSettledPicture (HostedEditorWindow& window, int limitMs, const juce::Image& before = {});
} // namespace lyr::host
