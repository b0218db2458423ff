/*
 * Builds the three built-in presets as a chain. The first is made from scratch; the second is a
 * copy of the first with a new identity and some tone fields changed; the third is a copy of the
 * second changed the same way. rename replaces only id, display name, bank id and the first
 * region's object id, so the mapping region is shared in content by all three. A field a later
 * preset does not assign keeps the earlier preset's value, and some fields are assigned back to
 * ToneParameters defaults.
 */
#include "presets/BuiltInPresets.h"

#include "shared/ReservedIds.h"

namespace lyr
{
namespace
{
// The display names are held as UTF-16 so that the source carries them independent
// of the compiler's execution character set.
juce::String fromUtf16 (const char16_t* text)
{
    // reinterpret_cast bridges char16_t to JUCE's UTF-16 unit type, which has the same size. The
    // text must end with a zero unit.
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// Gives a preset its own identity and bank while keeping everything it inherited.
void rename (Preset& preset, const char* id, const char16_t* displayName, const char* bankId, const char* objectId)
{
    preset.id = id;
    preset.displayName = fromUtf16 (displayName);
    preset.sampleMapping.encryptedBankId = bankId;
    // front() needs a region. makeClassicPlastic pushes its only region before calling rename, and
    // the copies inherit it.
    preset.sampleMapping.regions.front().encryptedObjectId = objectId;
}

Preset makeClassicPlastic()
{
    Preset preset;
    preset.schemaVersion = 1;
    preset.origin = Preset::originBuiltIn;
    preset.speakerIrId = reservedIds::identitySpeakerIr;
    preset.farSpeakerIrId = reservedIds::identitySpeakerIr;
    // The reducer runs at reducerSampleRateHz below rather than at the host's rate. The later
    // presets inherit this.
    preset.reducerSampleRateFollowsHost = false;

    SampleMappingRegion region;
    region.keyLow = 0;
    // Keys 0..127 and velocities 1..127 send every note-on to this one region, pitched relative to
    // root note 60. Velocity 0 is left out because MIDI uses it as a note-off.
    region.keyHigh = 127;
    region.velocityLow = 1;
    region.velocityHigh = 127;
    region.rootMidiNote = 60;
    region.coarseTuneSemitones = 0;
    region.tuneCents = 0.0f;
    region.gainDb = -3.0f;
    region.loopEnabled = true;
    // The loop spans frames 12000 to 42000, which is 30000 frames, with a 256-frame crossfade.
    region.loopStartFrame = 12000;
    region.loopEndFrame = 42000;
    region.loopCrossfadeFrames = 256;
    preset.sampleMapping.regions.push_back (region);

    rename (preset, "builtin.classic-plastic", u"\u7ecf\u5178\u5851\u6599\u7535\u5b50\u7434",
            "factory.classic-toy.v1", "classic-key-c4");

    auto& a = preset.audio;
    a.attackMs = 2.0f;
    a.decayMs = 90.0f;
    a.sustain = 0.72f;
    a.releaseMs = 110.0f;
    a.envelopeQuantizationLevels = 16;
    a.lfoPitchQuantizationCents = 25;
    a.lfoRateHz = 5.5f;
    a.lfoDelayMs = 180.0f;
    a.lfoPmdCents = 12.0f;
    a.lfoAmd = 0.05f;
    a.filterCutoffHz = 6200.0f;
    a.filterQ = 0.65f;
    a.velocityCurve = 3;
    a.velocitySensitivity = 0.15f;
    a.irWet = 0.72f;
    a.reducerSampleRateHz = 16000.0f;
    a.reducerBitDepth = 8;
    a.saturationDriveDb = 10.0f;
    a.saturationMix = 0.7f;
    return preset;
}

Preset makeEntryKeyboard (const Preset& classicPlastic)
{
    Preset preset = classicPlastic;
    rename (preset, "builtin.entry-keyboard", u"\u5165\u95e8\u7535\u5b50\u7434",
            "factory.entry-keyboard.v1", "entry-key-c4");

    auto& a = preset.audio;
    // Assigned back to ToneParameters' default instead of keeping the 2 ms inherited from the
    // first preset. The other ToneParameters() reads below do the same for their fields.
    a.attackMs = ToneParameters().attackMs;
    a.decayMs = 180.0f;
    a.sustain = 0.82f;
    a.releaseMs = 360.0f;
    a.envelopeQuantizationLevels = 32;
    // The first preset left the waveform at its default; from here the chain carries 1 until the
    // third preset assigns the default back.
    a.lfoWaveform = 1;
    a.lfoPitchQuantizationCents = ToneParameters().lfoPitchQuantizationCents;
    a.lfoRateHz = ToneParameters().lfoRateHz;
    a.lfoDelayMs = 250.0f;
    a.lfoPmdCents = 5.0f;
    a.lfoAmd = 0.03f;
    a.filterCutoffHz = 9800.0f;
    a.velocityCurve = ToneParameters().velocityCurve;
    a.velocitySensitivity = 0.65f;
    a.irWet = 0.48f;
    a.reducerSampleRateHz = 32000.0f;
    a.reducerBitDepth = 12;
    a.saturationDriveDb = 5.0f;
    a.saturationMix = 0.35f;
    return preset;
}

Preset makeModernOnline (const Preset& entryKeyboard)
{
    Preset preset = entryKeyboard;
    rename (preset, "builtin.modern-online", u"\u73b0\u4ee3\u7f51\u7edc\u7535\u5b50\u7434",
            "factory.modern-online.v1", "modern-key-c4");

    // One defaults object serves the resets below. Fields not listed here, such as filterQ,
    // velocityCurve and lfoRateHz, stay as the second preset left them, so filterQ is still 0.65
    // from the first.
    const ToneParameters defaults;
    auto& a = preset.audio;
    a.attackMs = 8.0f;
    a.decayMs = 240.0f;
    a.sustain = 0.88f;
    a.releaseMs = 520.0f;
    a.envelopeQuantizationLevels = defaults.envelopeQuantizationLevels;
    a.lfoWaveform = defaults.lfoWaveform;
    a.lfoDelayMs = defaults.lfoDelayMs;
    a.lfoPmdCents = defaults.lfoPmdCents;
    a.lfoAmd = defaults.lfoAmd;
    a.filterCutoffHz = 13200.0f;
    a.velocitySensitivity = 0.85f;
    a.irWet = 0.3f;
    a.reducerSampleRateHz = 44100.0f;
    a.reducerBitDepth = 16;
    a.saturationDriveDb = 2.5f;
    a.saturationMix = 0.2f;
    return preset;
}
} // namespace

std::vector<Preset> makeBuiltInPresets()
{
    std::vector<Preset> presets;
    // Each later preset is built from the one already in the vector, so the three push_back calls
    // must stay in this order.
    presets.reserve (3);
    presets.push_back (makeClassicPlastic());
    presets.push_back (makeEntryKeyboard (presets[0]));
    presets.push_back (makeModernOnline (presets[1]));
    return presets;
}
} // namespace lyr
