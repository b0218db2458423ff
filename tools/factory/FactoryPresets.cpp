#include "factory/FactoryPresets.h"

#include "factory/FactoryKeyboardModels.h"
#include "factory/FactoryLevels.h"
#include "factory/FactoryTouch.h"
#include "shared/ToneChoices.h"

#include <map>
#include <stdexcept>

namespace lyr::factory
{
namespace
{
// Speaker indices: 0 is "identity", then the project's responses in order.
constexpr int speaker1 = 1, speaker1Far = 2, speaker2 = 3, speaker2Far = 4;

constexpr int bandLimitedRead = (int) SampleInterpolationMode::windowedSinc;

const char* speakerId (int index)
{
    static const char* ids[] = { "identity", "1", "1f", "2", "2f" };
    return ids[index];
}

// The velocities at which a mapping's four layers begin, above the first (which
// begins at 1); each layer reaches up to the next one's start, the last to 127.
struct LayerSplits
{
    int starts[3];
    float gainDb = 0.0f; // on every region, after the layers are matched
};

// Envelope scaling that a mapping applies to every one of its regions.
struct RegionShape
{
    float volumeDecay = 1.0f;
    float volumeRelease = 1.0f;
};

const BankSample& findSample (const std::vector<BankSample>& samples, const juce::String& id)
{
    for (const auto& sample : samples)
        if (sample.id == id)
            return sample;
    throw std::runtime_error ("no factory sample " + id.toStdString());
}

// Each root note covers the keys up to half-way to its neighbours; the lowest and
// highest roots reach the ends of the keyboard. The regions of one key are matched in
// level (each layer's gain brings its onset to the mean of the key's layers), so the
// velocity curve alone shapes the level and a layer boundary adds no step to it.
SampleMapping makeMapping (KeyboardModelId model, const LayerSplits& splits, const std::vector<BankSample>& samples,
                           RegionShape shape = {})
{
    const auto& layout = keyboardModelLayout (model);
    const auto& roots = layout.rootNotes;
    const int layers = (int) layout.layers.size();
    SampleMapping mapping;
    mapping.encryptedBankId = factoryBankId();

    std::map<int, double> meanLevelOfRoot;
    for (int root : roots)
    {
        double sum = 0.0;
        for (int layer = 0; layer < layers; ++layer)
            sum += onsetLevelDb (findSample (samples, factorySampleId (model, layer, root)));
        meanLevelOfRoot[root] = sum / layers;
    }

    for (int layer = 0; layer < layers; ++layer)
    {
        const int velocityLow = layer == 0 ? 1 : splits.starts[layer - 1];
        const int velocityHigh = layer + 1 == layers ? 127 : splits.starts[layer] - 1;

        for (size_t i = 0; i < roots.size(); ++i)
        {
            const auto& sample = findSample (samples, factorySampleId (model, layer, roots[i]));
            SampleMappingRegion region;
            region.encryptedObjectId = sample.id;
            region.keyLow = i == 0 ? 0 : (roots[i - 1] + roots[i]) / 2 + 1;
            region.keyHigh = i + 1 == roots.size() ? 127 : (roots[i] + roots[i + 1]) / 2;
            region.velocityLow = velocityLow;
            region.velocityHigh = velocityHigh;
            region.rootMidiNote = sample.rootMidiNote;
            // Hundredths of a decibel: the catalog keeps them exactly as written.
            region.gainDb = (float) (std::round ((meanLevelOfRoot[roots[i]] - onsetLevelDb (sample) + splits.gainDb) * 100.0) / 100.0);
            region.loopEnabled = sample.loopEnabled;
            region.loopStartFrame = sample.loopStartFrame;
            region.loopEndFrame = sample.loopEndFrame;
            region.loopCrossfadeFrames = sample.loopCrossfadeFrames;
            region.volumeEnvelopeDecayMultiplier = shape.volumeDecay;
            region.volumeEnvelopeReleaseMultiplier = shape.volumeRelease;
            mapping.regions.push_back (region);
        }
    }

    return mapping;
}

Preset makePreset (const char* id, const char* name, const SampleMapping& mapping, const ToneParameters& tone)
{
    Preset preset;
    preset.id = id;
    preset.displayName = name;
    preset.origin = Preset::originBuiltIn;
    preset.speakerIrId = speakerId (tone.irIndex);
    preset.farSpeakerIrId = speakerId (tone.farIrIndex);
    preset.sampleMapping = mapping;
    preset.audio = tone;
    return preset;
}

// A plain tone to start each preset from: no pitch offset, no modulation, no reverb.
ToneParameters baseTone()
{
    ToneParameters t;
    t.masterGainDb = -6.0f;
    t.polyphony = 24;
    t.lfoEnabled = false;
    t.reverbEnabled = false;
    t.irEnabled = true;
    t.reducerEnabled = true;
    t.saturationEnabled = true;
    return t;
}

// A narrower touch for the programs voiced as compressed or toy-like (about 20 dB) on
// a mapping of their own.
void setNarrowTouch (ToneParameters& t)
{
    t.velocityCurve = 2;
    t.velocitySensitivity = 0.9f;
}

// How much darker the softest note is than the hardest. The velocity layers of a key
// are close in colour, so that a split is not heard as a switch of sound; the filter
// carries the rest of the brightness a harder strike brings, in steps too small to
// hear. The cutoff falls with velocity by the same ratio from one velocity to the next,
// down to this share of it at velocity 1. Voiced per program on its samples, cutoff and
// chain: darker at velocity 1 gives more of the rise, but the level the filter takes
// adds to the velocity curve's own steepest step (velocities 8 to 9), which must stay
// below what a player hears.
void setVelocityBrightness (ToneParameters& t, float minimumPercent)
{
    t.filterVelocityMode = (int) FilterVelocityMode::logarithmic;
    t.filterVelocityMinimumPercent = minimumPercent;
}

// The same for a program whose filter follows its envelope: velocity then sets how far
// the envelope opens the filter above its cutoff, in proportion, none at velocity 1, so
// the cutoff sits low and the envelope reaches the hardest strike's brightness.
void setVelocitySweep (ToneParameters& t)
{
    t.filterVelocityMode = (int) FilterVelocityMode::linear;
    t.filterVelocityMinimumPercent = 0.0f;
}

void setCrystal (ToneParameters& t, float kHz)
{
    t.standardPitchInputMode = 2;
    t.standardPitchCrystalKHz = kHz;
}

void setReducer (ToneParameters& t, float rateHz, int bits, int mode, bool postFilter, float cutoffPercent = 100.0f, int slope = 1)
{
    t.reducerEnabled = true;
    t.reducerSampleRateHz = rateHz;
    t.reducerBitDepth = bits;
    t.reducerMode = mode;
    t.reducerPostFilterEnabled = postFilter;
    t.reducerPostFilterCutoffPercent = cutoffPercent;
    t.reducerPostFilterSlope = slope;
}

void setSpeakers (ToneParameters& t, int nearIndex, int farIndex, float distance, float wet)
{
    t.irEnabled = true;
    t.irIndex = nearIndex;
    t.farIrIndex = farIndex;
    t.irDistanceMix = distance;
    t.irWet = wet;
}

void setReverb (ToneParameters& t, float dryWet, float room, float damping, float width)
{
    t.reverbEnabled = true;
    t.reverbDryWet = dryWet;
    t.reverbRoomSize = room;
    t.reverbDamping = damping;
    t.reverbWidth = width;
}

void setEnvelope (ToneParameters& t, float attack, float decay, float sustain, float release)
{
    t.attackMs = attack;
    t.decayMs = decay;
    t.sustain = sustain;
    t.releaseMs = release;
}

void setSaturation (ToneParameters& t, float drive, float mix, float output)
{
    t.saturationEnabled = true;
    t.saturationDriveDb = drive;
    t.saturationMix = mix;
    t.saturationOutputDb = output;
}

// The Durid U as shipped: a cheap crystal a little sharp, a 22 kHz zero-order-hold
// converter, the small speaker heard from a little way off.
ToneParameters classicDuridU()
{
    auto t = baseTone();
    t.masterGainDb = -5.0f;
    t.polyphony = 16;
    setCrystal (t, 32256.0f);
    setEnvelope (t, 2.0f, 1800.0f, 0.35f, 320.0f);
    t.filterType = 1;
    t.filterCutoffHz = 7200.0f;
    t.filterQ = 0.7f;
    setPianoTouch (t);
    setVelocityBrightness (t, 12.0f);
    setSpeakers (t, speaker1, speaker1Far, 0.3f, 0.85f);
    setReducer (t, 22050.0f, 12, 0, true, 100.0f, 1);
    // Half the signal through the saturation: chords struck again and again on a held
    // pedal stack up to peaks that 35 % left 1.6 dB above the ceiling at the common
    // loudness (and 47 % still 0.2 dB).
    setSaturation (t, 4.0f, 0.5f, -2.0f);
    // The layers below the hardest are struck nearly as hard, with as many upper
    // harmonics: read linearly in the top octave, at velocity 100, they folded back to
    // -55 dB, and the converter's hold brings what folds near its rate down into the
    // band. The band-limited read folds nothing; the converter keeps its own character.
    t.sampleInterpolationMode = bandLimitedRead;
    return t;
}

ToneParameters duridULineOut()
{
    auto t = classicDuridU();
    t.masterGainDb = -7.0f;
    t.irEnabled = false;
    t.irWet = 0.0f;
    t.filterCutoffHz = 12000.0f;
    setVelocityBrightness (t, 8.0f);
    setReducer (t, 32000.0f, 14, 1, true, 150.0f, 1);
    // No speaker to soften the hardest chords, and the softer layers, struck close to
    // the hardest, no longer hold the phrase down against it: at the common loudness
    // the fortissimo peaked 0.45 dB above the ceiling. The gentle ceiling the Durid U
    // Pro has rounds off those peaks.
    setSaturation (t, 2.0f, 0.3f, -1.0f);
    return t;
}

ToneParameters duridU440()
{
    auto t = classicDuridU();
    t.standardPitchInputMode = 1;
    t.standardPitchA4Hz = 440.0f;
    t.standardPitchCrystalKHz = 32000.0f;
    return t;
}

ToneParameters duridUPro()
{
    auto t = baseTone();
    t.masterGainDb = -3.0f;
    t.polyphony = 32;
    setEnvelope (t, 1.5f, 2600.0f, 0.3f, 450.0f);
    t.filterCutoffHz = 11000.0f;
    t.filterQ = 0.7f;
    setPianoTouch (t);
    setVelocityBrightness (t, 8.0f);
    setReverb (t, 0.18f, 0.35f, 0.55f, 0.8f);
    setSpeakers (t, speaker2, speaker2Far, 0.2f, 0.6f);
    t.reducerEnabled = false;
    t.sampleInterpolationMode = bandLimitedRead;
    // Enough of the saturation's wet share to round off the hardest chords' peaks, a
    // gentle ceiling that lets the program reach the common loudness, hammered chords on
    // a held pedal included.
    setSaturation (t, 2.0f, 0.35f, -1.0f);
    return t;
}

// Remembered rather than heard: flat and wobbling like a worn tape, coarse steps,
// the speaker across the room.
ToneParameters childhoodCore()
{
    auto t = baseTone();
    t.masterGainDb = -4.0f;
    t.standardPitchCents = -18.0f;
    setEnvelope (t, 6.0f, 2200.0f, 0.4f, 700.0f);
    t.envelopeQuantizationLevels = 24;
    t.lfoEnabled = true;
    t.lfoWaveform = 1;
    t.lfoRateHz = 0.7f;
    t.lfoPmdCents = 16.0f;
    t.lfoAmd = 0.04f;
    t.filterCutoffHz = 3600.0f;
    t.filterQ = 0.9f;
    setToyTouch (t);
    // The velocity's filter darkens every key alike, so at the softest velocities it
    // takes most of a top-octave note's fundamental too, and the touch takes 27 dB
    // more: darker than this at velocity 1 (or an 8-bit converter) rounded C8 away
    // whole up to velocity 32 and the keys from G#6 up at velocity 1. Half the cutoff
    // and ten bits keep every key sounding at every velocity.
    setVelocityBrightness (t, 50.0f);
    // A narrower room than its size suggests: at full width the far speaker and the
    // room cancel each other in mono.
    setReverb (t, 0.38f, 0.8f, 0.7f, 0.3f);
    setSpeakers (t, speaker1, speaker1Far, 0.85f, 0.9f);
    t.sampleBitDepth = 10;
    t.sampleInterpolationMode = bandLimitedRead;
    setReducer (t, 11025.0f, 10, 0, true, 120.0f, 2);
    setSaturation (t, 9.0f, 0.45f, -4.0f);
    return t;
}

ToneParameters gorgeousX()
{
    auto t = baseTone();
    t.masterGainDb = -0.5f;
    t.polyphony = 48;
    setEnvelope (t, 18.0f, 4000.0f, 0.45f, 1400.0f);
    t.lfoEnabled = true;
    t.lfoWaveform = 0;
    t.lfoRateHz = 5.2f;
    t.lfoDelayMs = 350.0f;
    t.lfoPmdCents = 7.0f;
    t.filterCutoffHz = 700.0f;
    t.filterQ = 0.8f;
    t.filterEnvelopeAmountOctaves = 4.5f;
    t.filterEnvelopeAttackMs = 5.0f;
    t.filterEnvelopeDecayMs = 600.0f;
    t.filterEnvelopeSustain = 0.45f;
    t.filterEnvelopeReleaseMs = 800.0f;
    setPianoTouch (t);
    setVelocitySweep (t);
    setReverb (t, 0.32f, 0.85f, 0.35f, 1.0f);
    setSpeakers (t, speaker2, speaker2Far, 0.5f, 0.7f);
    t.reducerEnabled = false;
    t.sampleInterpolationMode = bandLimitedRead;
    // Nearly half the signal through the saturation: sixteen chords hammered on a held
    // pedal, with its long release and reverb, peaked 1.8 dB above the ceiling through
    // a quarter.
    setSaturation (t, 3.0f, 0.45f, -2.0f);
    return t;
}

// A budget sibling: eight voices, hardly any touch response (velocity changes the
// colour more than the level), a delayed vibrato, an 8-bit 16 kHz converter and the
// small speaker close up.
ToneParameters zodadU2()
{
    auto t = baseTone();
    t.masterGainDb = -7.5f;
    t.polyphony = 8;
    setCrystal (t, 31872.0f);
    setEnvelope (t, 4.0f, 600.0f, 0.78f, 180.0f);
    t.envelopeQuantizationLevels = 32;
    t.lfoEnabled = true;
    t.lfoRateHz = 5.8f;
    t.lfoDelayMs = 500.0f;
    t.lfoPmdCents = 9.0f;
    t.filterCutoffHz = 5200.0f;
    t.filterQ = 1.2f;
    t.velocityCurve = 2;
    t.velocitySensitivity = 0.5f;
    setVelocityBrightness (t, 50.0f);
    setSpeakers (t, speaker1, speaker1Far, 0.1f, 0.95f);
    t.sampleBitDepth = 8;
    t.sampleInterpolationMode = bandLimitedRead;
    setReducer (t, 16000.0f, 8, 0, true, 100.0f, 0);
    // Hardly any saturation: a chord's octaves through it leave a standing offset, and
    // the organ-like sustain of this model would hold it for as long as the keys are
    // down. A twentieth of the signal through it rounds off the chords widening on a
    // held pedal, which peaked 0.15 dB too high without it.
    setSaturation (t, 2.0f, 0.05f, -1.0f);
    return t;
}

ToneParameters rarodIPlayer()
{
    auto t = baseTone();
    t.masterGainDb = -1.0f;
    t.polyphony = 32;
    setEnvelope (t, 0.8f, 5200.0f, 0.12f, 420.0f);
    t.lfoEnabled = true;
    t.lfoRateHz = 4.6f;
    t.lfoAmd = 0.22f;
    t.filterCutoffHz = 8500.0f;
    t.filterQ = 0.7f;
    setPianoTouch (t);
    setVelocityBrightness (t, 8.0f);
    setReverb (t, 0.12f, 0.3f, 0.6f, 0.7f);
    setSpeakers (t, speaker2, speaker2Far, 0.3f, 0.75f);
    t.sampleInterpolationMode = bandLimitedRead;
    t.reducerEnabled = false;
    setSaturation (t, 5.0f, 0.35f, -2.0f);
    return t;
}

ToneParameters rarodILineOut()
{
    auto t = rarodIPlayer();
    t.masterGainDb = -3.0f;
    t.lfoEnabled = false;
    t.lfoAmd = 0.0f;
    t.reverbEnabled = false;
    t.irEnabled = false;
    t.irWet = 0.0f;
    t.filterCutoffHz = 12000.0f;
    setVelocityBrightness (t, 5.0f);
    setSaturation (t, 3.0f, 0.25f, -1.5f);
    return t;
}

// Loud, bright and short for phone speakers: a resonant filter sweep, heavy drive,
// a 32 kHz 12-bit converter and a small room.
ToneParameters rarodIShortVideos()
{
    auto t = baseTone();
    t.masterGainDb = 1.5f;
    t.polyphony = 32;
    setEnvelope (t, 0.5f, 2200.0f, 0.18f, 260.0f);
    t.filterCutoffHz = 550.0f;
    t.filterQ = 1.4f;
    t.filterEnvelopeAmountOctaves = 5.25f;
    t.filterEnvelopeAttackMs = 1.0f;
    t.filterEnvelopeDecayMs = 250.0f;
    t.filterEnvelopeSustain = 0.0f;
    t.filterEnvelopeReleaseMs = 200.0f;
    setNarrowTouch (t);
    setVelocitySweep (t);
    setReverb (t, 0.2f, 0.25f, 0.3f, 1.0f);
    setSpeakers (t, speaker1, speaker1Far, 0.0f, 0.35f);
    t.sampleInterpolationMode = bandLimitedRead;
    setReducer (t, 32000.0f, 12, 1, false);
    setSaturation (t, 12.0f, 0.5f, -5.0f);
    return t;
}

ToneParameters dizazirOrazIdadaJ()
{
    auto t = baseTone();
    t.masterGainDb = -1.5f;
    t.polyphony = 48;
    setEnvelope (t, 1.0f, 6500.0f, 0.0f, 600.0f);
    t.filterCutoffHz = 10000.0f;
    t.filterQ = 0.6f;
    setPianoTouch (t);
    setVelocityBrightness (t, 18.0f);
    setReverb (t, 0.22f, 0.55f, 0.5f, 1.0f);
    setSpeakers (t, speaker2, speaker2Far, 0.35f, 0.5f);
    t.sampleInterpolationMode = bandLimitedRead;
    setReducer (t, 24000.0f, 14, 2, false);
    // Enough of the saturation's wet share to round off the hardest chords' peaks, a
    // gentle ceiling that lets the program reach the common loudness.
    setSaturation (t, 2.0f, 0.4f, -1.0f);
    return t;
}
} // namespace

juce::String factoryBankId()
{
    return "nolwe.first-release.samples.v1";
}

std::vector<Preset> makeFactoryPresets (const std::vector<BankSample>& samples)
{
    using M = KeyboardModelId;

    // The six mappings, one per sample group. The studio splits of the Durid U give the
    // soft layers more of the range than the classic ones, which keep the bright layers
    // for hard playing.
    const auto duridClassic = makeMapping (M::duridU, { { 41, 73, 101 } }, samples);
    const auto duridStudio = makeMapping (M::duridU, { { 33, 65, 97 } }, samples);
    const auto zodad = makeMapping (M::zodadU2, { { 49, 81, 105 } }, samples);
    const auto rarod = makeMapping (M::rarodI, { { 37, 69, 99 } }, samples);
    const auto rarodPunchy = makeMapping (M::rarodI, { { 33, 57, 85 }, 1.5f }, samples, { 0.7f, 0.8f });
    const auto dizazir = makeMapping (M::dizazirOrazIdada, { { 45, 77, 105 } }, samples);

    return {
        makePreset ("preset.8bdc3d2410d694d82bb6157d7f440ea3", "Classic Durid U", duridClassic, classicDuridU()),
        makePreset ("preset.5e04d9f0ca149667e2bc7343fefccdfa", "Durid U Line Out", duridClassic, duridULineOut()),
        makePreset ("preset.bbf5215f6687e19b90c3b4e22b30f61f", "Durid U 440Hz", duridClassic, duridU440()),
        makePreset ("preset.aa152d28f710e9b40b1023a0dcc2730c", "Durid U Pro", duridStudio, duridUPro()),
        makePreset ("preset.03b343a7c527d5475693ded81f0815d1", "Childhood Core", duridClassic, childhoodCore()),
        makePreset ("preset.f32c54b0ac84c5c7caecdbb785ff833a", "Gorgeous X", duridStudio, gorgeousX()),
        makePreset ("preset.d4318c6ef86cd789bb540a5a285e9aed", "Zodad U2", zodad, zodadU2()),
        makePreset ("preset.baa7dcba04e91bf0580079bff600c851", "Rarod I Player", rarod, rarodIPlayer()),
        makePreset ("preset.c965cc15f537d3c025dbf94022bb5fe4", "Rarod I Line Out", rarod, rarodILineOut()),
        makePreset ("preset.c0b6ee5bdbea4240b246b182d1434abd", "Rarod I Short Videos", rarodPunchy, rarodIShortVideos()),
        makePreset ("preset.b9c5dbb75dd7885403cd4d20ba5d77f6", "Dizazir Oraz Idada J", dizazir, dizazirOrazIdadaJ()),
    };
}
} // namespace lyr::factory
