/*
 * Offline rendering helpers: a built-in four-bar test phrase, reading a standard MIDI file into
 * one sequence timed in seconds, preparing the instance, running it block by block as fast as it
 * can into a stereo buffer, and writing that buffer as a 24-bit WAV. render expects timestamps in
 * seconds, which both sequence sources produce, and an instance already prepared with
 * prepareStereo at the same rate and block size.
 */
#include "host/Render.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace lyr::host
{
juce::MidiMessageSequence builtInPhrase()
{
    juce::MidiMessageSequence seq;
    auto note = [&seq] (double start, double length, int key, int velocity) {
        seq.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), start);
        seq.addEvent (juce::MidiMessage::noteOff (1, key), start + length);
    };

    // Four triads as MIDI note numbers, one per bar of one second.
    const int chords[4][3] = { { 60, 64, 67 }, { 57, 60, 64 }, { 53, 57, 60 }, { 55, 59, 62 } };

    // Bar i starts at i s: pedal down at +0.01, triad at +0.02 for 0.45 s, top note an octave up
    // at +0.5, middle note an octave up at +0.75, pedal up at +0.98; for i = 1 the top note 64 +
    // 12 = 76 sounds at 1.5 s.
    for (int i = 0; i < 4; ++i)
    {
        const double t = i * 1.0;
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), t + 0.01);

        for (int k : chords[i])
            note (t + 0.02, 0.45, k, 80);

        note (t + 0.5, 0.2, chords[i][2] + 12, 100);
        note (t + 0.75, 0.2, chords[i][1] + 12, 70);
        seq.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), t + 0.98);
    }

    // After the last bar ends at 3.98 s, leaving the rest of a default 6 s render for the release
    // tail.
    seq.addEvent (juce::MidiMessage::allNotesOff (1), 4.5);
    // Links each note-on to its note-off within the sequence.
    seq.updateMatchedPairs();
    return seq;
}

juce::String loadMidiFile (const juce::File& file, juce::MidiMessageSequence& out)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return "Cannot open " + file.getFullPathName();

    juce::MidiFile midi;

    if (! midi.readFrom (in))
        return "Not a standard MIDI file: " + file.getFullPathName();

    // Ticks become seconds using the file's tempo before the tracks are merged, so render can map
    // them to sample positions.
    midi.convertTimestampTicksToSeconds();
    // Cleared first, so the result holds only the file's events.
    out.clear();

    for (int t = 0; t < midi.getNumTracks(); ++t)
        out.addSequence (*midi.getTrack (t), 0.0);

    out.updateMatchedPairs();
    return {};
}

void prepareStereo (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.enableAllBuses();
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
}

RenderResult render (juce::AudioPluginInstance& instance, const juce::MidiMessageSequence& midi, double sampleRate,
                     int blockSize, double seconds)
{
    // Rounded up: 6 s at 48000 Hz gives 288000 samples, and any fraction of a sample adds one.
    const int totalSamples = (int) std::ceil (seconds * sampleRate);
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(), 2);

    RenderResult result;
    result.audio.setSize (2, totalSamples);
    result.audio.clear();

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer blockMidi;
    int nextEvent = 0;

    const double start = juce::Time::getMillisecondCounterHiRes();

    // The last block may be short: 288000 samples in blocks of 512 end with one of 256.
    for (int pos = 0; pos < totalSamples; pos += blockSize)
    {
        const int n = juce::jmin (blockSize, totalSamples - pos);
        blockMidi.clear();

        // Events are taken in order while their rounded sample position falls before the block's
        // end; events timed before the block's start land at offset 0.
        while (nextEvent < midi.getNumEvents())
        {
            const auto& message = midi.getEventPointer (nextEvent)->message;
            const auto samplePos = (juce::int64) std::llround (message.getTimeStamp() * sampleRate);

            if (samplePos >= pos + n)
                break;

            blockMidi.addEvent (message, (int) juce::jmax ((juce::int64) 0, samplePos - pos));
            ++nextEvent;
        }

        // Shrinks the buffer for a short last block without reallocating.
        block.setSize (channels, n, false, false, true);
        block.clear();
        instance.processBlock (block, blockMidi);

        // Only the first two channels are kept, whatever the instance wrote to others.
        for (int ch = 0; ch < 2 && ch < block.getNumChannels(); ++ch)
            result.audio.copyFrom (ch, pos, block, ch, 0, n);
    }

    result.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    // 6 s rendered in 0.5 s of wall time gives 12x; 0 when no time is measured.
    result.realtimeFactor = result.wallSeconds > 0.0 ? (totalSamples / sampleRate) / result.wallSeconds : 0.0;
    return result;
}

juce::String writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // Deleted first, since JUCE's file output stream adds to the end of an existing file.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return "Cannot write " + file.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return "Cannot create a WAV writer for " + file.getFullPathName();

    // Handed over only once the writer exists; on the error path above the unique_ptr still
    // deletes the stream.
    stream.release(); // the writer owns it now
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // The writer flushes and closes the file when it goes out of scope here.
    return {};
}
} // namespace lyr::host
