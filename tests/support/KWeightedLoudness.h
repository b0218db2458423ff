#pragma once

// Loudness as broadcast meters read it (ITU-R BS.1770): K-weighting (a high shelf for
// the head, a high-pass for the ear's low-frequency loss), mean square summed over the
// channels, and the integrated value over 400 ms blocks gated at -70 LUFS and at 10 LU
// below the ungated mean. Written out here, in double precision, so that the factory
// tool and the tests read the same numbers.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace lyr::loudness
{
inline constexpr double pi = 3.14159265358979323846;

// One direct-form-I section, normalised so that a0 = 1.
struct Section
{
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The two K-weighting sections at any rate, from the analogue prototypes the
// standard's 48 kHz coefficients were made from (they come out exactly at 48 kHz).
inline std::vector<Section> kWeighting (double sampleRate)
{
    const double shelfK = std::tan (pi * 1681.974450955533 / sampleRate);
    const double shelfQ = 0.7071752369554196;
    const double vh = std::pow (10.0, 3.999843853973347 / 20.0);
    const double vb = std::pow (vh, 0.4996667741545416);
    const double shelfA0 = 1.0 + shelfK / shelfQ + shelfK * shelfK;
    Section shelf { (vh + vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - vh) / shelfA0,
                    (vh - vb * shelfK / shelfQ + shelfK * shelfK) / shelfA0, 2.0 * (shelfK * shelfK - 1.0) / shelfA0,
                    (1.0 - shelfK / shelfQ + shelfK * shelfK) / shelfA0 };

    const double highK = std::tan (pi * 38.13547087602444 / sampleRate);
    const double highQ = 0.5003270373238773;
    const double highA0 = 1.0 + highK / highQ + highK * highK;
    Section high { 1.0, -2.0, 1.0, 2.0 * (highK * highK - 1.0) / highA0, (1.0 - highK / highQ + highK * highK) / highA0 };

    return { shelf, high };
}

// The K-weighted signal's square, summed over the channels, sample by sample.
inline std::vector<double> weightedPower (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    std::vector<double> power ((size_t) audio.getNumSamples(), 0.0);

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        auto sections = kWeighting (sampleRate);
        const float* x = audio.getReadPointer (c);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const double y = sections[1].process (sections[0].process ((double) x[i]));
            power[(size_t) i] += y * y;
        }
    }

    return power;
}

inline double powerToLufs (double power) noexcept
{
    return -0.691 + 10.0 * std::log10 (power + 1.0e-30);
}

// K-weighted loudness of [start, start + length), ungated: what a momentary meter
// shows for that span.
inline double spanLoudness (const juce::AudioBuffer<float>& audio, double sampleRate, int start, int length)
{
    const auto power = weightedPower (audio, sampleRate);
    double sum = 0.0;

    for (int i = start; i < start + length && i < (int) power.size(); ++i)
        sum += power[(size_t) i];

    return powerToLufs (sum / std::max (1, length));
}

// Integrated loudness in LUFS: 400 ms blocks every 100 ms, the absolute and the
// relative gate. -200 when nothing passes the absolute gate.
inline double integratedLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto power = weightedPower (audio, sampleRate);
    const int blockLength = (int) std::lround (0.4 * sampleRate), hop = blockLength / 4;

    std::vector<double> blocks;
    for (int start = 0; start + blockLength <= (int) power.size(); start += hop)
    {
        double sum = 0.0;
        for (int i = start; i < start + blockLength; ++i)
            sum += power[(size_t) i];
        blocks.push_back (sum / blockLength);
    }

    const auto gatedMean = [&blocks] (double thresholdLufs, double& mean) {
        double sum = 0.0;
        int count = 0;
        for (double b : blocks)
            if (powerToLufs (b) > thresholdLufs)
            {
                sum += b;
                ++count;
            }
        mean = count > 0 ? sum / count : 0.0;
        return count;
    };

    double absoluteMean = 0.0;
    if (gatedMean (-70.0, absoluteMean) == 0)
        return -200.0;

    double relativeMean = 0.0;
    gatedMean (std::max (-70.0, powerToLufs (absoluteMean) - 10.0), relativeMean);
    return powerToLufs (relativeMean);
}
} // namespace lyr::loudness
