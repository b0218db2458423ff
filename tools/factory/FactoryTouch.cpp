#include "factory/FactoryTouch.h"

#include "engine/VelocityResponse.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace lyr::factory
{
namespace
{
// Velocities 1 .. singleVelocities have a region each and fall in equal steps; the
// catalog has room for no more of them. The steps are as large as the tool's limit
// allows. Heard through a program they come out larger than designed where the
// velocity's filter darkens a soft note: by up to 0.08 dB at key 67, where the cutoff
// falls among the note's strongest harmonics, and by 0.01 dB at key 48, whose
// fundamental stays under it and which so gains less range from the filter. A root's
// step goes from lowRootStepDb at and below lowRoot to highRootStepDb at and above
// highRoot.
constexpr int singleVelocities = 7;
constexpr int lowRoot = 48, highRoot = 67;
constexpr double lowRootStepDb = 0.92, highRootStepDb = 0.85;

double softestStepDb (int rootKey)
{
    const double t = std::clamp ((double) (rootKey - lowRoot) / (double) (highRoot - lowRoot), 0.0, 1.0);
    return lowRootStepDb + t * (highRootStepDb - lowRootStepDb);
}

// Each layer boundary below ordinary playing adds this much to the range; with the
// curve's own step there (0.1-0.25 dB) and the layers' own difference it stays under
// the step a player hears.
constexpr int ordinaryPlayingFrom = 70;
constexpr double layerStepDb = 0.6;

double curveDb (const ToneParameters& tone, int velocity)
{
    return 20.0 * std::log10 ((double) velocityCurveGain ((float) velocity / 127.0f, tone.velocityCurve, tone.velocitySensitivity));
}

// The gain the regions of a velocity add to the curve's own.
double touchGainDb (const ToneParameters& tone, const std::set<int>& layerStarts, int rootKey, int velocity)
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

    const double target = curveDb (tone, top) + layerSteps (top) - softestStepDb (rootKey) * (top - velocity);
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
            single.gainDb = (float) hundredths (region.gainDb + touchGainDb (tone, layerStarts, region.rootMidiNote, v));
            result.regions.push_back (single);
        }

        if (region.velocityHigh > singleVelocities)
        {
            auto rest = region;
            rest.velocityLow = std::max (region.velocityLow, singleVelocities + 1);
            rest.gainDb = (float) hundredths (region.gainDb + touchGainDb (tone, layerStarts, region.rootMidiNote, rest.velocityLow));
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
// just above that keeps the range narrowest, about 25 dB against the pianos' 28-30.
// The parameter keeps hundredths, so both sensitivities are written in them: the tool
// must render what the plug-in will play.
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
