// Voice rendering side by side with FluidSynth, in one process and one run: our voice
// engine driven directly, and libfluidsynth playing FluidR3_GM's piano, both at 48 kHz
// in blocks of 512.
//
// Wall time is the minimum over the runs; the minimum of the thread's CPU time is
// given beside it, for machines where other work shares the core.
//
// Every case starts fresh (notes struck, then warm-up blocks so attacks and decays
// have settled where the case says they have), then renders a fixed number of blocks.
// What is counted or timed is exactly those blocks: clearing the output, rendering
// every voice, mixing it into the output; nothing is subtracted. Voice counts are read
// before and after the counted blocks.
//
//   lyr_bench_versus                     wall time of every case: minimum of 7 runs
//   lyr_bench_versus --list              the case names
//   lyr_bench_versus --case NAME         wall time of one case
//   lyr_bench_versus --callgrind NAME    one run of NAME between callgrind's start and
//                                        stop of instrumentation; run it under
//                                        valgrind --tool=callgrind --collect-atstart=no
//                                        --instr-atstart=no and divide the total Ir by
//                                        the voice_frames this prints
//   lyr_bench_versus --callgrind-program NOTES   the same for processBlock of the
//                                        instrument's default program with NOTES held
//   lyr_bench_versus --above-root        per factory program, how much of the bundle
//                                        benchmark's playing reads above the samples'
//                                        roots (versus/AboveRootShares.h)
//
// Other options: --blocks N (counted blocks), --runs N, --cpu N (pin to that core),
// --keys near|below|wide|above (which keys our voices play, see Keys), --soundfont PATH. Output lines are "key=value" pairs, one case per line.
//
// Only the voice engine's public interface of long standing is used here, so this
// file builds on older revisions too, for before-and-after figures.

#include "versus/AboveRootShares.h"

#include "engine/SpeakerIrConvolver.h"
#include "engine/VoiceEngine.h"
#include "engine/VoiceEngineSettings.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "shared/ToneParameters.h"
#include "support/DecayingNoiseResponse.h"
#include "support/SyntheticBank.h"

#include <fluidsynth.h>
#include <valgrind/callgrind.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int warmUpBlocks = 24; // 256 ms: attacks and the 120 ms decay are over

// The keys our voices play on the one sample (root 60), on distinct channel and key
// pairs. below (the default): 45-60, every read at or below the source rate, so the
// band-limited reader keeps its 16 taps; near: 52-67, the stretch a multi-sampled
// instrument plays each sample over, 7 keys in 16 reading above the source rate, where
// the windowed readers widen; wide: 36-83, one sample over four octaves, as the voice
// engine benchmark plays it; above: see "Keys above the source rate" below.
enum class Keys
{
    below,
    near,
    wide,
    above
};

//==============================================================================
// Keys above the source rate: every key of a sample above its root reads faster than
// the source rate, where the windowed readers widen with the step. above plays 61-76
// (1 to 16 semitones above the root, steps 1.06 to 2.52), the same 16 keys as below
// moved up 16 semitones, so "above" against "below" is the cost of the same voices
// read above instead of at or below the source rate.
constexpr int aboveFirstKey = 61;

bool parseAboveKeys (const char* value, Keys& keys)
{
    if (std::strcmp (value, "above") != 0)
        return false;

    keys = Keys::above;
    return true;
}
//==============================================================================

const char* keyRange (Keys k)
{
    if (k == Keys::above)
        return "61-76";

    return k == Keys::wide ? "36-83" : (k == Keys::below ? "45-60" : "52-67");
}

// The first of the 16 keys a range other than wide plays.
int firstKey (Keys k)
{
    if (k == Keys::above)
        return aboveFirstKey;

    return k == Keys::below ? 45 : 52;
}

struct Options
{
    int blocks = 64;
    int runs = 7;
    int cpu = -1;
    Keys keys = Keys::below;
    std::string soundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
};

// One case: set up fresh (notes struck, warm-up rendered), then render blocks.
class Case
{
public:
    virtual ~Case() = default;
    virtual void start() = 0;
    virtual void renderBlock() = 0;
    virtual int activeVoices() const = 0;
};

// Cutoff from 2 kHz up three octaves, decaying for 4 s towards 0.3 of that: it moves
// every sample of the run and never reaches the cutoff's clamp; the LFO moves the pitch
// and the level.
void moveFilterAndPitch (lyr::ToneParameters& tone)
{
    tone.filterCutoffHz = 2000.0f;
    tone.filterEnvelopeAmountOctaves = 3.0f;
    tone.filterEnvelopeAttackMs = 5.0f;
    tone.filterEnvelopeDecayMs = 4000.0f;
    tone.filterEnvelopeSustain = 0.3f;
    tone.lfoEnabled = true;
    tone.lfoRateHz = 5.0f;
    tone.lfoPmdCents = 20.0f;
    tone.lfoAmd = 0.1f;
}

//==============================================================================
// Ours: a one-second tone with a few harmonics, looped with a crossfade, as the
// voice engine benchmark uses; mono, or stereo with a different right channel.
std::unique_ptr<lyr::SampleBank> toneBank (bool stereo)
{
    std::vector<float> left (48000), right;
    const double twoPi = 2.0 * 3.14159265358979323846;

    for (size_t i = 0; i < left.size(); ++i)
    {
        const double t = (double) i / 48000.0;
        left[i] = (float) (0.5 * std::sin (twoPi * 261.0 * t) + 0.2 * std::sin (twoPi * 783.0 * t)
                           + 0.1 * std::sin (twoPi * 1305.0 * t));
    }

    if (stereo)
    {
        right.resize (left.size());
        for (size_t i = 0; i < right.size(); ++i)
        {
            const double t = (double) i / 48000.0;
            right[i] = (float) (0.45 * std::sin (twoPi * 261.0 * t + 0.3) + 0.25 * std::sin (twoPi * 522.0 * t)
                                + 0.1 * std::sin (twoPi * 1044.0 * t));
        }
    }

    auto sample = lyr::test::withLoop (lyr::test::makeSample (std::move (left), 48000.0, 60, 16, std::move (right)),
                                       1000, 47000, 256);
    return lyr::test::makeBank ({ sample }, { lyr::test::makeRegion (0, 127) });
}

struct OurTone
{
    int mode = 1;        // sampleInterpolationMode: 1 linear or Lanczos, 2 16-tap band-limited
    int firOrder = 0;    // 0 linear; else Lanczos of that order
    bool moving = false; // filter envelope mid-decay and the LFO running
    bool stereo = false; // stereo sample
};

lyr::VoiceEngineSettings settingsOf (OurTone t)
{
    lyr::ToneParameters tone;
    tone.sampleInterpolationMode = t.mode;
    tone.sampleFirOrder = t.firOrder;
    tone.filterEnabled = true;
    tone.sustain = 0.8f;
    tone.retriggerCutoffEnabled = false;

    if (t.moving)
    {
        moveFilterAndPitch (tone);
    }
    else
    {
        tone.filterCutoffHz = 9000.0f;
        tone.filterEnvelopeAmountOctaves = 0.0f;
        tone.lfoEnabled = false;
    }

    return lyr::makeVoiceEngineSettings (tone);
}

class OurCase final : public Case
{
public:
    OurCase (OurTone t, int voices, Keys k) : voiceCount (voices), keys (k), bank (toneBank (t.stereo))
    {
        settings = settingsOf (t);
        engine.prepare (rate, blockSize);
        engine.setBank (bank.get());
        engine.setPolyphony (voiceCount);
        buffer.setSize (2, blockSize);
    }

    ~OurCase() override
    {
        engine.resetAll();
        engine.setBank (nullptr);
    }

    void start() override
    {
        engine.resetAll();

        for (int v = 0; v < voiceCount; ++v)
        {
            if (keys == Keys::wide)
                engine.noteOn (1 + v / 48, 36 + v % 48, 0.8f, settings);
            else
                engine.noteOn (1 + v / 16, firstKey (keys) + v % 16, 0.8f, settings);
        }

        for (int b = 0; b < warmUpBlocks; ++b)
            renderBlock();
    }

    void renderBlock() override
    {
        buffer.clear();
        engine.renderBlock (buffer, midi, settings);
    }

    int activeVoices() const override { return engine.getNumActiveVoices(); }

private:
    int voiceCount;
    Keys keys;
    std::unique_ptr<lyr::SampleBank> bank;
    lyr::VoiceEngine engine;
    lyr::VoiceEngineSettings settings;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

//==============================================================================
// FluidSynth: its piano (bank 0, program 0), reverb and chorus off unless asked.
class FluidCase final : public Case
{
public:
    FluidCase (const std::string& soundFont, int interpolationMethod, int voices, bool reverb)
        : voiceCount (voices), interpolation (interpolationMethod), left ((size_t) blockSize), right ((size_t) blockSize)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.polyphony", 512);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.reverb.active", reverb ? 1 : 0);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.verbose", 0);
        synth = new_fluid_synth (settings);

        if (synth == nullptr || fluid_synth_sfload (synth, soundFont.c_str(), 1) == FLUID_FAILED)
        {
            std::fprintf (stderr, "FluidSynth could not load %s\n", soundFont.c_str());
            std::exit (1);
        }

        fluid_synth_set_interp_method (synth, -1, interpolation);
        fluid_synth_program_change (synth, 0, 0);
    }

    ~FluidCase() override
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    void start() override
    {
        fluid_synth_system_reset (synth);
        fluid_synth_set_interp_method (synth, -1, interpolation); // a reset restores the default
        fluid_synth_program_change (synth, 0, 0);

        // The reset turns the last run's voices off; they leave the count as it renders.
        for (int b = 0; b < 100 && fluid_synth_get_active_voice_count (synth) > 0; ++b)
            renderBlock();

        // Keys upwards from 36 until the voices are there: a stereo sample takes two.
        for (int key = 36; key < 128 && fluid_synth_get_active_voice_count (synth) < voiceCount; ++key)
        {
            fluid_synth_noteon (synth, 0, key, 100);
            renderBlock(); // voices become active as the synth renders
        }

        for (int b = 0; b < warmUpBlocks; ++b)
            renderBlock();
    }

    void renderBlock() override
    {
        fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1);
    }

    int activeVoices() const override { return fluid_synth_get_active_voice_count (synth); }

private:
    int voiceCount;
    int interpolation;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::vector<float> left, right;
};

//==============================================================================
struct CaseInfo
{
    const char* name;
    const char* what;
    int channelsPerVoice; // channels one voice reads: a frame of it is that many mono voice-frames
    std::function<std::unique_ptr<Case> (const Options&)> make;
};

std::vector<CaseInfo> allCases()
{
    auto ours = [] (OurTone t, int voices) {
        return [t, voices] (const Options& o) -> std::unique_ptr<Case> { return std::make_unique<OurCase> (t, voices, o.keys); };
    };
    auto fluid = [] (int interpolation, int voices, bool reverb) {
        return [=] (const Options& o) -> std::unique_ptr<Case> { return std::make_unique<FluidCase> (o.soundFont, interpolation, voices, reverb); };
    };

    return {
        { "ours-linear-static", "ours: linear, static filter, 64 voices", 1, ours ({ 1, 0, false, false }, 64) },
        { "ours-linear-moving", "ours: linear, moving filter envelope + LFO, 64 voices", 1, ours ({ 1, 0, true, false }, 64) },
        { "ours-sinc16-static", "ours: 16-tap band-limited, static filter, 64 voices", 1, ours ({ 2, 0, false, false }, 64) },
        { "ours-sinc16-moving", "ours: 16-tap band-limited, moving filter + LFO, 64 voices", 1, ours ({ 2, 0, true, false }, 64) },
        { "ours-fir32-stereo-moving", "ours: FIR (Lanczos) order 32, stereo sample, moving filter + LFO, 64 voices", 2,
          ours ({ 1, 32, true, true }, 64) },
        { "ours-fir32-stereo-moving-256", "ours: the same at 256 voices", 2, ours ({ 1, 32, true, true }, 256) },
        { "ours-fir32-stereo-static", "ours: FIR (Lanczos) order 32, stereo sample, static filter, 64 voices", 2,
          ours ({ 1, 32, false, true }, 64) },
        { "fluid-linear", "FluidSynth: piano, linear interpolation with its filter, 64 voices, no reverb/chorus", 1,
          fluid (FLUID_INTERP_LINEAR, 64, false) },
        { "fluid-7th", "FluidSynth: piano, 7th-order interpolation with its filter, 64 voices, no reverb/chorus", 1,
          fluid (FLUID_INTERP_7THORDER, 64, false) },
        { "fluid-idle-reverb", "FluidSynth: no notes, reverb on, chorus off", 1, fluid (FLUID_INTERP_LINEAR, 0, true) },
    };
}

// CPU time of the calling thread: unlike wall time, it leaves out what other processes
// on a shared core take.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

struct RunResult
{
    double seconds = 0.0;
    double cpuSeconds = 0.0;
    int voicesBefore = 0;
    int voicesAfter = 0;
};

RunResult runOnce (Case& c, int blocks)
{
    c.start();
    RunResult r;
    r.voicesBefore = c.activeVoices();
    const double cpu0 = threadCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();

    for (int b = 0; b < blocks; ++b)
        c.renderBlock();

    const auto t1 = std::chrono::steady_clock::now();
    r.cpuSeconds = threadCpuSeconds() - cpu0;
    r.voicesAfter = c.activeVoices();
    r.seconds = std::chrono::duration<double> (t1 - t0).count();
    return r;
}

// Voice-frames of the counted blocks, from the voice counts before and after (equal
// when every voice is held through the run).
double voiceFrames (const RunResult& r, int blocks)
{
    return 0.5 * (r.voicesBefore + r.voicesAfter) * (double) blocks * blockSize;
}

void printWallTime (const CaseInfo& info, const Options& o)
{
    auto c = info.make (o);
    RunResult best;
    best.seconds = 1.0e300;
    double bestCpu = 1.0e300;

    for (int run = 0; run < o.runs; ++run)
    {
        const auto r = runOnce (*c, o.blocks);
        bestCpu = std::min (bestCpu, r.cpuSeconds);

        if (r.seconds < best.seconds)
            best = r;
    }

    const double frames = voiceFrames (best, o.blocks);
    const double audioSeconds = (double) o.blocks * blockSize / rate;
    const auto perFrame = [frames] (double seconds) { return frames > 0.0 ? seconds * 1.0e9 / frames : 0.0; };
    std::printf ("case=%s voices_before=%d voices_after=%d channels_per_voice=%d blocks=%d runs=%d "
                 "ns_per_voice_frame=%.3f core_percent=%.3f cpu_ns_per_voice_frame=%.3f cpu_core_percent=%.3f  # %s\n",
                 info.name, best.voicesBefore, best.voicesAfter, info.channelsPerVoice, o.blocks, o.runs,
                 perFrame (best.seconds), 100.0 * best.seconds / audioSeconds, perFrame (bestCpu),
                 100.0 * bestCpu / audioSeconds, info.what);
    std::fflush (stdout);
}

void runUnderCallgrind (const CaseInfo& info, const Options& o)
{
    auto c = info.make (o);
    c->start();
    const int before = c->activeVoices();

    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;

    for (int b = 0; b < o.blocks; ++b)
        c->renderBlock();

    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;

    RunResult r;
    r.voicesBefore = before;
    r.voicesAfter = c->activeVoices();
    std::printf ("case=%s voices_before=%d voices_after=%d channels_per_voice=%d blocks=%d voice_frames=%.0f  # %s\n",
                 info.name, r.voicesBefore, r.voicesAfter, info.channelsPerVoice, o.blocks, voiceFrames (r, o.blocks),
                 info.what);
}

const CaseInfo* findCase (const std::vector<CaseInfo>& cases, const std::string& name)
{
    for (const auto& c : cases)
        if (name == c.name)
            return &c;

    std::fprintf (stderr, "no case named %s (--list shows them)\n", name.c_str());
    std::exit (2);
}

void pinTo (int cpu)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET ((size_t) cpu, &set);

    if (sched_setaffinity (0, sizeof (set), &set) != 0)
        std::perror ("sched_setaffinity");
}

//==============================================================================
// Per-block statistics (--per-block): every block's thread CPU time against its
// real-time budget (block / 48 kHz), at blocks 32, 64, 128 and 512, 64 voices, for
//   stage    our voice engine (64 voices of a looped stereo tone, linear, moving filter
//            and LFO) followed by the speaker stage with two 2 s stereo responses
//            (near and far, distance 0.5, wet 1); the stage's own time is kept apart;
//   program  the instrument's processor as the bundle runs it, on its default program
//            (its speaker stage plays the program's 280 ms responses), polyphony 64;
//   fluid    FluidSynth 2.3, the whole synth (reverb on, chorus off), FluidR3_GM's
//            piano, keys from 36 up until 64 voices sound (a stereo sample takes two).
// The same chord is struck at the start and again every second (all notes off, then
// on, in one block), so every case keeps its 64 voices through the run. Each block is
// timed alone with CLOCK_THREAD_CPUTIME_ID, which leaves out whatever else runs on the
// machine; the thread runs pinned to --cpu and, where the system allows it, under
// SCHED_FIFO (the output says which).
namespace perblock
{
constexpr int chordEverySeconds = 1;

double threadNow()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// One case at one block size: renders a block; `stageSeconds` gets the part of it
// spent in the speaker stage, when the case can tell.
class BlockCase
{
public:
    virtual ~BlockCase() = default;
    virtual void chord (bool on) = 0;
    virtual void render (double& stageSeconds) = 0;
    virtual int voices() = 0;
};

lyr::SpeakerImpulseResponse decayingNoise (const juce::String& id, int frames, int seed)
{
    return lyr::test::decayingNoiseResponse (id, frames, rate, seed, 6.0f);
}

class StageCase final : public BlockCase
{
public:
    explicit StageCase (int blockSizeIn) : blockSize (blockSizeIn), bank (toneBank (true))
    {
        lyr::ToneParameters tone;
        tone.sampleInterpolationMode = 1;
        tone.filterEnabled = true;
        tone.sustain = 0.8f;
        tone.retriggerCutoffEnabled = false;
        moveFilterAndPitch (tone);
        settings = lyr::makeVoiceEngineSettings (tone);
        engine.prepare (rate, blockSize);
        engine.setBank (bank.get());
        engine.setPolyphony (64);

        lyr::SpeakerImpulseResponseList list;
        list.push_back (decayingNoise ("a", 2 * (int) rate, 1));
        list.push_back (decayingNoise ("b", 2 * (int) rate, 2));
        stage = lyr::SpeakerIrConvolver::create();
        std::ignore = lyr::adoptImpulseResponses (*stage, std::move (list));
        stage->prepare (rate, blockSize, 2);
        stage->resetTo (1, 2, 0.5f, 1.0f);
        buffer.setSize (2, blockSize);
    }

    ~StageCase() override
    {
        engine.resetAll();
        engine.setBank (nullptr);
    }

    void chord (bool on) override
    {
        for (int v = 0; v < 64; ++v)
        {
            if (on)
                engine.noteOn (1 + v / 16, 45 + v % 16, 0.8f, settings);
            else
                engine.noteOff (1 + v / 16, 45 + v % 16);
        }
    }

    void render (double& stageSeconds) override
    {
        buffer.clear();
        engine.renderBlock (buffer, midi, settings);
        const double t0 = threadNow();
        stage->process (buffer, 1, 2, 0.5f, 1.0f);
        stageSeconds = threadNow() - t0;
    }

    int voices() override { return engine.getNumActiveVoices(); }

private:
    int blockSize;
    std::unique_ptr<lyr::SampleBank> bank;
    lyr::VoiceEngine engine;
    lyr::VoiceEngineSettings settings;
    std::unique_ptr<lyr::SpeakerIrConvolver> stage;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

class ProgramCase final : public BlockCase
{
public:
    explicit ProgramCase (int blockSize, int notesIn = 64) : notes (notesIn)
    {
        processor = std::make_unique<VeloranOpalKeysAudioProcessor>();
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);

        if (auto* polyphony = processor->getParameterTree().getParameter ("polyphony"))
            polyphony->setValueNotifyingHost (polyphony->convertTo0to1 (64.0f));

        buffer.setSize (2, blockSize);

        // The program's bank is decoded on the loader's thread: blocks with a held note
        // until it sounds (at most 20 s), the message loop turning between them.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0);

        for (int attempt = 0; attempt < 2000 && ! sounding; ++attempt)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            sounding = buffer.getMagnitude (0, blockSize) > 0.0f;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);

        for (int b = 0; b < (int) (3.0 * rate) / blockSize; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
        }
    }

    ~ProgramCase() override { processor->releaseResources(); }

    bool isSounding() const { return sounding; }

    void chord (bool on) override
    {
        for (int v = 0; v < notes; ++v)
        {
            if (on)
                midi.addEvent (juce::MidiMessage::noteOn (1 + v / 16, 52 + v % 16, (juce::uint8) 90), 0);
            else
                midi.addEvent (juce::MidiMessage::noteOff (1 + v / 16, 52 + v % 16), 0);
        }
    }

    void render (double& stageSeconds) override
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
        midi.clear();
        stageSeconds = 0.0;
    }

    int voices() override { return -1; } // not reachable from outside the processor

private:
    int notes;
    std::unique_ptr<VeloranOpalKeysAudioProcessor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    bool sounding = false;
};

class FluidBlockCase final : public BlockCase
{
public:
    FluidBlockCase (const std::string& soundFont, int blockSizeIn)
        : blockSize (blockSizeIn), left ((size_t) blockSizeIn), right ((size_t) blockSizeIn)
    {
        settings = new_fluid_settings();
        fluid_settings_setnum (settings, "synth.sample-rate", rate);
        fluid_settings_setint (settings, "synth.polyphony", 512);
        fluid_settings_setint (settings, "synth.cpu-cores", 1);
        fluid_settings_setint (settings, "synth.reverb.active", 1);
        fluid_settings_setint (settings, "synth.chorus.active", 0);
        fluid_settings_setint (settings, "synth.verbose", 0);
        synth = new_fluid_synth (settings);

        if (synth == nullptr || fluid_synth_sfload (synth, soundFont.c_str(), 1) == FLUID_FAILED)
        {
            std::fprintf (stderr, "FluidSynth could not load %s\n", soundFont.c_str());
            std::exit (1);
        }

        fluid_synth_program_change (synth, 0, 0);

        // The keys that make 64 voices, found once.
        for (int key = 36; key < 128 && fluid_synth_get_active_voice_count (synth) < 64; ++key)
        {
            fluid_synth_noteon (synth, 0, key, 90);
            keys.push_back (key);
            double ignored = 0.0;
            render (ignored);
        }

        fluid_synth_all_notes_off (synth, 0);

        for (int b = 0; b < (int) (3.0 * rate) / blockSize; ++b)
        {
            double ignored = 0.0;
            render (ignored);
        }
    }

    ~FluidBlockCase() override
    {
        delete_fluid_synth (synth);
        delete_fluid_settings (settings);
    }

    void chord (bool on) override
    {
        for (int key : keys)
        {
            if (on)
                fluid_synth_noteon (synth, 0, key, 90);
            else
                fluid_synth_noteoff (synth, 0, key);
        }
    }

    void render (double& stageSeconds) override
    {
        fluid_synth_write_float (synth, blockSize, left.data(), 0, 1, right.data(), 0, 1);
        stageSeconds = 0.0;
    }

    int voices() override { return fluid_synth_get_active_voice_count (synth); }

private:
    int blockSize;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::vector<float> left, right;
    std::vector<int> keys;
};

struct Stats
{
    double median = 0, p99 = 0, worst = 0; // percent of the block's budget
    int over50 = 0, over100 = 0, blocks = 0;
    int worstAt = -1; // block index of the worst
};

Stats statsOf (std::vector<double> shares)
{
    Stats s;
    s.blocks = (int) shares.size();

    if (shares.empty())
        return s;

    s.worstAt = (int) (std::max_element (shares.begin(), shares.end()) - shares.begin());

    for (double x : shares)
    {
        s.over50 += x > 50.0 ? 1 : 0;
        s.over100 += x > 100.0 ? 1 : 0;
    }

    std::sort (shares.begin(), shares.end());
    const auto at = [&] (double q) { return shares[(size_t) std::min ((double) shares.size() - 1, std::floor (q * (double) shares.size()))]; };
    s.median = at (0.5);
    s.p99 = at (0.99);
    s.worst = shares.back();
    return s;
}

void printStats (const char* name, int blockSize, const Stats& s, int voicesSeen, const char* part)
{
    std::printf ("perblock case=%s part=%s block=%d blocks=%d voices=%d median_pct=%.2f p99_pct=%.2f worst_pct=%.2f "
                 "over50=%d over100=%d worst_at_block=%d\n",
                 name, part, blockSize, s.blocks, voicesSeen, s.median, s.p99, s.worst, s.over50, s.over100, s.worstAt);
    std::fflush (stdout);
}

void measure (const char* name, BlockCase& c, int blockSize, double seconds)
{
    const int blocks = (int) std::lround (seconds * rate / blockSize);
    const int chordBlocks = std::max (1, (int) std::lround (chordEverySeconds * rate / blockSize));
    const double budget = blockSize / rate;
    std::vector<double> whole, stage;
    whole.reserve ((size_t) blocks);
    stage.reserve ((size_t) blocks);
    int fewestVoices = 1 << 30;

    c.chord (true);

    for (int b = 0; b < blocks; ++b)
    {
        if (b > 0 && b % chordBlocks == 0)
        {
            c.chord (false);
            c.chord (true);
        }

        double stageSeconds = 0.0;
        const double t0 = threadNow();
        c.render (stageSeconds);
        const double t1 = threadNow();
        whole.push_back (100.0 * (t1 - t0) / budget);
        stage.push_back (100.0 * stageSeconds / budget);

        if (b % chordBlocks == chordBlocks / 2)
            fewestVoices = std::min (fewestVoices, c.voices());
    }

    c.chord (false);
    printStats (name, blockSize, statsOf (whole), fewestVoices, "whole");

    if (std::strcmp (name, "stage") == 0)
        printStats (name, blockSize, statsOf (stage), fewestVoices, "speaker-stage");
}

// SCHED_FIFO at a middle priority for the measuring thread, where allowed.
const char* trySchedFifo()
{
    sched_param p {};
    p.sched_priority = 50;
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &p) == 0 ? "SCHED_FIFO priority 50"
                                                                       : "SCHED_OTHER (SCHED_FIFO refused)";
}

int run (const Options& o, double seconds, const std::vector<int>& blockSizes, const std::vector<std::string>& cases,
         bool fifo)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const char* policy = fifo ? trySchedFifo() : "SCHED_OTHER (not asked for SCHED_FIFO)";
    std::printf ("# per-block: 48 kHz, %.1f s per case and block size, 64 voices, chord struck every %d s; "
                 "thread CPU time per block, percent of the block's budget; cpu %d, %s\n",
                 seconds, chordEverySeconds, o.cpu, policy);
    std::fflush (stdout);

    for (int blockSize : blockSizes)
        for (const auto& name : cases)
        {
            if (name == "stage")
            {
                StageCase c (blockSize);
                measure ("stage", c, blockSize, seconds);
            }
            else if (name == "program")
            {
                ProgramCase c (blockSize);

                if (! c.isSounding())
                    std::printf ("# program case at block %d: the default program never sounded\n", blockSize);

                measure ("program", c, blockSize, seconds);
            }
            else if (name == "fluid")
            {
                FluidBlockCase c (o.soundFont, blockSize);
                measure ("fluid", c, blockSize, seconds);
            }
        }

    return 0;
}

// processBlock of the default program with `notes` held, block 512, counted under
// callgrind (run as --callgrind NAME is): `blocks` blocks after half a second of the
// notes. callgrind_annotate --inclusive=yes on the output gives the speaker stage's
// share (lyr::SpeakerIrConvolver::process) of processBlock.
int countProgram (int notes, int blocks)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    ProgramCase c (blockSize, notes);
    c.chord (true);
    double ignored = 0.0;

    for (int b = 0; b < (int) (0.5 * rate) / blockSize; ++b)
        c.render (ignored);

    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;

    for (int b = 0; b < blocks; ++b)
        c.render (ignored);

    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf ("case=program notes=%d block=%d blocks=%d sounding=%d\n", notes, blockSize, blocks, c.isSounding() ? 1 : 0);
    return 0;
}

std::vector<int> parseInts (const char* text)
{
    std::vector<int> values;

    for (const char* p = text; *p != 0;)
    {
        values.push_back (std::atoi (p));
        p = std::strchr (p, ',');
        p = p == nullptr ? "" : p + 1;
    }

    return values;
}
} // namespace perblock

//==============================================================================
// Onsets: the blocks right after many notes start at once, where a reader that prepares
// anything per note pays for it. --callgrind-onsets NAME strikes the voices of an "ours"
// case (64, on the keys --keys picks) together at the start of a block of 32 samples,
// then renders --blocks blocks of 32, dumping callgrind's counts after each block:
//   valgrind --tool=callgrind --collect-atstart=no --instr-atstart=no
//     --callgrind-out-file=DIR/onsets.out lyr_bench_versus --callgrind-onsets NAME --keys above
// gives DIR/onsets.out.1, .2, ... one block each; the largest "totals:" is the worst
// block. With --strikes N the voices are struck again every --blocks / N blocks.
namespace onsets
{
constexpr int onsetBlock = 32;

bool toneOf (const std::string& name, OurTone& tone)
{
    const struct
    {
        const char* name;
        OurTone tone;
    } tones[] = { { "ours-linear-static", { 1, 0, false, false } }, { "ours-linear-moving", { 1, 0, true, false } }, { "ours-sinc16-static", { 2, 0, false, false } }, { "ours-sinc16-moving", { 2, 0, true, false } }, { "ours-fir32-stereo-moving", { 1, 32, true, true } }, { "ours-fir32-stereo-static", { 1, 32, false, true } } };

    for (const auto& t : tones)
        if (name == t.name)
        {
            tone = t.tone;
            return true;
        }

    return false;
}

int count (const std::string& name, const Options& o, int strikes)
{
    OurTone t;
    if (! toneOf (name, t))
    {
        std::fprintf (stderr, "no onset case named %s\n", name.c_str());
        return 2;
    }

    constexpr int voices = 64;
    auto bank = toneBank (t.stereo);
    const auto settings = settingsOf (t);
    lyr::VoiceEngine engine;
    engine.prepare (rate, onsetBlock);
    engine.setBank (bank.get());
    engine.setPolyphony (voices);
    juce::AudioBuffer<float> buffer (2, onsetBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const int every = std::max (1, o.blocks / std::max (1, strikes));
    int maxVoices = 0;

    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;

    for (int b = 0; b < o.blocks; ++b)
    {
        midi.clear();
        if (b % every == 0)
            for (int v = 0; v < voices; ++v)
            {
                const int channel = 1 + v / 16;
                const int key = o.keys == Keys::wide ? 36 + v % 48 : firstKey (o.keys) + v % 16;
                if (b > 0)
                    midi.addEvent (juce::MidiMessage::noteOff (channel, key), 0);
                midi.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100), 0);
            }

        buffer.clear();
        engine.renderBlock (buffer, midi, settings);
        CALLGRIND_DUMP_STATS;
        maxVoices = std::max (maxVoices, engine.getNumActiveVoices());
    }

    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_STOP_INSTRUMENTATION;
    std::printf ("case=%s onsets keys=%s block=%d blocks=%d strikes=%d voices=%d\n", name.c_str(), keyRange (o.keys),
                 onsetBlock, o.blocks, strikes, maxVoices);
    engine.resetAll();
    engine.setBank (nullptr);
    return 0;
}
} // namespace onsets
} // namespace

int main (int argc, char** argv)
{
    Options options;
    std::string caseName, callgrindCase;
    bool list = false;
    // --per-block (see the perblock section): --seconds S, --block-sizes 32,64,..,
    // --per-block-cases stage,program,fluid, --fifo.
    bool perBlock = false, fifo = false;
    int programNotes = 0;  // --callgrind-program NOTES: see perblock::countProgram
    std::string onsetCase; // --callgrind-onsets NAME [--strikes N]: see onsets::count
    int strikes = 1;
    double perBlockSeconds = 20.0;
    std::vector<int> perBlockSizes { 32, 64, 128, 512 };
    std::vector<std::string> perBlockCases { "stage", "program", "fluid" };

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;

        if (arg == "--list")
            list = true;
        else if (arg == "--above-root")
            return lyr::bench::printAboveRootShares();
        else if (arg == "--case" && hasValue)
            caseName = argv[++i];
        else if (arg == "--callgrind" && hasValue)
            callgrindCase = argv[++i];
        else if (arg == "--blocks" && hasValue)
            options.blocks = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--runs" && hasValue)
            options.runs = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--cpu" && hasValue)
            options.cpu = std::atoi (argv[++i]);
        else if (arg == "--keys" && hasValue && std::strcmp (argv[i + 1], "near") == 0)
            options.keys = Keys::near, ++i;
        else if (arg == "--keys" && hasValue && std::strcmp (argv[i + 1], "below") == 0)
            options.keys = Keys::below, ++i;
        else if (arg == "--keys" && hasValue && std::strcmp (argv[i + 1], "wide") == 0)
            options.keys = Keys::wide, ++i;
        else if (arg == "--keys" && hasValue && parseAboveKeys (argv[i + 1], options.keys))
            ++i;
        else if (arg == "--soundfont" && hasValue)
            options.soundFont = argv[++i];
        else if (arg == "--callgrind-program" && hasValue)
            programNotes = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--callgrind-onsets" && hasValue)
            onsetCase = argv[++i];
        else if (arg == "--strikes" && hasValue)
            strikes = std::max (1, std::atoi (argv[++i]));
        else if (arg == "--per-block")
            perBlock = true;
        else if (arg == "--fifo")
            fifo = true;
        else if (arg == "--seconds" && hasValue)
            perBlockSeconds = std::max (0.1, std::atof (argv[++i]));
        else if (arg == "--block-sizes" && hasValue)
            perBlockSizes = perblock::parseInts (argv[++i]);
        else if (arg == "--per-block-cases" && hasValue)
        {
            perBlockCases.clear();
            for (const auto& c : juce::StringArray::fromTokens (argv[++i], ",", ""))
                perBlockCases.push_back (c.toStdString());
        }
        else
        {
            std::fprintf (stderr, "usage: %s [--list] [--case NAME | --callgrind NAME] [--blocks N] [--runs N] "
                                  "[--cpu N] [--keys near|below|wide|above] [--soundfont PATH]\n"
                                  "       %s --per-block [--seconds S] [--block-sizes 32,64,128,512] "
                                  "[--per-block-cases stage,program,fluid] [--fifo] [--cpu N]\n"
                                  "       %s --callgrind-program NOTES [--blocks N]\n"
                                  "       %s --callgrind-onsets NAME [--strikes N] [--blocks N] [--keys ...]\n",
                          argv[0], argv[0], argv[0], argv[0]);
            return 2;
        }
    }

    if (options.cpu >= 0)
        pinTo (options.cpu);

    if (programNotes > 0)
        return perblock::countProgram (programNotes, options.blocks);

    if (! onsetCase.empty())
        return onsets::count (onsetCase, options, strikes);

    if (perBlock)
        return perblock::run (options, perBlockSeconds, perBlockSizes, perBlockCases, fifo);

    const auto cases = allCases();

    if (list)
    {
        for (const auto& c : cases)
            std::printf ("%s\t%s\n", c.name, c.what);
        return 0;
    }

    if (! callgrindCase.empty())
    {
        runUnderCallgrind (*findCase (cases, callgrindCase), options);
        return 0;
    }

    std::printf ("# 48 kHz, block %d, %d warm-up blocks, then %d counted blocks; wall time is the minimum of %d runs.\n"
                 "# Ours: one looped 48 kHz sample, root key 60, keys %s.\n"
                 "# Counted: clearing the output, rendering every voice and mixing it; nothing subtracted.\n",
                 blockSize, warmUpBlocks, options.blocks, options.runs, keyRange (options.keys));

    for (const auto& c : cases)
        if (caseName.empty() || caseName == c.name)
            printWallTime (c, options);

    return 0;
}
