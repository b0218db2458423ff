/*
 * Renders every factory preset through the plug-in's InstrumentEngine and a SpeakerIrConvolver
 * while playing a fixed MIDI phrase, then measures the result. The measures are the RMS level over
 * a window inside the held chord, the peak over the whole render, and the spectral centroid over
 * the same window. For each preset, bankForPreset builds a bank from the shared samples and the
 * preset's own regions. renderPreset then feeds the engine block by block, placing each MIDI event
 * at its frame within the block. auditionPresets auditions content.presets in order and returns
 * one result per preset.
 */
#include "factory/FactoryAudition.h"

#include "engine/InstrumentEngine.h"
#include "engine/SpeakerIrConvolver.h"
#include "shared/ToneParameters.h"

#include <cmath>
#include <stdexcept>

namespace lyr::factory
{
namespace
{
constexpr int blockSize = 256;

struct NoteEvent
{
    double seconds;
    int note;
    int velocity; // 0 = note off
};

const std::vector<NoteEvent> phrase = {
    { 0.00, 36, 60 },
    { 0.60, 36, 0 },
    { 0.80, 60, 100 },
    { 0.80, 64, 100 },
    { 0.80, 67, 100 },
    { 2.30, 60, 0 },
    { 2.30, 64, 0 },
    { 2.30, 67, 0 },
    { 3.00, 84, 90 },
    { 3.50, 84, 0 },
};
// The render runs 1 s past the last note-off, so release tails are kept.
constexpr double phraseSeconds = 4.5;
// The measuring window, 0.9 s to 2.2 s, lies inside the triad's 0.8 s to 2.3 s hold and skips its
// onset and release edges.
constexpr double chordStart = 0.9, chordEnd = 2.2;

std::unique_ptr<SampleBank> bankForPreset (const SampleBank& shared, const Preset& preset)
{
    auto bank = createEmptySampleBank();
    bank->bankId = shared.bankId;
    bank->displayName = shared.displayName;
    bank->samples = shared.samples;

    for (const auto& m : preset.sampleMapping.regions)
    {
        BankRegion r;
        r.keyLow = m.keyLow;
        r.keyHigh = m.keyHigh;
        r.velocityLow = m.velocityLow;
        r.velocityHigh = m.velocityHigh;
        // A region keeps index −1 when no sample id matches. When several match, the last one
        // wins.
        r.sampleIndex = -1;
        for (size_t i = 0; i < bank->samples.size(); ++i)
            if (bank->samples[i].id == m.encryptedObjectId)
                r.sampleIndex = (int) i;
        r.coarseTuneSemitones = m.coarseTuneSemitones;
        r.tuneCents = m.tuneCents;
        r.gainDb = m.gainDb;
        r.volumeEnvelopeAttackMultiplier = m.volumeEnvelopeAttackMultiplier;
        r.volumeEnvelopeDecayMultiplier = m.volumeEnvelopeDecayMultiplier;
        r.volumeEnvelopeSustainMultiplier = m.volumeEnvelopeSustainMultiplier;
        r.volumeEnvelopeReleaseMultiplier = m.volumeEnvelopeReleaseMultiplier;
        r.filterEnvelopeAttackMultiplier = m.filterEnvelopeAttackMultiplier;
        r.filterEnvelopeDecayMultiplier = m.filterEnvelopeDecayMultiplier;
        r.filterEnvelopeSustainMultiplier = m.filterEnvelopeSustainMultiplier;
        r.filterEnvelopeReleaseMultiplier = m.filterEnvelopeReleaseMultiplier;
        bank->regions.push_back (r);
    }

    juce::String error;
    // prepareForRealtime judges the bank, including any region left at −1. A failure throws with
    // the preset's name in front of the message.
    if (! SampleBank::prepareForRealtime (*bank, error))
        throw std::runtime_error ((preset.displayName + ": " + error).toStdString());
    return bank;
}

SpeakerImpulseResponseList speakerList (const FactoryProjectContent& content)
{
    SpeakerImpulseResponseList list;
    for (const auto& ir : content.impulseResponses)
    {
        SpeakerImpulseResponse r;
        r.id = ir.id;
        r.name = ir.displayName;
        // makeCopyOf takes a deep copy of the impulse-response buffer.
        r.samples.makeCopyOf (ir.samples);
        r.sampleRate = ir.sampleRate;
        list.push_back (std::move (r));
    }
    return list;
}

double spectralCentroid (const juce::AudioBuffer<float>& audio, int start, int length)
{
    // Magnitude-weighted mean frequency over 4096-point frames of the mid signal.
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's frequency-only transform works in place and needs a buffer of twice the FFT size.
    std::vector<float> frame (2 * size);
    double weighted = 0.0, total = 0.0;

    // Frames of 4096 samples advance by 2048, half a frame. Only frames that lie fully inside the
    // window are analysed.
    for (int at = start; at + size <= start + length; at += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        for (int i = 0; i < size; ++i)
        {
            // A Hann window, applied to the mean of the left and right channels.
            const float window = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * i / size);
            frame[(size_t) i] = window * 0.5f * (audio.getSample (0, at + i) + audio.getSample (1, at + i));
        }
        fft.performFrequencyOnlyForwardTransform (frame.data());
        // Bin 0 (DC) and the bins from Nyquist upward are skipped. Bin k stands for k ×
        // auditionRate / 4096 Hz.
        for (int bin = 1; bin < size / 2; ++bin)
        {
            weighted += frame[(size_t) bin] * bin * auditionRate / size;
            total += frame[(size_t) bin];
        }
    }

    // A window with no whole frame, or one that is silent, gives 0.
    return total > 0.0 ? weighted / total : 0.0;
}

} // namespace

juce::AudioBuffer<float> renderPreset (const FactoryProjectContent& content, const Preset& preset,
                                       const juce::MidiMessageSequence& midi, double seconds)
{
    const ToneParameters& tone = preset.audio;
    auto bank = bankForPreset (*content.combo.sampleBank, preset);

    auto toneWithPitch = tone;
    // The engine gets the pitch offset already turned into cents from whichever pitch input mode
    // the tone uses.
    toneWithPitch.standardPitchOffsetCents = standardPitchToCents (tone.standardPitchInputMode, tone.standardPitchCents,
                                                                   tone.standardPitchA4Hz, tone.standardPitchCrystalKHz);

    // The plug-in's own walk of a block, on one tone: what it plays is what ships.
    InstrumentEngine instrument;
    instrument.prepare (auditionRate, blockSize, toneWithPitch);
    auto& voices = instrument.getVoices();
    // The engine holds a raw pointer into the bank; it is cleared at the end, before the
    // unique_ptr frees the bank on return.
    voices.setBank (bank.get());

    auto speaker = SpeakerIrConvolver::create();
    if (auto error = adoptImpulseResponses (*speaker, speakerList (content)); error.isNotEmpty())
        throw std::runtime_error (error.toStdString());
    speaker->prepare (auditionRate, blockSize, 2);
    FixedSpanTone playing (toneWithPitch, speaker.get());

    // Rounded up so the buffer covers the whole requested time; the last block may be shorter than
    // blockSize.
    const int total = (int) std::ceil (seconds * auditionRate);
    juce::AudioBuffer<float> audio (2, total);
    audio.clear();

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer blockMidi;
    int nextEvent = 0;
    for (int done = 0; done < total; done += blockSize)
    {
        const int n = std::min (blockSize, total - done);
        // Setting avoidReallocating keeps the shorter last block from reallocating the buffer.
        block.setSize (2, n, false, false, true);
        block.clear();
        blockMidi.clear();
        // Events are taken in sequence order, up to the first one that falls at or past this
        // block's end. The clamp places any earlier timestamp at the block's first sample.
        while (nextEvent < midi.getNumEvents())
        {
            const auto& message = midi.getEventPointer (nextEvent)->message;
            const auto at = (int) std::llround (message.getTimeStamp() * auditionRate);
            if (at >= done + n)
                break;
            blockMidi.addEvent (message, std::max (0, at - done));
            ++nextEvent;
        }

        instrument.renderBlock (block, blockMidi, playing);

        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, done, block, c, 0, n);
    }
    voices.setBank (nullptr);
    return audio;
}

namespace
{
juce::MidiMessageSequence auditionPhrase()
{
    juce::MidiMessageSequence seq;
    for (const auto& e : phrase)
        seq.addEvent (e.velocity > 0 ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) e.velocity)
                                     : juce::MidiMessage::noteOff (1, e.note),
                      e.seconds);
    // Links each note-on to its note-off within the sequence.
    seq.updateMatchedPairs();
    return seq;
}

PresetAudition audition (const FactoryProjectContent& content, const Preset& preset)
{
    PresetAudition result;
    result.presetName = preset.displayName;
    result.audio = renderPreset (content, preset, auditionPhrase(), phraseSeconds);
    const int total = result.audio.getNumSamples();

    // Frame positions of the chord window; chordLength frames on each channel.
    const int chordFrom = (int) (chordStart * auditionRate), chordLength = (int) ((chordEnd - chordStart) * auditionRate);
    double energy = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < chordLength; ++i)
            energy += juce::square ((double) result.audio.getSample (c, chordFrom + i));
    // Mean square over both channels, in dB. The 1e-20 keeps silence at −200 dB instead of taking
    // the log of zero.
    result.rmsDb = 10.0 * std::log10 (energy / (2.0 * chordLength) + 1.0e-20);
    // The peak covers the whole render, tails included, with a −200 dB floor.
    result.peakDb = juce::Decibels::gainToDecibels ((double) result.audio.getMagnitude (0, total), -200.0);
    result.centroidHz = spectralCentroid (result.audio, chordFrom, chordLength);
    return result;
}
} // namespace

std::vector<PresetAudition> auditionPresets (const FactoryProjectContent& content)
{
    std::vector<PresetAudition> results;
    for (const auto& preset : content.presets)
        results.push_back (audition (content, preset));
    return results;
}
} // namespace lyr::factory
