// The built bundle, loaded through JUCE's VST3 hosting as a host loads it and driven
// by processBlock block by block, side by side with FluidSynth 2.3 (FluidR3_GM's
// piano, the whole synth: reverb on, chorus off) playing the same notes
// (bundle/BundlePlaying.h): what ships, measured as it runs in a host.
//
//   lyr_bench_bundle --list-programs                   the bundle's programs
//   lyr_bench_bundle --side ours|fluid --case passage|held [--program N]
//                    [--held-keys K1,..,K16] [--block 64] [--runs 3]
//        every processed block timed alone by its thread's CPU time
//        (CLOCK_THREAD_CPUTIME_ID): share of a core over the case, median, p99 and
//        worst share of the block's budget, the least of each over the runs
//   ... --callgrind   one run, the processed blocks alone between callgrind's toggles:
//        run it under valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no
//
// The passage plays in program N (the host's index, default 0) at the program's own
// polyphony; the held voices play 16 keys on each of the 16 channels (default 52-67)
// with the polyphony raised to 256 through the host's parameter. Before the counted
// blocks: the program selected and switched in (the plug-in's state says so), then
// three seconds of silence. The held notes are struck half a second before counting
// starts, so the attacks are over; the passage is counted whole.
//
// --plugin BUNDLE plays another build's bundle (an older checkout's, for a before
// column from the same run); output lines are "key=value" pairs.

#include "bundle/BundlePlaying.h"
#include "e2e/HostedSession.h"

#include <fluidsynth.h>
#include <valgrind/callgrind.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using lyr::bench::PlayedEvent;
using lyr::bench::PlayedKind;

constexpr double rate = 48000.0;
constexpr double heldWarmUpSeconds = 0.5;
constexpr double passageSilenceSeconds = 3.0;

enum class Side
{
    ours,
    fluid
};

enum class Played
{
    passage,
    held
};

struct Options
{
    juce::File bundle = lyr::host::defaultBundle();
    Side side = Side::ours;
    Played played = Played::passage;
    int program = 0;
    std::vector<int> heldKeys { 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67 };
    int blockSize = 64;
    int runs = 3;
    double heldSeconds = 6.0;
    bool callgrind = false;
};

double threadNow()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One side playing one case: `play` renders one block with the events that fall in it.
class Player
{
public:
    virtual ~Player() = default;
    virtual void silence() = 0;
    virtual void play (const PlayedEvent* first, const PlayedEvent* last, double blockStart) = 0;
};

//==============================================================================
class BundlePlayer final : public Player
{
public:
    BundlePlayer (const Options& o, juce::String& error) : blockSize (o.blockSize)
    {
        error = lyr::host::loadPlugin (o.bundle, rate, blockSize, plugin);

        if (error.isNotEmpty())
            return;

        auto& instance = *plugin.instance;
        lyr::host::pumpMessages (300);
        lyr::host::prepareStereo (instance, rate, blockSize);

        if (o.program < 0 || o.program >= instance.getNumPrograms())
        {
            error = "no program " + juce::String (o.program);
            return;
        }

        instance.setCurrentProgram (o.program);

        // Generous: under callgrind, with other runs beside it, the switch can take minutes.
        if (! lyr::e2e::waitForSettledProgram (instance, o.program, 600000))
        {
            error = "program " + juce::String (o.program) + " never became active";
            return;
        }

        if (o.played == Played::held && ! setPolyphony (256))
        {
            error = "the instance has no polyphony parameter";
            return;
        }

        buffer.setSize (2, blockSize);
        midi.ensureSize (8192);
    }

    ~BundlePlayer() override
    {
        if (plugin.instance != nullptr)
            plugin.instance->releaseResources();
    }

    juce::String programName() const { return plugin.instance->getProgramName (plugin.instance->getCurrentProgram()); }

    void silence() override
    {
        for (int channel = 1; channel <= 16; ++channel)
        {
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, 0), 0);
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
        }

        for (int b = 0; b < (int) (passageSilenceSeconds * rate) / blockSize; ++b)
            render();
    }

    void play (const PlayedEvent* first, const PlayedEvent* last, double blockStart) override
    {
        for (auto* e = first; e != last; ++e)
        {
            const int offset = std::clamp ((int) std::lround ((e->seconds - blockStart) * rate), 0, blockSize - 1);

            if (e->kind == PlayedKind::noteOn)
                midi.addEvent (juce::MidiMessage::noteOn (e->channel, e->key, (juce::uint8) e->value), offset);
            else if (e->kind == PlayedKind::noteOff)
                midi.addEvent (juce::MidiMessage::noteOff (e->channel, e->key), offset);
            else
                midi.addEvent (juce::MidiMessage::controllerEvent (e->channel, 64, e->value), offset);
        }

        render();
    }

private:
    void render()
    {
        buffer.clear();
        plugin.instance->processBlock (buffer, midi);
        midi.clear();
    }

    // The host's parameter, as processBlockHeldVoices sets it (range 1..256), then a
    // block for it to arrive.
    bool setPolyphony (int voices)
    {
        const auto id = juce::String ((juce::int64) ((juce::uint32) juce::String ("polyphony").hashCode() & 0x7fffffffu));

        for (auto* parameter : plugin.instance->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
                hosted != nullptr && hosted->getParameterID() == id)
            {
                hosted->beginChangeGesture();
                hosted->setValueNotifyingHost (hosted->getValueForText (juce::String (voices)));
                hosted->endChangeGesture();
                lyr::host::pumpMessages (100);
                return true;
            }

        return false;
    }

    int blockSize;
    lyr::host::LoadedPlugin plugin;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

//==============================================================================
// FluidSynth: FluidR3_GM's piano on all 16 channels (the tenth made melodic), its
// default interpolation, reverb on, chorus off, room for every voice the notes make.
class FluidPlayer final : public Player
{
public:
    explicit FluidPlayer (int blockSizeIn) : blockSize (blockSizeIn), left ((size_t) blockSizeIn), right ((size_t) blockSizeIn)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.polyphony", 1024);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.reverb.active", 1);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.verbose", 0);
        synth = new_fluid_synth (settings);
        const char* soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
        const int font = synth != nullptr ? fluid_synth_sfload (synth, soundFont, 1) : FLUID_FAILED;

        if (font == FLUID_FAILED)
        {
            std::fprintf (stderr, "FluidSynth could not load %s\n", soundFont);
            std::exit (1);
        }

        for (int channel = 0; channel < 16; ++channel)
        {
            fluid_synth_set_channel_type (synth, channel, CHANNEL_TYPE_MELODIC);
            fluid_synth_program_select (synth, channel, font, 0, 0);
        }
    }

    ~FluidPlayer() override
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    void silence() override
    {
        for (int channel = 0; channel < 16; ++channel)
        {
            fluid_synth_cc (synth, channel, 64, 0);
            fluid_synth_all_notes_off (synth, channel);
        }

        for (int b = 0; b < (int) (passageSilenceSeconds * rate) / blockSize; ++b)
            render();
    }

    // Events at the block's start: FluidSynth takes them between its own 64-frame blocks.
    void play (const PlayedEvent* first, const PlayedEvent* last, double) override
    {
        for (auto* e = first; e != last; ++e)
        {
            if (e->kind == PlayedKind::noteOn)
                fluid_synth_noteon (synth, e->channel - 1, e->key, e->value);
            else if (e->kind == PlayedKind::noteOff)
                fluid_synth_noteoff (synth, e->channel - 1, e->key);
            else
                fluid_synth_cc (synth, e->channel - 1, 64, e->value);
        }

        render();
    }

    int voices() const { return fluid_synth_get_active_voice_count (synth); }

private:
    void render() { fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1); }

    int blockSize;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::vector<float> left, right;
};

//==============================================================================
// The case's events and counted length; the held notes come before the count.
struct Script
{
    std::vector<PlayedEvent> events;
    double warmUpSeconds = 0.0;
    double countedSeconds = 0.0;
};

Script scriptOf (const Options& o)
{
    Script s;

    if (o.played == Played::passage)
    {
        s.events = lyr::bench::densePassage();
        s.countedSeconds = lyr::bench::densePassageSeconds;
    }
    else
    {
        s.events = lyr::bench::heldNotes (o.heldKeys);
        s.warmUpSeconds = heldWarmUpSeconds;
        s.countedSeconds = o.heldSeconds;
    }

    std::stable_sort (s.events.begin(), s.events.end(), [] (const auto& a, const auto& b) { return a.seconds < b.seconds; });
    return s;
}

struct Stats
{
    double corePercent = 0, median = 0, p99 = 0, worst = 0; // worst and the rest: percent of the block's budget
    int over50 = 0, over100 = 0, blocks = 0;
};

Stats statsOf (std::vector<double> shares)
{
    Stats s;
    s.blocks = (int) shares.size();

    if (shares.empty())
        return s;

    double sum = 0.0;

    for (double x : shares)
    {
        sum += x;
        s.over50 += x > 50.0 ? 1 : 0;
        s.over100 += x > 100.0 ? 1 : 0;
    }

    // Every block has the same budget: the mean share of it is the share of a core.
    s.corePercent = sum / (double) shares.size();
    std::sort (shares.begin(), shares.end());
    const auto at = [&] (double q) { return shares[std::min (shares.size() - 1, (size_t) std::floor (q * (double) shares.size()))]; };
    s.median = at (0.5);
    s.p99 = at (0.99);
    s.worst = shares.back();
    return s;
}

// Plays the script once; every counted block's thread CPU time as a share of its
// budget goes into `shares` when given. Under --callgrind only the counted blocks are
// collected.
void playOnce (Player& player, const Script& s, int blockSize, bool callgrind, std::vector<double>* shares)
{
    const double budget = blockSize / rate;
    const int warmUpBlocks = (int) std::lround (s.warmUpSeconds * rate / blockSize);
    const int countedBlocks = (int) std::lround (s.countedSeconds * rate / blockSize);
    const auto* next = s.events.data();
    const auto* end = next + s.events.size();

    for (int b = 0; b < warmUpBlocks + countedBlocks; ++b)
    {
        const bool counted = b >= warmUpBlocks;
        // The script's clock starts with the first block; the counted span follows the warm-up.
        const double blockStart = (double) b * blockSize / rate;
        const double blockEnd = (double) (b + 1) * blockSize / rate;
        const auto* first = next;

        while (next != end && next->seconds < blockEnd)
            ++next;

        if (counted && callgrind && b == warmUpBlocks)
        {
            CALLGRIND_START_INSTRUMENTATION;
            CALLGRIND_TOGGLE_COLLECT;
        }

        const double t0 = threadNow();
        player.play (first, next, blockStart);
        const double t1 = threadNow();

        if (counted && shares != nullptr)
            shares->push_back (100.0 * (t1 - t0) / budget);
    }

    if (callgrind)
    {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

// SCHED_FIFO at a middle priority for the measuring thread, where allowed.
const char* trySchedFifo()
{
    sched_param p {};
    p.sched_priority = 50;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &p) == 0 ? "SCHED_FIFO" : "SCHED_OTHER";
}

int run (const Options& o)
{
    std::unique_ptr<Player> player;
    juce::String name = "FluidR3_GM piano";

    if (o.side == Side::ours)
    {
        juce::String error;
        auto bundlePlayer = std::make_unique<BundlePlayer> (o, error);

        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            return 1;
        }

        name = bundlePlayer->programName();
        player = std::move (bundlePlayer);
    }
    else
    {
        player = std::make_unique<FluidPlayer> (o.blockSize);
    }

    const auto script = scriptOf (o);
    const char* side = o.side == Side::ours ? "ours" : "fluid";
    const char* played = o.played == Played::passage ? "passage" : "held";
    const int notes = (int) std::count_if (script.events.begin(), script.events.end(),
                                           [] (const auto& e) { return e.kind == PlayedKind::noteOn; });
    player->silence();

    if (o.callgrind)
    {
        playOnce (*player, script, o.blockSize, true, nullptr);
        std::printf ("bundle side=%s case=%s program=%d block=%d seconds=%.2f notes=%d  # %s\n", side, played,
                     o.program, o.blockSize, script.countedSeconds, notes, name.toRawUTF8());
        return 0;
    }

    const char* policy = trySchedFifo();
    Stats best;
    best.corePercent = best.median = best.p99 = best.worst = 1.0e300;
    best.over50 = best.over100 = 1 << 30;

    for (int r = 0; r < o.runs; ++r)
    {
        std::vector<double> shares;
        shares.reserve ((size_t) (script.countedSeconds * rate / o.blockSize) + 1);
        playOnce (*player, script, o.blockSize, false, &shares);
        player->silence();
        const auto s = statsOf (std::move (shares));
        best.corePercent = std::min (best.corePercent, s.corePercent);
        best.median = std::min (best.median, s.median);
        best.p99 = std::min (best.p99, s.p99);
        best.worst = std::min (best.worst, s.worst);
        best.over50 = std::min (best.over50, s.over50);
        best.over100 = std::min (best.over100, s.over100);
        best.blocks = s.blocks;
    }

    std::printf ("bundle side=%s case=%s program=%d block=%d seconds=%.2f notes=%d runs=%d blocks=%d core_pct=%.3f "
                 "median_pct=%.2f p99_pct=%.2f worst_pct=%.2f over50=%d over100=%d policy=%s  # %s\n",
                 side, played, o.program, o.blockSize, script.countedSeconds, notes, o.runs, best.blocks, best.corePercent,
                 best.median, best.p99, best.worst, best.over50, best.over100, policy, name.toRawUTF8());
    return 0;
}

int listPrograms (const Options& o)
{
    lyr::host::LoadedPlugin plugin;

    if (const auto error = lyr::host::loadPlugin (o.bundle, rate, o.blockSize, plugin); error.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", error.toRawUTF8());
        return 1;
    }

    for (int p = 0; p < plugin.instance->getNumPrograms(); ++p)
        std::printf ("%d\t%s\n", p, plugin.instance->getProgramName (p).toRawUTF8());

    return 0;
}

std::vector<int> parseKeys (const char* text)
{
    std::vector<int> keys;

    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
        keys.push_back (std::clamp (token.getIntValue(), 0, 127));

    return keys;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    Options o;
    bool list = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string value = hasValue ? argv[i + 1] : "";

        if (arg == "--list-programs")
            list = true;
        else if (arg == "--callgrind")
            o.callgrind = true;
        else if (arg == "--plugin" && hasValue)
            o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--side" && (value == "ours" || value == "fluid"))
            o.side = value == "ours" ? Side::ours : Side::fluid, ++i;
        else if (arg == "--case" && (value == "passage" || value == "held"))
            o.played = value == "passage" ? Played::passage : Played::held, ++i;
        else if (arg == "--program" && hasValue)
            o.program = std::atoi (argv[++i]);
        else if (arg == "--held-keys" && hasValue && parseKeys (argv[i + 1]).size() == 16)
            o.heldKeys = parseKeys (argv[++i]);
        else if (arg == "--held-seconds" && hasValue)
            o.heldSeconds = std::max (0.1, std::atof (argv[++i]));
        else if (arg == "--block" && hasValue)
            o.blockSize = std::clamp (std::atoi (argv[++i]), 16, 4096);
        else if (arg == "--runs" && hasValue)
            o.runs = std::max (1, std::atoi (argv[++i]));
        else
        {
            std::fprintf (stderr,
                          "usage: %s --list-programs [--plugin BUNDLE]\n"
                          "       %s --side ours|fluid --case passage|held [--program N] [--held-keys K1,..,K16]\n"
                          "          [--held-seconds S] [--block 64] [--runs 3] [--callgrind] [--plugin BUNDLE]\n",
                          argv[0], argv[0]);
            return 2;
        }
    }

    return list ? listPrograms (o) : run (o);
}
