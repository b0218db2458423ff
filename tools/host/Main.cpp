// lyr-host: a headless VST3 host for the instrument. Loads the bundle as a host does,
// prints what a host sees, plays a phrase or a MIDI file and writes a WAV file, or
// opens the plug-in's editor on an X display and writes snapshots of it.

#include "host/EditorSnapshots.h"
#include "host/FactoryInfo.h"
#include "host/HeadlessHost.h"
#include "host/Render.h"

#include <iostream>

namespace
{
// Printed for --help and for any argument not recognised.
void printUsage()
{
    std::cout << "usage: lyr-host [--plugin BUNDLE] [--info] [--params] [--program N] [--midi FILE]\n"
                 "                [--rate HZ] [--block N] [--seconds S] [--settle MS] [--out FILE.wav] [--play]\n"
                 "       lyr-host [--plugin BUNDLE] [--rate HZ] [--block N] --editor-snapshots FOLDER\n"
                 "Without --out or --play nothing is rendered; --play renders without writing a file.\n"
                 "--editor-snapshots opens the editor on the X display ($DISPLAY; xvfb-run provides one)\n"
                 "and writes PNGs of each keyboard model in English, Chinese and Japanese, of a chord\n"
                 "held and of the preset browser into the folder.\n"
                 "Defaults: the built bundle, 48000 Hz, 512, 6 s.\n";
}

// Combines three sources: JUCE's description, the factory read by loading the module binary a
// second time through dlopen, and queries of the live instance.
void printIdentity (const lyr::host::LoadedPlugin& plugin, const juce::File& bundle)
{
    const auto& d = plugin.description;
    std::cout << "name:         " << d.name << "\n"
              << "vendor:       " << d.manufacturerName << "\n"
              << "version:      " << d.version << "\n"
              << "category:     " << d.category << "\n"
              << "instrument:   " << (d.isInstrument ? "yes" : "no") << "\n"
              << "inputs:       " << d.numInputChannels << "\n"
              << "outputs:      " << d.numOutputChannels << "\n";

    lyr::host::FactoryInfo info;
    const auto error = lyr::host::readFactoryInfo (bundle, info);

    // A factory read failure is printed in place of the factory lines and does not stop the rest
    // of the report.
    if (error.isNotEmpty())
    {
        std::cout << "factory:      " << error << "\n";
    }
    else
    {
        std::cout << "factory:      vendor \"" << info.vendor << "\", url \"" << info.url << "\", e-mail \""
                  << info.email << "\"\n";

        for (const auto& c : info.classes)
            std::cout << "class:        \"" << c.name << "\" " << c.category << " [" << c.subCategories << "] "
                      << c.version << " " << c.sdkVersion << "\n";
    }

    auto& instance = *plugin.instance;

    // Output buses are listed by name and layout; input buses are only counted below. A null bus
    // is skipped.
    for (int i = 0; i < instance.getBusCount (false); ++i)
        if (auto* bus = instance.getBus (false, i))
            std::cout << "output bus:   \"" << bus->getName() << "\" " << bus->getDefaultLayout().getDescription()
                      << "\n";

    std::cout << "input buses:  " << instance.getBusCount (true) << "\n"
              << "MIDI in/out:  " << (instance.acceptsMidi() ? "yes" : "no") << "/"
              << (instance.producesMidi() ? "yes" : "no") << "\n"
              << "programs:     " << instance.getNumPrograms() << " (current " << instance.getCurrentProgram()
              << " \"" << instance.getProgramName (instance.getCurrentProgram()) << "\")\n"
              << "tail:         " << instance.getTailLengthSeconds() << " s\n"
              << "latency:      " << instance.getLatencySamples() << " samples\n";
}

void printParameters (juce::AudioPluginInstance& instance)
{
    int index = 0;

    for (auto* p : instance.getParameters())
    {
        juce::String id;

        // Only parameters of JUCE's hosted kind carry an ID; others leave the ID column blank but
        // still padded to 12 characters, so the columns stay aligned.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            id = hosted->getParameterID();

        // Columns: index padded to 4, ID, name cut to 128 characters, unit label, the default as
        // the plug-in's own text for its normalised default value, and the step count.
        std::cout << juce::String (index++).paddedLeft (' ', 4) << "  " << id.paddedRight (' ', 12) << "  "
                  << p->getName (128) << "  [" << p->getLabel() << "]  default "
                  << p->getText (p->getDefaultValue(), 64) << "  steps " << p->getNumSteps() << "\n";
    }
}

// Lets whatever the loaded plug-in posts to the message thread after loading or a program change
// be handled before its state is read or rendered.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

int main (int argc, char** argv)
{
    // Makes this thread JUCE's message thread, which loading and the editor snapshots need; it
    // must outlive the instance, hence the explicit reset before return.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::File bundle = lyr::host::defaultBundle();
    bool info = false, params = false, play = false;
    // program -1 keeps the plug-in's own current program.
    int program = -1, block = 512, settleMs = 300;
    double rate = 48000.0, seconds = 6.0;
    juce::File midiFile, outFile, snapshotFolder;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Returns the argument after the flag and moves i past it; a flag given last, with no
        // value, exits at once with status 2.
        auto next = [&]() -> juce::String {
            if (i + 1 >= argc)
            {
                std::cerr << "missing value after " << arg << "\n";
                std::exit (2);
            }
            return juce::String (argv[++i]);
        };

        // Paths are resolved against the working directory.
        if (arg == "--plugin")
            bundle = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--info")
            info = true;
        else if (arg == "--params")
            params = true;
        else if (arg == "--program")
            program = next().getIntValue();
        else if (arg == "--midi")
            midiFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--rate")
            rate = next().getDoubleValue();
        else if (arg == "--block")
            block = next().getIntValue();
        else if (arg == "--seconds")
            seconds = next().getDoubleValue();
        else if (arg == "--settle")
            settleMs = next().getIntValue();
        else if (arg == "--out")
            outFile = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else if (arg == "--play")
            play = true;
        else if (arg == "--editor-snapshots")
            snapshotFolder = juce::File::getCurrentWorkingDirectory().getChildFile (next());
        else
        {
            // Any unrecognised argument stops parsing: --help exits 0, anything else 2.
            printUsage();
            return arg == "--help" ? 0 : 2;
        }
    }

    // Checked after all flags are read, so their order does not matter; non-numeric text parses as
    // 0, so "--block abc" gives block 0 and fails here.
    if (rate < 1000.0 || rate > 768000.0 || block < 1 || block > 65536 || seconds <= 0.0 || seconds > 3600.0)
    {
        std::cerr << "rate, block size or length out of range\n";
        return 2;
    }

    // Snapshot mode runs on its own and loads the bundle itself; of the other flags only --plugin,
    // --rate and --block reach it.
    if (snapshotFolder != juce::File())
    {
        const auto error = lyr::host::writeEditorSnapshots (bundle, snapshotFolder, rate, block,
                                                            [] (const juce::String& line) { std::cout << line << "\n"; });

        if (error.isNotEmpty())
        {
            std::cerr << error << "\n";
            return 1;
        }

        return 0;
    }

    lyr::host::LoadedPlugin plugin;

    if (const auto error = lyr::host::loadPlugin (bundle, rate, block, plugin); error.isNotEmpty())
    {
        std::cerr << error << "\n";
        return 1;
    }

    auto& instance = *plugin.instance;
    // The first settle runs whether or not a program is chosen, so a later report or render sees
    // the plug-in after its start-up messages.
    pumpMessages (settleMs);

    if (program >= 0)
    {
        // Checked only once the instance is loaded: with 8 programs, --program 8 exits 2 and names
        // the range 0..7.
        if (program >= instance.getNumPrograms())
        {
            std::cerr << "program " << program << " is out of range (0.." << instance.getNumPrograms() - 1 << ")\n";
            return 2;
        }

        instance.setCurrentProgram (program);
        pumpMessages (settleMs);
    }

    // With no action flags at all the identity is printed by default; --info adds it to any other
    // output.
    if (info || (! params && ! play && outFile == juce::File()))
        printIdentity (plugin, bundle);

    if (params)
        printParameters (instance);

    if (outFile != juce::File() || play)
    {
        // A MIDI file, when given, replaces the built-in phrase entirely.
        juce::MidiMessageSequence midi = lyr::host::builtInPhrase();

        if (midiFile != juce::File())
        {
            if (const auto error = lyr::host::loadMidiFile (midiFile, midi); error.isNotEmpty())
            {
                std::cerr << error << "\n";
                return 1;
            }
        }

        // Prepared only now, after any program change and printing, and released as soon as
        // rendering ends.
        lyr::host::prepareStereo (instance, rate, block);
        const auto result = lyr::host::render (instance, midi, rate, block, seconds);
        instance.releaseResources();

        if (outFile != juce::File())
        {
            if (const auto error = lyr::host::writeWav (outFile, result.audio, rate); error.isNotEmpty())
            {
                std::cerr << error << "\n";
                return 1;
            }
        }

        // The peak is taken over the whole stereo result; the speed is shown with one decimal.
        std::cout << "program:      " << instance.getCurrentProgram() << " \""
                  << instance.getProgramName (instance.getCurrentProgram()) << "\"\n"
                  << "rendered:     " << (outFile != juce::File() ? outFile.getFullPathName() : juce::String ("(not written)"))
                  << " (" << seconds << " s at " << rate << " Hz, block " << block << ")\n"
                  << "peak:         " << juce::Decibels::gainToDecibels (result.audio.getMagnitude (0, result.audio.getNumSamples()))
                  << " dBFS\n"
                  << "render speed: " << juce::String (result.realtimeFactor, 1) << "x real time\n";
    }

    // Destroys the instance while JUCE is still initialised, before the initialiser at the top of
    // main goes out of scope.
    plugin.instance.reset();
    return 0;
}
