#include "factory/FactoryImpulseResponses.h"

#include "factory/FactoryDsp.h"

#include <algorithm>
#include <cmath>

namespace lyr::factory
{
namespace
{
constexpr double irRate = 48000.0;
constexpr int nearFrames = 2048;
constexpr int farFrames = 13440; // 280 ms

struct SpeakerModel
{
    std::vector<Biquad> sections;
    std::vector<std::pair<int, double>> cabinetTaps; // (delay in frames, gain) after the direct sound
    double bandLowHz, bandHighHz;                    // band whose mean level is set to 0 dB
};

SpeakerModel smallPlasticSpeaker()
{
    return { { Biquad::highPass (irRate, 230.0, 1.2),
               Biquad::peak (irRate, 420.0, 6.0, 4.0),  // the case rattles along
               Biquad::peak (irRate, 1100.0, 1.4, 5.0), // the cone's main resonance
               Biquad::peak (irRate, 3200.0, 2.0, 4.0), // break-up
               Biquad::peak (irRate, 5500.0, 3.0, -7.0),
               Biquad::lowPass (irRate, 7200.0, 0.8),
               Biquad::lowPass (irRate, 9000.0, 0.7) },
             { { 29, -0.25 }, { 61, 0.1 } },
             300.0,
             4000.0 };
}

SpeakerModel cabinetSpeaker()
{
    return { { Biquad::highPass (irRate, 85.0, 0.9),
               Biquad::peak (irRate, 120.0, 1.5, 2.0), // port
               Biquad::peak (irRate, 800.0, 1.0, -1.5),
               Biquad::peak (irRate, 2500.0, 1.0, 2.5), // presence
               Biquad::lowPass (irRate, 11000.0, 0.7) },
             { { 67, 0.18 }, { 149, -0.08 } },
             200.0,
             6000.0 };
}

// Mean level in dB over log-spaced frequencies of a band.
double meanBandLevelDb (const std::vector<double>& response, double lowHz, double highHz)
{
    constexpr int points = 48;
    double sum = 0.0;
    for (int i = 0; i < points; ++i)
    {
        const double f = lowHz * std::pow (highHz / lowHz, (double) i / (points - 1));
        sum += 20.0 * std::log10 (std::max (1.0e-9, responseMagnitudeAt (response, irRate, f)));
    }
    return sum / points;
}

void fadeOutTail (std::vector<double>& response, double share)
{
    const auto n = (int) response.size();
    const int fade = std::max (1, (int) (n * share));
    for (int i = 0; i < fade; ++i)
        response[(size_t) (n - fade + i)] *= 0.5 + 0.5 * std::cos (pi * (i + 1) / fade);
}

std::vector<double> nearResponse (SpeakerModel model)
{
    std::vector<double> cabinet (1, 1.0);
    for (const auto& [delay, gain] : model.cabinetTaps)
    {
        cabinet.resize (std::max (cabinet.size(), (size_t) delay + 1), 0.0);
        cabinet[(size_t) delay] += gain;
    }

    std::vector<double> response ((size_t) nearFrames, 0.0);
    for (int n = 0; n < nearFrames; ++n)
    {
        double x = n < (int) cabinet.size() ? cabinet[(size_t) n] : 0.0;
        for (auto& section : model.sections)
            x = section.process (x);
        response[(size_t) n] = x;
    }

    fadeOutTail (response, 0.25);
    const double gain = std::pow (10.0, -meanBandLevelDb (response, model.bandLowHz, model.bandHighHz) / 20.0);
    for (auto& v : response)
        v *= gain;
    return response;
}

// The room between the speaker and a listener a few metres away, for one ear: the
// direct sound (weaker and duller), early reflections off walls and furniture, and
// an exponentially decaying diffuse tail.
std::vector<double> earResponse (int channel)
{
    NoiseSource random (makeSeed (0x5200Full, channel));
    std::vector<double> room ((size_t) farFrames, 0.0);

    Biquad air = Biquad::lowPass (irRate, 9000.0, 0.6);
    for (int n = 0; n < 64; ++n)
        room[(size_t) n] += 0.55 * air.process (n == 0 ? 1.0 : 0.0);

    std::vector<double> reflections ((size_t) farFrames, 0.0);
    for (int i = 0; i < 10; ++i)
    {
        const double ms = 3.0 + 37.0 * (i + random.nextUnipolar()) / 10.0;
        const auto at = (size_t) std::lround (ms * irRate / 1000.0);
        const double gain = 0.35 * std::exp (-ms / 30.0) * (random.nextBipolar() < 0.0 ? -1.0 : 1.0);
        reflections[at] += gain;
    }
    Biquad walls = Biquad::lowPass (irRate, 5000.0, 0.7);
    for (size_t n = 0; n < reflections.size(); ++n)
        room[n] += walls.process (reflections[n]);

    const double rt60 = 0.45;
    Biquad dull = Biquad::lowPass (irRate, 3500.0, 0.7);
    for (int n = 0; n < farFrames; ++n)
    {
        const double t = n / irRate;
        const double onset = std::clamp ((t - 0.015) / 0.015, 0.0, 1.0);
        const double decay = std::exp (-6.907755 * t / rt60);
        room[(size_t) n] += 0.09 * onset * decay * dull.process (random.nextBipolar());
    }

    return room;
}

// Both ears hear mostly the same room: a response of its own for each ear alone would
// leave the two channels uncorrelated, and a mono fold-down would lose the room's
// level. Four parts shared to three parts each ear's own (by power 0.64 to 0.36).
std::vector<double> roomResponse (int channel)
{
    const auto shared = earResponse (2);
    const auto own = earResponse (channel);
    std::vector<double> room (shared.size());
    for (size_t n = 0; n < room.size(); ++n)
        room[n] = 0.8 * shared[n] + 0.6 * own[n];
    return room;
}

FactoryImpulseResponse toImpulseResponse (const char* id, const std::vector<std::vector<double>>& channels)
{
    FactoryImpulseResponse ir;
    ir.id = id;
    ir.displayName = id;
    ir.sampleRate = irRate;
    ir.samples.setSize ((int) channels.size(), (int) channels[0].size());
    for (int c = 0; c < (int) channels.size(); ++c)
        for (int n = 0; n < (int) channels[(size_t) c].size(); ++n)
            ir.samples.setSample (c, n, (float) channels[(size_t) c][(size_t) n]);
    return ir;
}

void addSpeaker (std::vector<FactoryImpulseResponse>& list, const char* nearId, const char* farId, const SpeakerModel& model)
{
    const auto nearIr = nearResponse (model);

    std::vector<std::vector<double>> farIr;
    for (int channel = 0; channel < 2; ++channel)
    {
        auto response = convolve (nearIr, roomResponse (channel));
        response.resize ((size_t) farFrames);
        fadeOutTail (response, 0.2);
        farIr.push_back (std::move (response));
    }

    // The far response sits 2 dB below the near one in the speaker's band.
    const double level = 0.5 * (meanBandLevelDb (farIr[0], model.bandLowHz, model.bandHighHz) + meanBandLevelDb (farIr[1], model.bandLowHz, model.bandHighHz));
    const double gain = std::pow (10.0, (-2.0 - level) / 20.0);
    for (auto& channel : farIr)
        for (auto& v : channel)
            v *= gain;

    list.push_back (toImpulseResponse (nearId, { nearIr }));
    list.push_back (toImpulseResponse (farId, farIr));
}
} // namespace

std::vector<FactoryImpulseResponse> makeSpeakerImpulseResponses()
{
    std::vector<FactoryImpulseResponse> list;
    addSpeaker (list, "1", "1f", smallPlasticSpeaker());
    addSpeaker (list, "2", "2f", cabinetSpeaker());
    return list;
}
} // namespace lyr::factory
