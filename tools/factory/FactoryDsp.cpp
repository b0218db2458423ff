#include "factory/FactoryDsp.h"

#include <cmath>
#include <limits>

namespace lyr::factory
{
// Folds a, b and c into the hash in order, so (1, 2) and (2, 1) give different seeds. Each int is
// cast to uint32_t first, so -1 is mixed as 0xFFFFFFFF and is not sign-extended. The xor-shift by
// 29 after each multiply feeds high bits back into the low ones.
uint64_t makeSeed (uint64_t base, int a, int b, int c) noexcept
{
    uint64_t h = base ^ 0xCBF29CE484222325ull;
    for (int v : { a, b, c })
    {
        h ^= (uint64_t) (uint32_t) v;
        h *= 0x100000001B3ull;
        h ^= h >> 29;
    }
    return h;
}

namespace
{
struct RbjTerms
{
    double w0, cosW0, alpha;
};

RbjTerms rbjTerms (double sampleRate, double frequency, double q)
{
    // For example, 12000 Hz at 48000 Hz gives w0 = pi/2, cosW0 = 0 and alpha = 1 / (2q).
    const double w0 = 2.0 * pi * frequency / sampleRate;
    return { w0, std::cos (w0), std::sin (w0) / (2.0 * q) };
}
} // namespace

Biquad Biquad::lowPass (double sampleRate, double frequency, double q)
{
    const auto t = rbjTerms (sampleRate, frequency, q);
    const double a0 = 1.0 + t.alpha;
    Biquad f;
    f.b0 = (1.0 - t.cosW0) / 2.0 / a0;
    f.b1 = (1.0 - t.cosW0) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * t.cosW0 / a0;
    f.a2 = (1.0 - t.alpha) / a0;
    return f;
}

Biquad Biquad::highPass (double sampleRate, double frequency, double q)
{
    const auto t = rbjTerms (sampleRate, frequency, q);
    const double a0 = 1.0 + t.alpha;
    Biquad f;
    f.b0 = (1.0 + t.cosW0) / 2.0 / a0;
    f.b1 = -(1.0 + t.cosW0) / a0;
    f.b2 = f.b0;
    f.a1 = -2.0 * t.cosW0 / a0;
    f.a2 = (1.0 - t.alpha) / a0;
    return f;
}

Biquad Biquad::bandPass (double sampleRate, double frequency, double q)
{
    const auto t = rbjTerms (sampleRate, frequency, q);
    const double a0 = 1.0 + t.alpha;
    Biquad f;
    f.b0 = t.alpha / a0;
    f.b1 = 0.0;
    f.b2 = -t.alpha / a0;
    f.a1 = -2.0 * t.cosW0 / a0;
    f.a2 = (1.0 - t.alpha) / a0;
    return f;
}

Biquad Biquad::peak (double sampleRate, double frequency, double q, double gainDb)
{
    const auto t = rbjTerms (sampleRate, frequency, q);
    // The amplitude is a = 10^(gainDb/40), so the centre frequency is boosted by a squared, which
    // equals gainDb in decibels. For example, 6 dB gives a of about 1.413.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double a0 = 1.0 + t.alpha / a;
    Biquad f;
    f.b0 = (1.0 + t.alpha * a) / a0;
    f.b1 = -2.0 * t.cosW0 / a0;
    f.b2 = (1.0 - t.alpha * a) / a0;
    f.a1 = -2.0 * t.cosW0 / a0;
    f.a2 = (1.0 - t.alpha / a) / a0;
    return f;
}

double Biquad::process (double x) noexcept
{
    // The two past inputs and outputs persist between calls. A filter reused for another signal
    // needs reset first.
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

double Biquad::magnitudeAt (double sampleRate, double frequency) const noexcept
{
    const double w = 2.0 * pi * frequency / sampleRate;
    const double c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
    // Evaluates H at z = e^(jw) from the normalised coefficients. At w = 0 this reduces to
    // (b0+b1+b2)/(1+a1+a2), which is 1 for lowPass.
    const double nr = b0 + b1 * c1 + b2 * c2, ni = -(b1 * s1 + b2 * s2);
    const double dr = 1.0 + a1 * c1 + a2 * c2, di = -(a1 * s1 + a2 * s2);
    return std::sqrt ((nr * nr + ni * ni) / (dr * dr + di * di));
}

LoopFit fitLoop (double frequency, double sampleRate, int minFrames, int maxFrames)
{
    LoopFit best;
    double bestError = std::numeric_limits<double>::max();

    for (int frames = minFrames; frames <= maxFrames; ++frames)
    {
        // Rounds to the nearest whole cycle count. For example, 440 Hz at 48000 Hz with 1091
        // frames gives 10.0008, so 10 cycles at about 439.963 Hz, which is -0.145 cents.
        const int cycles = (int) std::lround (frequency * frames / sampleRate);
        if (cycles < 1)
            continue;

        const double f = cycles * sampleRate / frames;
        const double error = std::abs (1200.0 * std::log2 (f / frequency));

        // The strict comparison keeps the shortest length among equally good fits. If no length
        // holds a cycle, the function returns a LoopFit that is all zeros.
        if (error < bestError)
        {
            bestError = error;
            best = { frames, cycles, f, 1200.0 * std::log2 (f / frequency) };
        }
    }

    return best;
}

double midiNoteToHz (int note) noexcept
{
    // Note 69 is 440 Hz and each semitone scales by 2^(1/12), so note 81 is 880 Hz.
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

double responseMagnitudeAt (const std::vector<double>& response, double sampleRate, double frequency)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * pi * frequency / sampleRate;

    // Sums response[n] times e^(-jwn) over the whole response, which costs one pass per frequency
    // queried.
    for (size_t n = 0; n < response.size(); ++n)
    {
        re += response[n] * std::cos (w * (double) n);
        im -= response[n] * std::sin (w * (double) n);
    }

    return std::sqrt (re * re + im * im);
}

std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || b.empty())
        return {};

    std::vector<double> out (a.size() + b.size() - 1, 0.0);

    for (size_t i = 0; i < a.size(); ++i)
    {
        // Skipping zero taps speeds up sparse inputs without changing the sum. For example, {1, 0,
        // 0.5} convolved with {1, 1} gives {1, 1, 0.5, 0.5}.
        if (a[i] == 0.0)
            continue;
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    }

    return out;
}
} // namespace lyr::factory
