#include "factory/FactoryKeyboardModels.h"

#include "factory/FactoryDsp.h"
#include "factory/FactorySampleSynth.h"

#include <algorithm>
#include <cmath>

namespace lyr::factory
{
namespace
{
constexpr double fullScaleCeiling = 0.95;

double clampd (double v, double lo, double hi) noexcept { return std::min (hi, std::max (lo, v)); }

double blend (double soft, double hard, double hardness) noexcept { return soft + (hard - soft) * hardness; }

// The share of a model's strike range, from its softest strike to its hardest, that
// its velocity layers span, ending at the hardest. A velocity that crosses into the next
// layer changes the sample at once, and a change of colour there is heard as a switch
// of sound in a slow crescendo: neighbouring layers differ by no more than a few
// velocities of the filter's velocity tracking, which carries the rest of the colour a
// harder strike brings (FactoryPresets.cpp).
double layerSpan (KeyboardModelId model)
{
    switch (model)
    {
        // Each keeps its largest split, through any program that plays it, near 0.4
        // semitone of the sweep's centroid. The organ changes its colour with velocity
        // more than its level: its layers keep the most of theirs, beside a mild
        // filter tracking.
        case KeyboardModelId::duridU: return 0.28;
        case KeyboardModelId::zodadU2: return 0.6;
        case KeyboardModelId::rarodI: return 0.25;
        case KeyboardModelId::dizazirOrazIdada: return 0.2;
    }
    return 1.0;
}

// How hard the layer is struck, 0 for the softest strike of the model and 1 for the
// hardest; neighbouring layers differ by the same small amount.
double layerHardness (KeyboardModelId model, int layer)
{
    const auto count = keyboardModelLayout (model).layers.size();
    const double share = count > 1 ? (double) layer / (double) (count - 1) : 1.0;
    return 1.0 - layerSpan (model) * (1.0 - share);
}

// -------------------------------------------------------------------------------------
// Durid U: a carrier and a modulator at the same frequency. The modulation index starts
// high (a bright, bell-like strike) and settles to a low index (a round, steady tone);
// the spectrum of sin(wt + I sin wt) is written harmonic by harmonic with Bessel
// functions, so it stays free of aliasing at any pitch.
SampleRecipe duridURecipe (int layer, int root)
{
    const double hard = 0.1 + 0.8 * layerHardness (KeyboardModelId::duridU, layer);
    const double attack = 0.26;
    const double keyTrack = clampd (1.0 - (root - 60) / 96.0, 0.55, 1.1);
    const double startIndex = blend (2.0, 3.4, hard) * keyTrack;
    const double sustainIndex = blend (0.7, 1.05, hard) * keyTrack;
    const double tineLevel = blend (0.08, 0.22, hard);

    SampleRecipe r;
    r.id = factorySampleId (KeyboardModelId::duridU, layer, root);
    r.rootNote = root;
    r.sampleRate = 32000.0;
    r.storageBitDepth = 16;
    r.attackPortionSeconds = attack;
    r.loopMinSeconds = 0.10;
    r.loopMaxSeconds = 0.16;
    r.maxHarmonics = 24;
    r.randomHarmonicPhases = false;
    r.harmonicAmplitudes = [=] (double t, std::vector<double>& a) {
        const double index = sustainIndex + (startIndex - sustainIndex) * transientWeight (t, attack, 0.11);
        for (size_t i = 0; i < a.size(); ++i)
        {
            const auto k = (unsigned) i + 1;
            const double sign = (k % 2 == 0) ? 1.0 : -1.0;
            a[i] = std::cyl_bessel_j ((double) (k - 1), index) + sign * std::cyl_bessel_j ((double) (k + 1), index);
            if (k == 14)
                a[i] += tineLevel * transientWeight (t, attack, 0.02);
        }
    };
    r.noise = { 0.02, 0.003, 0.0, 2000.0 };
    r.attackRampSeconds = 0.002;
    r.peakBoost = 1.35;
    r.peakDecaySeconds = 0.09;
    r.seed = makeSeed (0xD0121DULL, layer, root);
    r.targetLoopRms = 0.16;
    return r;
}

// -------------------------------------------------------------------------------------
// Zodad U2: odd harmonics strong, even ones weak (a hollow, reedy tone), a formant near
// 1.2 kHz, a key click and no strike peak: an organ-like sustain from a cheap chip.
SampleRecipe zodadU2Recipe (int layer, int root)
{
    const double hard = layerHardness (KeyboardModelId::zodadU2, layer);
    const double rollOffHz = blend (3000.0, 4600.0, hard);

    SampleRecipe r;
    r.id = factorySampleId (KeyboardModelId::zodadU2, layer, root);
    r.rootNote = root;
    r.sampleRate = 22050.0;
    r.storageBitDepth = 8;
    r.attackPortionSeconds = 0.06;
    r.loopMinSeconds = 0.16;
    r.loopMaxSeconds = 0.24;
    r.maxHarmonics = 40;
    r.randomHarmonicPhases = false;
    const double f0 = midiNoteToHz (root);
    r.harmonicAmplitudes = [=] (double, std::vector<double>& a) {
        for (size_t i = 0; i < a.size(); ++i)
        {
            const double k = (double) i + 1.0;
            const double f = k * f0;
            const double octavesFromFormant = std::log2 (f / 1200.0);
            const double formant = 1.0 + 1.5 * std::exp (-octavesFromFormant * octavesFromFormant / 0.5);
            const double rollOff = 1.0 / (1.0 + (f / rollOffHz) * (f / rollOffHz));
            a[i] = ((i % 2 == 0) ? 1.0 : 0.32) / k * formant * rollOff;
        }
    };
    r.noise = { blend (0.15, 0.25, hard), 0.004, 7000.0, 2500.0 };
    r.attackRampSeconds = 0.0025;
    r.peakBoost = 1.0;
    r.seed = makeSeed (0x20DAD2ULL, layer, root);
    r.targetLoopRms = 0.22;
    return r;
}

// -------------------------------------------------------------------------------------
// Rarod I: a tine in front of a magnetic pickup. Nearly a sine once it settles, with
// the pickup's low harmonics; the strike adds the tine's inharmonic ring, a short
// thump and, when struck hard, a burst of harmonics (the bark).
SampleRecipe rarodIRecipe (int layer, int root)
{
    // The bark changes the tine's colour more than any other model's strike does: the
    // layers lie within the middle of it, and the filter's velocity tracking carries
    // the rest.
    const double hard = 0.2 + 0.6 * layerHardness (KeyboardModelId::rarodI, layer);
    const double attack = 0.27;
    const double soft[] = { 1.0, 0.16, 0.05, 0.02, 0.01, 0.005 };
    const double loud[] = { 1.0, 0.32, 0.14, 0.06, 0.03, 0.015 };
    const double keyTrack = clampd (1.0 - (root - 60) / 60.0, 0.3, 1.3);
    const double bark = blend (0.35, 1.0, hard);

    SampleRecipe r;
    r.id = factorySampleId (KeyboardModelId::rarodI, layer, root);
    r.rootNote = root;
    r.sampleRate = 44100.0;
    r.storageBitDepth = 24;
    r.attackPortionSeconds = attack;
    r.loopMinSeconds = 0.09;
    r.loopMaxSeconds = 0.14;
    r.maxHarmonics = 16;
    r.harmonicAmplitudes = [=] (double t, std::vector<double>& a) {
        for (size_t i = 0; i < a.size(); ++i)
        {
            const double k = (double) i + 1.0;
            double sustain = i < 6 ? blend (soft[i], loud[i], hard) : 0.0;
            if (i > 0)
                sustain *= keyTrack;
            const double strike = i == 0 ? 0.0 : bark * 0.6 / std::pow (k, 0.7) * transientWeight (t, attack, 0.07 / std::sqrt (k));
            a[i] = sustain + strike * keyTrack;
        }
    };
    r.inharmonics = { { 7.1, blend (0.12, 0.3, hard), 0.03 }, { 15.6, blend (0.04, 0.12, hard), 0.012 } };
    r.noise = { 0.05, 0.008, 500.0, 40.0 };
    // A tine struck by a hammer still takes a moment to swing out: a slower ramp than
    // the strike's brightness suggests keeps the onset from ticking.
    r.attackRampSeconds = 0.0025;
    r.peakBoost = 1.6;
    r.peakDecaySeconds = 0.12;
    // One draw for every layer of a root: the thump's noise and the partials' phases,
    // weighed by their magnitude, otherwise changed the colour at a split more than the
    // layers' strikes did.
    r.seed = makeSeed (0x2A20D1ULL, 0, root);
    r.targetLoopRms = 0.17;
    return r;
}

// -------------------------------------------------------------------------------------
// Dizazir Oraz Idada J: a struck string. Harmonics fall off as 1/k with the notches of
// the hammer's strike point; the strike is brighter and carries the stretched
// (inharmonic) partials of a stiff string and a felt thump, then settles to a darker,
// steady tone. Stereo from per-harmonic phase differences and a pitch-dependent balance.
SampleRecipe dizazirRecipe (int layer, int root)
{
    const double hard = 0.1 + 0.8 * layerHardness (KeyboardModelId::dizazirOrazIdada, layer);
    const double attack = 0.27;
    const double f0 = midiNoteToHz (root);
    const double strikePoint = 1.0 / 7.3;
    const double attackBrightness = 2200.0 * std::pow (5000.0 / 2200.0, hard);
    const double sustainBrightness = 0.45 * attackBrightness;
    const auto lowPass = [] (double f, double fc) { const double x = f / fc; return 1.0 / std::sqrt (1.0 + x * x * x * x); };
    const auto hammer = [=] (double k) { return std::abs (std::sin (pi * k * strikePoint)) / std::sin (pi * strikePoint); };
    const auto sustainLevel = [=] (double k) { return hammer (k) / k * lowPass (k * f0, sustainBrightness); };
    const auto strikeLevel = [=] (double k) { return hammer (k) / std::pow (k, 0.8) * lowPass (k * f0, attackBrightness); };

    SampleRecipe r;
    r.id = factorySampleId (KeyboardModelId::dizazirOrazIdada, layer, root);
    r.rootNote = root;
    r.sampleRate = 24000.0;
    r.storageBitDepth = 16;
    r.numChannels = 2;
    r.attackPortionSeconds = attack;
    r.loopMinSeconds = 0.10;
    r.loopMaxSeconds = 0.15;
    r.maxHarmonics = 40;
    r.harmonicAmplitudes = [=] (double t, std::vector<double>& a) {
        for (size_t i = 0; i < a.size(); ++i)
        {
            const double k = (double) i + 1.0;
            const double s = sustainLevel (k);
            a[i] = s + (strikeLevel (k) - s) * transientWeight (t, attack, 0.18 / (1.0 + 0.15 * k));
        }
    };
    const double stiffness = 0.00035 * std::pow (2.0, (root - 33) / 24.0);
    for (int k = 4; k <= 12; ++k)
        r.inharmonics.push_back ({ k * std::sqrt (1.0 + stiffness * k * k), 0.35 * strikeLevel (k), 0.09 });
    r.noise = { blend (0.1, 0.14, hard), 0.01, 300.0, 40.0 };
    r.attackRampSeconds = 0.002;
    r.peakBoost = 1.8;
    r.peakDecaySeconds = 0.13;
    r.stereoPhaseSpread = 0.9;
    r.stereoBalance = clampd ((root - 58) / 60.0 * 0.6, -0.5, 0.5);
    r.seed = makeSeed (0xD12A21ULL, layer, root);
    r.targetLoopRms = 0.14;
    return r;
}

SampleRecipe recipeFor (KeyboardModelId model, int layer, int root)
{
    switch (model)
    {
        case KeyboardModelId::duridU: return duridURecipe (layer, root);
        case KeyboardModelId::zodadU2: return zodadU2Recipe (layer, root);
        case KeyboardModelId::rarodI: return rarodIRecipe (layer, root);
        case KeyboardModelId::dizazirOrazIdada: return dizazirRecipe (layer, root);
    }
    return {};
}
} // namespace

std::vector<const char*> velocityLayers()
{
    return { "soft", "medium", "firm", "hard" };
}

const KeyboardModelLayout& keyboardModelLayout (KeyboardModelId model)
{
    static const KeyboardModelLayout duridU { "durid-u", { 36, 44, 52, 60, 68, 76, 84 }, velocityLayers() };
    static const KeyboardModelLayout zodadU2 { "zodad-u2", { 36, 44, 52, 60, 68, 76, 84 }, velocityLayers() };
    static const KeyboardModelLayout rarodI { "rarod-i", { 33, 43, 53, 63, 73, 83 }, velocityLayers() };
    static const KeyboardModelLayout dizazir { "dizazir-j", { 33, 43, 53, 63, 73, 83 }, velocityLayers() };

    switch (model)
    {
        case KeyboardModelId::duridU: return duridU;
        case KeyboardModelId::zodadU2: return zodadU2;
        case KeyboardModelId::rarodI: return rarodI;
        case KeyboardModelId::dizazirOrazIdada: return dizazir;
    }
    return duridU;
}

juce::String factorySampleId (KeyboardModelId model, int layer, int rootNote)
{
    const auto& layout = keyboardModelLayout (model);
    return juce::String (layout.prefix) + "." + layout.layers[(size_t) layer] + "." + juce::String (rootNote).paddedLeft ('0', 3);
}

std::vector<BankSample> renderKeyboardModel (KeyboardModelId model)
{
    const auto& layout = keyboardModelLayout (model);
    std::vector<BankSample> samples;

    for (int layer = 0; layer < (int) layout.layers.size(); ++layer)
        for (int root : layout.rootNotes)
            samples.push_back (renderSample (recipeFor (model, layer, root)));

    const float peak = peakMagnitude (samples);
    if (peak > fullScaleCeiling)
        scaleSamples (samples, fullScaleCeiling / peak);

    return samples;
}
} // namespace lyr::factory
