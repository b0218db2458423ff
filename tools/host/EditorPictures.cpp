/*
 * Compares and measures grabbed pictures of a hosted editor and waits until its picture stops
 * changing. countDifferingPixels drives both the test for a change from an earlier picture and the
 * test for a picture that holds still. waitForSettledPicture grabs, compares with the previous
 * grab and pumps messages between grabs until enough identical grabs follow one another or the
 * time limit passes.
 */
#include "host/EditorPictures.h"

#include "host/MessagePump.h"

#include <cstdlib>

namespace lyr::host
{
int countDifferingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
{
    // An invalid picture or a size mismatch counts the whole requested area, so callers always see
    // such a pair as different.
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return area.getWidth() * area.getHeight();

    // Clipping keeps the loops inside both bitmaps, which have the same bounds here.
    area = area.getIntersection (a.getBounds());
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y);
            const auto cb = pb.getPixelColour (x, y);

            // Only red, green and blue are compared; alpha is ignored. With the default tolerance
            // 0, any channel difference of 1 counts the pixel.
            if (std::abs (ca.getRed() - cb.getRed()) > tolerance || std::abs (ca.getGreen() - cb.getGreen()) > tolerance
                || std::abs (ca.getBlue() - cb.getBlue()) > tolerance)
                ++count;
        }
    }

    return count;
}

double meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return 0.0;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            sum += (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
        }
    }

    // Divides by the clipped area's pixel count, never zero here because an empty area returned
    // early.
    return sum / ((double) area.getWidth() * area.getHeight());
}

PictureWait waitForSettledPicture (HostedEditorWindow& window, int limitMs, const juce::Image& before)
{
    // The editor animates on a 16 ms timer: a picture that holds over several of its
    // frames, a little longer than 100 ms, has finished changing.
    constexpr int frameGapMs = 20;
    constexpr int framesToHold = 6;

    PictureWait result;
    int held = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    // Each pass grabs once, so at least one picture is taken even with a limit of 0. On timeout
    // the last grab comes back with settled false.
    for (;;)
    {
        auto picture = window.grab();
        // Without a `before` picture, every grab counts as changed, and only holding still
        // matters.
        const bool changed = ! before.isValid() || countDifferingPixels (picture, before, picture.getBounds()) > 0;

        // held counts consecutive grabs identical to the one just before. Six means seven equal
        // grabs about 20 ms apart. Any difference, or an invalid grab, starts the count again.
        if (picture.isValid() && result.picture.isValid()
            && countDifferingPixels (picture, result.picture, picture.getBounds()) == 0)
            ++held;
        else
            held = 0;

        result.picture = picture;

        if (changed && held >= framesToHold)
        {
            result.settled = true;
            return result;
        }

        if (juce::Time::getMillisecondCounter() > deadline)
            return result;

        pumpMessages (frameGapMs);
    }
}
} // namespace lyr::host
