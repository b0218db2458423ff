#include "factory/FactoryTouch.h"

#include "engine/VelocityResponse.h"

#include <cmath>
#include <set>

namespace lyr::factory
{
namespace
{
// Velocities 1 .. singleVelocities have a region each and fall in steps of stepDb; the
// catalog has room for no more of them.
constexpr int singleVelocities = 7;
constexpr double stepDb = 0.62;

// Each layer boundary below ordinary playing adds this much to the range; with the
// curve's own step there it stays under the step a player hears.
constexpr int ordinaryPlayingFrom = 70;
constexpr double layerStepDb = 0.42;

double curveDb (const ToneParameters& tone, int velocity)
{
    return 20.0 * std::log10 ((double) velocityCurveGain ((float) velocity / 127.0f, tone.velocityCurve, tone.velocitySensitivity));
}

// The gain the regions of a velocity add to the curve's own.
double touchGainDb (const ToneParameters& tone, const std::set<int>& layerStarts, int velocity)
{
    const auto layerSteps = [&] (int v) {
        double gain = 0.0;
        for (int start : layerStarts)
            if (v < start && start <= ordinaryPlayingFrom)
                gain -= layerStepDb;
        return gain;
    };

    const int top = singleVelocities + 1;
    if (velocity >= top)
        return layerSteps (velocity);

    const double target = curveDb (tone, top) + layerSteps (top) - stepDb * (top - velocity);
    return target - curveDb (tone, velocity);
}

double hundredths (double db)
{
    // The catalog keeps hundredths of a decibel exactly as written.
    return std::round (db * 100.0) / 100.0;
}

SampleMapping shaped (const SampleMapping& mapping, const ToneParameters& tone)
{
    std::set<int> layerStarts;
    for (const auto& region : mapping.regions)
        if (region.velocityLow > 1)
            layerStarts.insert (region.velocityLow);

    SampleMapping result = mapping;
    result.regions.clear();

    for (const auto& region : mapping.regions)
    {
        for (int v = region.velocityLow; v <= region.velocityHigh && v <= singleVelocities; ++v)
        {
            auto single = region;
            single.velocityLow = single.velocityHigh = v;
            single.gainDb = (float) hundredths (region.gainDb + touchGainDb (tone, layerStarts, v));
            result.regions.push_back (single);
        }

        if (region.velocityHigh > singleVelocities)
        {
            auto rest = region;
            rest.velocityLow = std::max (region.velocityLow, singleVelocities + 1);
            rest.gainDb = (float) hundredths (region.gainDb + touchGainDb (tone, layerStarts, rest.velocityLow));
            result.regions.push_back (rest);
        }
    }
    return result;
}
} // namespace

namespace
{
constexpr int pianoCurve = 0; // linear
constexpr float pianoSensitivity = 0.98f;
} // namespace

void setPianoTouch (ToneParameters& tone)
{
    tone.velocityCurve = pianoCurve;
    tone.velocitySensitivity = pianoSensitivity;
    // Soft notes darker, down to a fifth of the cutoff at velocity 1: the filter adds to
    // the range where the curve cannot, in steps too small to hear.
    tone.filterVelocityMode = 0;
    tone.filterVelocityMinimumPercent = 20.0f;
}

bool playsWithPianoTouch (const ToneParameters& tone)
{
    return tone.velocityCurve == pianoCurve && tone.velocitySensitivity == pianoSensitivity;
}

void shapePianoTouch (FactoryProjectContent& content)
{
    for (auto& preset : content.presets)
        if (playsWithPianoTouch (preset.audio))
            preset.sampleMapping = shaped (preset.sampleMapping, preset.audio);
}
} // namespace lyr::factory
