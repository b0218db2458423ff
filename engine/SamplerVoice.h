#pragma once

#include "engine/CutoffGlide.h"
#include "engine/EnvelopeGenerator.h"
#include "engine/OnsetRamp.h"
#include "engine/VoiceEngineSettings.h"
#include "engine/VoiceFilter.h"
#include "engine/VoiceLfo.h"
#include "engine/VoiceTraceFrame.h"
#include "shared/ToneChoices.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace lyr
{
namespace readkernels
{
class StretchedTableCache;
class StretchedWeightTable;
} // namespace readkernels

struct SampleBank;
struct BankSample;
struct BankRegion;

// One voice of the sampler: plays one region's sample at a pitch with its own
// envelopes, LFO and filter, and adds itself into the output.
//
// Threads: owned by the voice engine; the audio thread calls everything after
// construction. prepare runs while the host is not processing. A voice holds one
// reference on the bank it plays while active and drops it (never frees) on stop.
class SamplerVoice
{
public:
    SamplerVoice();
    ~SamplerVoice();

    SamplerVoice (const SamplerVoice&) = delete;
    SamplerVoice& operator= (const SamplerVoice&) = delete;

    // Allocates the filter state; message thread while not processing.
    void prepare (double sampleRate, int maximumBlockSize);

    // The tables its fixed-step reads above the source rate go through, shared with the
    // engine's other voices; without them (null) those reads go the exact way. Message
    // thread while not processing.
    void useStretchedTables (readkernels::StretchedTableCache* cache) noexcept;

    // Starts the region from the beginning, taking a reference on the bank. A region
    // whose sample index is outside the bank leaves the voice stopped.
    void start (SampleBank* bank, const BankRegion* region, int channel, int note, float velocity,
                std::uint64_t serial, const VoiceEngineSettings& settings) noexcept;

    // Back to the stopped state at once, dropping the bank reference.
    void stop() noexcept;

    // The key went up with no pedal holding it: both envelopes enter their release.
    void release() noexcept;

    // Starts the retrigger cut-off fade of the given length (in samples).
    void startRetriggerFade (std::int32_t lengthSamples, std::int32_t curve) noexcept;

    // Adds this voice into buffer over [startSample, startSample + numSamples).
    // May stop the voice part-way when its envelope or retrigger fade ends.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                 const VoiceEngineSettings& settings) noexcept;

    // The same as render, one sample at a time through every step: the plain form
    // the run-wise render is checked against. It stays beside render because it is
    // built from the same private per-sample steps that render's runs fall back on at
    // the loop's crossfade and the buffer's edges; outside the class it would need a
    // friend or those steps made public.
    void renderPerSample (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                          const VoiceEngineSettings& settings) noexcept;

    // Cutoff, resonance and type of the voice filter for the current settings.
    void updateFilter (const VoiceEngineSettings& settings) noexcept;

    // LFO output now, -1..1 (0 during the LFO delay or when it has no depth).
    double lfoValue (const VoiceEngineSettings& settings) const noexcept;

    // How the live curves see this voice.
    VoiceTraceSlot traceSlot (const VoiceEngineSettings& settings) const noexcept;

    // Loudness used to pick the quietest voice to take over.
    float currentLoudness() const noexcept { return ampEnvelope.getValue() * retriggerFadeGain * velocityGain; }

    // Releasable voices may be taken over before held ones.
    bool isReleasable() const noexcept
    {
        return retriggerFadeActive || ampEnvelope.isReleasing() || ! notReleased;
    }

    bool isActive() const noexcept { return active; }
    bool isKeyHeld() const noexcept { return keyHeld; }
    bool isNotReleased() const noexcept { return notReleased; }
    bool isSustainedByPedal() const noexcept { return sustainedByPedal; }
    bool hasSampleEnded() const noexcept { return sampleEnded; }
    bool isRetriggerFadeActive() const noexcept { return retriggerFadeActive; }
    int getNote() const noexcept { return note; }
    int getChannel() const noexcept { return channel; }
    std::uint64_t getSerial() const noexcept { return serial; }
    double getPosition() const noexcept { return position; }
    double getPitchRatio() const noexcept { return pitchRatio; }
    float getVelocityGain() const noexcept { return velocityGain; }
    float getRegionGain() const noexcept { return regionGain; }
    const SampleBank* getBank() const noexcept { return bank; }
    const EnvelopeGenerator& getAmpEnvelope() const noexcept { return ampEnvelope; }
    const EnvelopeGenerator& getFilterEnvelope() const noexcept { return filterEnvelope; }

    // Key-state changes made by the engine's note-off, pedal and cut-off handling.
    void setKeyHeld (bool held) noexcept { keyHeld = held; }
    void setSustainedByPedal (bool sustained) noexcept { sustainedByPedal = sustained; }
    void clearKeyState() noexcept
    {
        keyHeld = false;
        notReleased = false;
        sustainedByPedal = false;
    }

private:
    struct Span;
    struct SpanState;
    struct Modulation;
    struct RunArrays;

    // Runs of at most this many samples share stack arrays between render's steps.
    static constexpr int runLength = VoiceLfo::maximumRun;

    // What render and renderPerSample do before their first sample.
    void beginSpan (const VoiceEngineSettings& settings) noexcept;

    // One run of at most runLength samples, each step over the whole run in turn.
    // Returns the samples rendered; stops the voice after the sample on which it ends.
    int renderRun (const Span& span, SpanState& state, int offset, int count) noexcept;

    // The steps of a run, in order, over its arrays. envelopeRun returns how many of
    // count samples the voice lasts and sets ends when it ends on the last of them.
    int envelopeRun (const Span& span, RunArrays& run, int count, bool& ends) noexcept;
    void retriggerFadeRun (float* amp, int count) noexcept;
    void gainRun (const Span& span, RunArrays& run, int count) noexcept;
    void filterRun (const Span& span, SpanState& state, RunArrays& run, int count) noexcept;
    static void writeRun (const Span& span, const RunArrays& run, int offset, int count) noexcept;

    // The reads and moves of a run: input frames into x and, where the source rate is
    // not fixed, each sample's rate into rates.
    int readRun (const Span& span, const double* lfoRatios, double* rates, float (*x)[runLength], int count) noexcept;

    // The same for fixed-rate nearest and linear reads; stops short of count only when
    // the sample ends.
    template <int channels, bool linear, bool pitchModulated>
    int readDirectRun (const Span& span, const double* lfoRatios, float (*x)[runLength], int count) noexcept;

    // The same for fixed-rate windowed reads, through the table readers at or below the
    // source rate and the stretched reader above it; stops short of count when the
    // sample ends, or at once (returning 0) when the tables are not built.
    template <int channels, bool pitchModulated>
    int readWindowedRun (const Span& span, const double* lfoRatios, float (*x)[runLength], int count) noexcept;

    // The table of the run's fixed step above the source rate, or null.
    readkernels::StretchedWeightTable* stretchedTableFor (SampleInterpolationMode mode, int firOrder, double step) noexcept;
    void releaseStretchedTable() noexcept;

    // The steps of render, in the order each sample takes them.
    Span planSpan (juce::AudioBuffer<float>& buffer, int startSample, const VoiceEngineSettings& settings) noexcept;
    Modulation modulate (const Span& span) noexcept;
    void read (const Span& span, double step, float* x) const noexcept;
    void followCutoff (const Span& span, SpanState& state, float filterLevel) noexcept;
    float glidedCutoff (const Span& span, float filterLevel, float offsetOctaves) const noexcept;
    void filterGlidingRun (const Span& span, SpanState& state, const float* level, float (*x)[runLength], int n) noexcept;
    float shape (const Span& span, int channel, float value, double rate) noexcept;
    void filterAndWrite (const Span& span, int channel, int index, float value) noexcept;
    void advance (const Span& span, double step) noexcept;

    // Where a run's reads change course: the loop's crossfade starts at fadeFrom, a move
    // reaching eventAt wraps or ends the sample, and reads below plainBelow take no
    // clamping and meet neither.
    struct RunLimits
    {
        double fadeFrom = 0.0;
        double eventAt = 0.0;
        double plainBelow = 0.0;
    };

    static RunLimits runLimits (const Span& span) noexcept;

    void wrapOrEnd (const Span& span, double& pos) noexcept;

    EnvelopeSettings amplitudeSettingsFor (const VoiceEngineSettings& settings) const noexcept;
    EnvelopeSettings filterSettingsFor (const VoiceEngineSettings& settings) const noexcept;
    void clearSmoother() noexcept;
    void setFilterCutoff (float cutoffHz) noexcept;

    SampleBank* bank = nullptr;
    const BankSample* sample = nullptr;
    readkernels::StretchedTableCache* stretchedTables = nullptr;
    readkernels::StretchedWeightTable* stretchedTable = nullptr;
    double steadyStep = 0.0; // the step of the last run above the source rate
    const BankRegion* region = nullptr;
    EnvelopeGenerator ampEnvelope;
    EnvelopeGenerator filterEnvelope;
    VoiceFilter filter;
    VoiceLfo lfo;
    CutoffGlide cutoffGlide;
    OnsetRamp onsetRamp;
    double outputSampleRate = 44100.0;
    double position = 0.0;
    double pitchRatio = 1.0;
    std::uint64_t rateSegmentCursor = 0;
    float velocityGain = 0.0f;
    float velocity = 1.0f;
    float regionGain = 1.0f;
    std::uint64_t serial = 0;
    int note = -1;
    int channel = 1;
    bool active = false;
    bool keyHeld = false;
    bool notReleased = false;
    bool sustainedByPedal = false;
    bool sampleEnded = false;
    bool retriggerFadeActive = false;
    std::int32_t retriggerFadeLength = 1;
    std::int32_t retriggerFadePosition = 0;
    float retriggerFadeGain = 1.0f;
    float smootherState[2] = { 0.0f, 0.0f };
    bool smootherPrimed[2] = { false, false };
    double smootherRate = -1.0;
    float smootherCoefficient = 1.0f;
    std::int32_t retriggerFadeCurve = 1;
    std::int32_t filterTypeInUse = 0;
    std::int32_t interpolationModeInUse = 1;
};
} // namespace lyr
