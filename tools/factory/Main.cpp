// lyr-make-factory-project: synthesises the factory project and writes it.
//
//   lyr-make-factory-project [--wav-dir DIR] [--audition] [OUTPUT.lyrproj]
//
// --wav-dir also writes every sample and impulse response as a WAV file, for
// listening; --audition plays a short phrase through every preset, prints its level,
// peak and brightness, the reference measures its level was balanced on (the hard
// playings' true peaks, phrase loudness, offset, stereo correlation) and its velocity response, and, with
// --wav-dir, writes the phrase too. The project is the same, byte for byte, on every
// run.

#include "factory/FactoryAudition.h"
#include "factory/FactoryBalance.h"
#include "factory/FactoryProject.h"
#include "factory/FactoryProjectImage.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;

    (void) stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

bool writeListeningCopies (const lyr::factory::FactoryProjectContent& content, const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;

    for (const auto& sample : content.combo.sampleBank->samples)
    {
        juce::AudioBuffer<float> buffer (sample.numChannels, (int) sample.getFrameCount());
        for (int c = 0; c < sample.numChannels; ++c)
            buffer.copyFrom (c, 0, sample.channelData[(size_t) c].data(), buffer.getNumSamples());

        if (! writeWav (folder.getChildFile (sample.id + ".wav"), buffer, sample.sourceSampleRate,
                        sample.storageBitDepth == 8 ? 8 : sample.storageBitDepth == 24 ? 24
                                                                                       : 16))
            return false;
    }

    for (const auto& ir : content.impulseResponses)
        if (! writeWav (folder.getChildFile ("speaker-" + ir.id + ".wav"), ir.samples, ir.sampleRate, 32))
            return false;

    return true;
}

void printSummary (const lyr::factory::FactoryProjectContent& content)
{
    uint64_t pcmBytes = 0;
    for (const auto& sample : content.combo.sampleBank->samples)
        pcmBytes += (uint64_t) sample.getFrameCount() * (uint64_t) sample.numChannels * (uint64_t) (sample.storageBitDepth / 8);

    uint64_t irBytes = 0;
    for (const auto& ir : content.impulseResponses)
        irBytes += (uint64_t) ir.samples.getNumChannels() * (uint64_t) ir.samples.getNumSamples() * 4u;

    std::cout << content.combo.sampleBank->samples.size() << " samples (" << pcmBytes << " bytes of PCM), "
              << content.impulseResponses.size() << " impulse responses (" << irBytes << " bytes), "
              << content.presets.size() << " presets in " << content.sampleGroups.size() << " sample groups\n";
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String wavFolder, output;
    bool audition = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--wav-dir" && i + 1 < argc)
            wavFolder = argv[++i];
        else if (arg == "--audition")
            audition = true;
        else if (! arg.startsWith ("-") && output.isEmpty())
            output = arg;
        else
        {
            std::cerr << "usage: lyr-make-factory-project [--wav-dir DIR] [--audition] [OUTPUT.lyrproj]\n";
            return 2;
        }
    }

    lyr::factory::FactoryProjectContent content;
    try
    {
        content = lyr::factory::makeFactoryProjectContent();
    }
    catch (const std::exception& e)
    {
        std::cerr << "the factory project cannot be made: " << e.what() << "\n";
        return 1;
    }
    printSummary (content);

    if (const auto error = lyr::factory::checkFactoryProjectContent (content); error.isNotEmpty())
    {
        std::cerr << "factory project check failed: " << error << "\n";
        return 1;
    }

    if (wavFolder.isNotEmpty()
        && ! writeListeningCopies (content, juce::File::getCurrentWorkingDirectory().getChildFile (wavFolder)))
    {
        std::cerr << "could not write the listening copies into " << wavFolder << "\n";
        return 1;
    }

    if (audition)
    {
        for (const auto& result : lyr::factory::auditionPresets (content))
        {
            std::cout << juce::String (result.presetName).paddedRight (' ', 22) << " chord "
                      << juce::String (result.rmsDb, 1) << " dB RMS, peak " << juce::String (result.peakDb, 1)
                      << " dB, centroid " << juce::roundToInt (result.centroidHz) << " Hz\n";

            const auto* preset = &content.presets.front();
            for (const auto& p : content.presets)
                if (p.displayName == result.presetName)
                    preset = &p;
            const auto levels = lyr::factory::measurePresetLevels (content, *preset);
            std::cout << "    master " << juce::String (preset->audio.masterGainDb, 2) << " dB: DC "
                      << juce::String (levels.chordsDcDbfs, 1) << " dBFS; phrase " << juce::String (levels.phraseLufs, 2)
                      << " LUFS, L/R correlation " << juce::String (levels.phraseCorrelation, 2) << "\n";
            for (size_t i = 0; i < levels.truePeaksDbtp.size(); ++i)
                std::cout << "    " << lyr::reference::headroomPlayings[i].name << " true peak "
                          << juce::String (levels.truePeaksDbtp[i], 2) << " dBTP\n";
            for (const auto& v : lyr::factory::measureVelocityResponse (content, *preset))
                std::cout << "    key " << v.key << " velocity range " << juce::String (v.rangeDb, 1) << " dB, largest step "
                          << juce::String (v.largestStepDb, 2) << " dB at " << v.largestStepAt << "; brightness step "
                          << juce::String (v.brightness.largestStepSemitones, 2) << " st at " << v.brightness.largestStepAt
                          << ", rise " << juce::String (v.brightness.riseSemitones, 2) << " st (by power "
                          << juce::String (v.powerBrightness.largestStepSemitones, 2) << " st at "
                          << v.powerBrightness.largestStepAt << ", rise " << juce::String (v.powerBrightness.riseSemitones, 2)
                          << " st)\n";

            if (wavFolder.isNotEmpty())
                writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (wavFolder).getChildFile ("preset-" + result.presetName + ".wav"),
                          result.audio, lyr::factory::auditionRate, 24);
        }
    }

    if (output.isNotEmpty())
    {
        juce::MemoryBlock image;
        if (const auto error = lyr::factory::writeFactoryProjectImage (std::move (content), image); error.isNotEmpty())
        {
            std::cerr << "writing the project failed: " << error << "\n";
            return 1;
        }

        if (const auto error = lyr::factory::checkFactoryProjectImage (image); error.isNotEmpty())
        {
            std::cerr << "the written project does not read back: " << error << "\n";
            return 1;
        }

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (output);
        if (! file.replaceWithData (image.getData(), image.getSize()))
        {
            std::cerr << "could not write " << output << "\n";
            return 1;
        }

        std::cout << "wrote " << file.getFullPathName() << " (" << image.getSize() << " bytes)\n";
    }

    return 0;
}
