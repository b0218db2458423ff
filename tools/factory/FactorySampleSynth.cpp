#include "factory/FactorySampleSynth.h"

#include "factory/FactoryDsp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lyr::factory
{
namespace
{
// Harmonic amplitudes are evaluated every gridFrames frames and interpolated between.
constexpr int gridFrames = 32;

double taper (double t, double attackPortionSeconds) noexcept
{
    if (t >= attackPortionSeconds)
        return 0.0;
    const double x = 1.0 - t / attackPortionSeconds;
    return x * x;
}
// A note that starts on a rising sine leaves its running sum above zero for as long
// as it sounds: below the lowest audible frequencies the note carries an offset, which
// the reverb smears into a standing one and a saturator turns into a steady one. A
// smooth hump taken away across the attack portion moves the running sum's mean over
// the repeated body to zero; the hump rises and falls slower than anything heard.
void centreRunningSum (std::vector<double>& x, int attackFrames, int bodyStart, int bodyEnd)
{
    double running = 0.0;
    for (int n = 0; n < bodyStart; ++n)
        running += x[(size_t) n];

    double meanOfRunning = 0.0;
    for (int n = bodyStart; n < bodyEnd; ++n)
    {
        running += x[(size_t) n];
        meanOfRunning += running;
    }
    meanOfRunning /= (double) (bodyEnd - bodyStart);

    double humpSum = 0.0;
    std::vector<double> hump ((size_t) attackFrames);
    for (int n = 0; n < attackFrames; ++n)
    {
        hump[(size_t) n] = 0.5 - 0.5 * std::cos (2.0 * pi * n / attackFrames);
        humpSum += hump[(size_t) n];
    }

    for (int n = 0; n < attackFrames; ++n)
        x[(size_t) n] -= meanOfRunning * hump[(size_t) n] / humpSum;
}
} // namespace

double transientWeight (double t, double attackPortionSeconds, double decaySeconds) noexcept
{
    return std::exp (-t / decaySeconds) * taper (t, attackPortionSeconds);
}

BankSample renderSample (const SampleRecipe& recipe)
{
    const double fs = recipe.sampleRate;
    const double noteHz = midiNoteToHz (recipe.rootNote);
    const auto loop = fitLoop (noteHz, fs, (int) std::lround (recipe.loopMinSeconds * fs),
                               (int) std::lround (recipe.loopMaxSeconds * fs));
    if (loop.frames <= recipe.loopCrossfadeFrames + 2)
        throw std::runtime_error ("loop too short for " + recipe.id.toStdString());

    const int attackFrames = (int) std::ceil (recipe.attackPortionSeconds * fs / gridFrames) * gridFrames + gridFrames;
    // The voice plays [loopStart, loopEnd) once, then repeats [loopStart + crossfade,
    // loopEnd), blending the last crossfade frames toward the loop's first ones. So the
    // repeated body (loopEnd - loopStart - crossfade frames) holds the whole cycles, and
    // the crossfade frames after it repeat the body's start: both sides of every blend
    // are the same values.
    const int totalFrames = attackFrames + loop.frames + recipe.loopCrossfadeFrames;
    const int channels = std::clamp (recipe.numChannels, 1, 2);

    int numHarmonics = 0;
    while (numHarmonics < recipe.maxHarmonics && (numHarmonics + 1) * loop.frequency < 0.45 * fs)
        ++numHarmonics;

    // Phases and the sine/cosine tables of one loop: harmonic k at frame n reads entry
    // (k x cycles x n) mod loopFrames, so the sustain repeats exactly.
    NoiseSource random (recipe.seed);
    std::vector<double> phaseCos[2], phaseSin[2];
    for (int c = 0; c < 2; ++c)
    {
        phaseCos[c].resize ((size_t) numHarmonics);
        phaseSin[c].resize ((size_t) numHarmonics);
    }
    for (int k = 0; k < numHarmonics; ++k)
    {
        const double phase = recipe.randomHarmonicPhases ? 2.0 * pi * random.nextUnipolar() : 0.0;
        const double spread = recipe.stereoPhaseSpread * random.nextBipolar();
        phaseCos[0][(size_t) k] = std::cos (phase);
        phaseSin[0][(size_t) k] = std::sin (phase);
        phaseCos[1][(size_t) k] = std::cos (phase + spread);
        phaseSin[1][(size_t) k] = std::sin (phase + spread);
    }

    std::vector<double> sinTable ((size_t) loop.frames), cosTable ((size_t) loop.frames);
    for (int m = 0; m < loop.frames; ++m)
    {
        sinTable[(size_t) m] = std::sin (2.0 * pi * m / loop.frames);
        cosTable[(size_t) m] = std::cos (2.0 * pi * m / loop.frames);
    }

    // Harmonic amplitudes on the grid.
    const int gridPoints = totalFrames / gridFrames + 2;
    std::vector<std::vector<double>> grid ((size_t) gridPoints, std::vector<double> ((size_t) numHarmonics, 0.0));
    for (int g = 0; g < gridPoints; ++g)
        recipe.harmonicAmplitudes ((double) g * gridFrames / fs, grid[(size_t) g]);

    std::vector<std::vector<double>> out ((size_t) channels, std::vector<double> ((size_t) totalFrames, 0.0));
    std::vector<double> amplitudes ((size_t) numHarmonics);

    for (int n = 0; n < totalFrames; ++n)
    {
        const int g = n / gridFrames;
        const double frac = (double) (n % gridFrames) / gridFrames;
        for (int k = 0; k < numHarmonics; ++k)
        {
            const double a = grid[(size_t) g][(size_t) k];
            const double b = grid[(size_t) g + 1][(size_t) k];
            amplitudes[(size_t) k] = a + (b - a) * frac;
        }

        for (int c = 0; c < channels; ++c)
        {
            double sum = 0.0;
            for (int k = 0; k < numHarmonics; ++k)
            {
                const auto m = (size_t) (((int64_t) (k + 1) * loop.cycles * n) % loop.frames);
                sum += amplitudes[(size_t) k] * (sinTable[m] * phaseCos[c][(size_t) k] + cosTable[m] * phaseSin[c][(size_t) k]);
            }
            out[(size_t) c][(size_t) n] = sum;
        }
    }

    // The transient: inharmonic partials and the noise burst, gone by the attack's end.
    for (int c = 0; c < channels; ++c)
    {
        NoiseSource noise (makeSeed (recipe.seed, 7919, c));
        Biquad lowPass = recipe.noise.lowPassHz > 0.0 ? Biquad::lowPass (fs, std::min (recipe.noise.lowPassHz, 0.45 * fs), 0.707) : Biquad();
        Biquad highPass = recipe.noise.highPassHz > 0.0 ? Biquad::highPass (fs, recipe.noise.highPassHz, 0.707) : Biquad();

        std::vector<double> partialPhase;
        for (size_t i = 0; i < recipe.inharmonics.size(); ++i)
            partialPhase.push_back (2.0 * pi * random.nextUnipolar());

        for (int n = 0; n < attackFrames; ++n)
        {
            const double t = n / fs;
            double x = 0.0;

            for (size_t i = 0; i < recipe.inharmonics.size(); ++i)
            {
                const auto& p = recipe.inharmonics[i];
                const double f = p.ratio * loop.frequency;
                if (f < 0.45 * fs)
                    x += p.amplitude * transientWeight (t, recipe.attackPortionSeconds, p.decaySeconds)
                        * std::sin (2.0 * pi * f * t + partialPhase[i]);
            }

            if (recipe.noise.amplitude > 0.0)
            {
                const double filtered = highPass.process (lowPass.process (noise.nextBipolar()));
                x += recipe.noise.amplitude * transientWeight (t, recipe.attackPortionSeconds, recipe.noise.decaySeconds) * filtered;
            }

            out[(size_t) c][(size_t) n] += x;
        }
    }

    // Level: a short raised-cosine ramp, then the strike's peak settling to 1.
    for (int n = 0; n < attackFrames; ++n)
    {
        const double t = n / fs;
        const double ramp = t < recipe.attackRampSeconds ? 0.5 - 0.5 * std::cos (pi * t / recipe.attackRampSeconds) : 1.0;
        const double level = ramp * (1.0 + (recipe.peakBoost - 1.0) * transientWeight (t, recipe.attackPortionSeconds, recipe.peakDecaySeconds));
        for (auto& channel : out)
            channel[(size_t) n] *= level;
    }

    if (channels == 2)
    {
        const double b = std::clamp (recipe.stereoBalance, -1.0, 1.0);
        for (auto& v : out[0])
            v *= 1.0 - 0.5 * b;
        for (auto& v : out[1])
            v *= 1.0 + 0.5 * b;
    }

    for (auto& channel : out)
        centreRunningSum (channel, attackFrames, attackFrames + recipe.loopCrossfadeFrames, totalFrames);

    double energy = 0.0;
    for (const auto& channel : out)
        for (int n = attackFrames; n < attackFrames + loop.frames; ++n)
            energy += channel[(size_t) n] * channel[(size_t) n];
    const double loopRms = std::sqrt (energy / ((double) loop.frames * channels));
    const double gain = loopRms > 0.0 ? recipe.targetLoopRms / loopRms : 1.0;

    BankSample sample;
    sample.id = recipe.id;
    sample.sourceSampleRate = fs;
    sample.rootMidiNote = recipe.rootNote;
    sample.storageBitDepth = recipe.storageBitDepth;
    sample.numChannels = channels;
    for (int c = 0; c < channels; ++c)
    {
        auto& data = sample.channelData[(size_t) c];
        data.resize ((size_t) totalFrames);
        for (int n = 0; n < totalFrames; ++n)
            data[(size_t) n] = (float) (out[(size_t) c][(size_t) n] * gain);
    }
    sample.loopEnabled = true;
    sample.loopStartFrame = attackFrames;
    sample.loopEndFrame = totalFrames;
    sample.loopCrossfadeFrames = recipe.loopCrossfadeFrames;
    return sample;
}

float peakMagnitude (const std::vector<BankSample>& samples)
{
    float peak = 0.0f;
    for (const auto& sample : samples)
        for (const auto& channel : sample.channelData)
            for (float v : channel)
                peak = std::max (peak, std::abs (v));
    return peak;
}

void scaleSamples (std::vector<BankSample>& samples, double factor)
{
    for (auto& sample : samples)
        for (auto& channel : sample.channelData)
            for (auto& v : channel.writable())
                v = (float) (v * factor);
}
} // namespace lyr::factory
