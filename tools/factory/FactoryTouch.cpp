#include "factory/FactoryTouch.h"

#include "engine/VelocityResponse.h"

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace lyr::factory
{
namespace
{
// Velocities 1 .. singleVelocities have a region each and fall in steps of stepDb; the
// catalog has room for no more of them. The steps are as large as the tool's limit
// allows: heard through a program they come out up to 0.1 dB larger than designed, and
// the toy that shares the mapping widens with them (a step of 0.8 takes it past 24 dB).
constexpr int singleVelocities = 7;
constexpr double stepDb = 0.75;

// Each layer boundary below ordinary playing adds this much to the range; with the
// curve's own step there (0.1-0.25 dB) and the layers' own difference it stays under
// the step a player hears.
constexpr int ordinaryPlayingFrom = 70;
constexpr double layerStepDb = 0.5;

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

// On the shaped mapping each velocity below 8 is lifted by what the piano curve drops
// there, less the even step. Another program's curve must drop almost as steeply there,
// or its softest notes come out louder than the ones above: the linear curve does from
// a sensitivity of about 0.968 on (at 0.95 they come out up to 0.5 dB louder), and
// just above that keeps the range narrowest, about 23 dB against the pianos' 25-28.
constexpr float toySensitivity = 0.97f;
} // namespace

void setPianoTouch (ToneParameters& tone)
{
    tone.velocityCurve = pianoCurve;
    tone.velocitySensitivity = pianoSensitivity;
}

bool playsWithPianoTouch (const ToneParameters& tone)
{
    return tone.velocityCurve == pianoCurve && tone.velocitySensitivity == pianoSensitivity;
}

void setToyTouch (ToneParameters& tone)
{
    tone.velocityCurve = pianoCurve;
    tone.velocitySensitivity = toySensitivity;
}

void shapePianoTouch (FactoryProjectContent& content)
{
    std::vector<std::pair<SampleMapping, SampleMapping>> shapedFrom; // as matched, as shaped
    for (auto& preset : content.presets)
        if (playsWithPianoTouch (preset.audio))
        {
            auto result = shaped (preset.sampleMapping, preset.audio);
            shapedFrom.emplace_back (preset.sampleMapping, result);
            preset.sampleMapping = std::move (result);
        }

    // A sample group holds one mapping for all its presets, so a program with another
    // touch plays the shaped one of the piano programs it shares its samples with.
    for (auto& preset : content.presets)
        if (! playsWithPianoTouch (preset.audio))
            for (const auto& [matched, result] : shapedFrom)
                if (preset.sampleMapping == matched)
                {
                    preset.sampleMapping = result;
                    break;
                }
}
} // namespace lyr::factory
