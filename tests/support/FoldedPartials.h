#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace lyr::test
{
// Components one render carries that a reference render of the same playing does
// not: what a reader that does not band-limit folds back below the host's Nyquist
// frequency when it reads a sample faster than its source rate. Both renders are
// windowed (4-term Blackman-Harris, sidelobes near -92 dB) and transformed; a bin of
// the played render counts when it stands more than `marginDb` above every bin of the
// reference within `spreadHz`, so partials both renders share (a reader's gentler
// passband only makes them quieter) never count, and neither does what the later
// stages add to both. Returns the loudest such bin in dB against the played render's
// peak bin, or -200 when there is none.
inline double foldedComponentDb (const juce::AudioBuffer<float>& played, const juce::AudioBuffer<float>& reference,
                                 double sampleRate, int start, int order, double spreadHz = 35.0, double marginDb = 10.0,
                                 double highestHz = 20000.0)
{
    const int size = 1 << order;

    auto spectrumDb = [&] (const juce::AudioBuffer<float>& audio) {
        std::vector<std::complex<double>> x ((size_t) size);
        for (int i = 0; i < size; ++i)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * i / (size - 1);
            const double window = 0.35875 - 0.48829 * std::cos (phase) + 0.14128 * std::cos (2.0 * phase)
                - 0.01168 * std::cos (3.0 * phase);
            double mono = 0.0;
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                mono += audio.getSample (ch, start + i);
            x[(size_t) i] = mono / std::max (1, audio.getNumChannels()) * window;
        }

        // Iterative radix-2 transform: bit-reversed order, then butterflies.
        for (int i = 1, j = 0; i < size; ++i)
        {
            int bit = size >> 1;
            for (; (j & bit) != 0; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (x[(size_t) i], x[(size_t) j]);
        }

        for (int length = 2; length <= size; length <<= 1)
        {
            const double angle = -2.0 * juce::MathConstants<double>::pi / length;
            const std::complex<double> turn (std::cos (angle), std::sin (angle));
            for (int i = 0; i < size; i += length)
            {
                std::complex<double> w (1.0, 0.0);
                for (int k = 0; k < length / 2; ++k)
                {
                    const auto a = x[(size_t) (i + k)];
                    const auto b = x[(size_t) (i + k + length / 2)] * w;
                    x[(size_t) (i + k)] = a + b;
                    x[(size_t) (i + k + length / 2)] = a - b;
                    w *= turn;
                }
            }
        }

        std::vector<double> db ((size_t) size / 2);
        for (size_t b = 0; b < db.size(); ++b)
            db[b] = 10.0 * std::log10 (std::norm (x[b]) + 1e-30);
        return db;
    };

    const auto playedDb = spectrumDb (played);
    const auto referenceDb = spectrumDb (reference);
    const double binHz = sampleRate / size;
    const int spread = (int) std::ceil (spreadHz / binHz);
    const int last = std::min ((int) playedDb.size() - 1, (int) (highestHz / binHz));
    const double peak = *std::max_element (playedDb.begin(), playedDb.end());

    double loudest = -200.0;
    for (int b = (int) std::ceil (20.0 / binHz); b <= last; ++b)
    {
        double near = -300.0;
        for (int j = std::max (0, b - spread); j <= std::min ((int) referenceDb.size() - 1, b + spread); ++j)
            near = std::max (near, referenceDb[(size_t) j]);

        if (playedDb[(size_t) b] - near > marginDb)
            loudest = std::max (loudest, playedDb[(size_t) b] - peak);
    }
    return loudest;
}
} // namespace lyr::test
