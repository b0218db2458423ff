#include "engine/SamplerVoice.h"

#include "engine/LinearRunReads.h"
#include "engine/MovingCutoff.h"
#include "engine/RoundHalfAway.h"
#include "engine/RunMixing.h"
#include "engine/SourceRate.h"
#include "engine/StretchedTableCache.h"
#include "engine/VelocityResponse.h"
#include "engine/readkernels/SampleReadKernels.h"
#include "shared/SampleBank.h"
#include "shared/ToneChoices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr
{
namespace
{
constexpr double pi = 3.14159265358979323846;

constexpr float minimumCutoffHz = 20.0f;
constexpr double maximumCutoffFraction = 0.475; // of the output rate, safely below Nyquist

// One frame of the direct nearest or linear reads at p, into x0 and, for two channels,
// x1. Inside the plain range the frame and the next lie in the buffer; at its edges
// (`clamped`) p is clamped into it and a read past the last frame reads that frame, as
// readNearest and readLinear do, to the bit.
template <int channels, bool linear, bool clamped>
inline void readDirectFrame (const float* d0, const float* d1, std::int64_t frames, double p, float* x0,
                             float* x1) noexcept
{
    if (clamped)
        p = readkernels::clampPosition (p, frames);

    const auto frame = (std::int64_t) p;
    const std::int64_t next = clamped && frame + 1 >= frames ? frame : frame + 1;
    const double fraction = p - (double) frame;
    auto readFrom = [&] (const float* d) {
        if (! linear)
            return d[frame];

        const double a = (double) d[frame];
        return (float) (a + ((double) d[next] - a) * fraction);
    };

    *x0 = readFrom (d0);
    if (channels == 2)
        *x1 = readFrom (d1);
}
} // namespace

SamplerVoice::SamplerVoice() = default;

SamplerVoice::~SamplerVoice()
{
    stop();
}

void SamplerVoice::prepare (double sampleRate, int /*maximumBlockSize*/)
{
    outputSampleRate = std::max (sampleRate, 1.0);
    ampEnvelope.prepare (outputSampleRate);
    filterEnvelope.prepare (outputSampleRate);
    filter.prepare (outputSampleRate);
    cutoffGlide.prepare (outputSampleRate);
    onsetRamp.prepare (outputSampleRate);
    stop();
}

void SamplerVoice::useStretchedTables (readkernels::StretchedTableCache* cache) noexcept
{
    releaseStretchedTable();
    stretchedTables = cache;
}

void SamplerVoice::releaseStretchedTable() noexcept
{
    if (stretchedTable != nullptr)
        stretchedTables->release (stretchedTable);

    stretchedTable = nullptr;
    steadyStep = 0.0;
}

readkernels::StretchedWeightTable* SamplerVoice::stretchedTableFor (SampleInterpolationMode mode, int firOrder,
                                                                    double step) noexcept
{
    if (stretchedTables == nullptr)
        return nullptr;

    if (stretchedTable != nullptr && stretchedTable->holds (mode, firOrder, step))
        return stretchedTable;

    // Only for a step that held since the last run: a gliding pitch would empty tables
    // for steps it leaves at once, and a note's first run, which holds the most work of
    // a block of new notes, would look for one in vain.
    if (stretchedTable != nullptr)
        stretchedTables->release (stretchedTable);

    stretchedTable = step == steadyStep ? stretchedTables->acquire (mode, firOrder, step) : nullptr;
    steadyStep = step;
    return stretchedTable;
}

void SamplerVoice::stop() noexcept
{
    releaseStretchedTable();
    SampleBank::releaseRealtimeReference (bank);
    bank = nullptr;
    sample = nullptr;
    region = nullptr;
    ampEnvelope.reset();
    filterEnvelope.reset();
    filter.reset();
    cutoffGlide.reset();
    onsetRamp.reset();
    position = 0.0;
    pitchRatio = 1.0;
    lfo.reset();
    rateSegmentCursor = 0;
    velocityGain = 0.0f;
    velocity = 1.0f;
    regionGain = 1.0f;
    serial = 0;
    note = -1;
    channel = 1;
    active = false;
    keyHeld = false;
    notReleased = false;
    sustainedByPedal = false;
    sampleEnded = false;
    retriggerFadeActive = false;
    retriggerFadeLength = 1;
    retriggerFadePosition = 0;
    retriggerFadeGain = 1.0f;
    clearSmoother();
    smootherRate = -1.0;
    smootherCoefficient = 1.0f;
    retriggerFadeCurve = 1;
    filterTypeInUse = 0;
    interpolationModeInUse = 1;
}

void SamplerVoice::clearSmoother() noexcept
{
    smootherState[0] = smootherState[1] = 0.0f;
    smootherPrimed[0] = smootherPrimed[1] = false;
}

EnvelopeSettings SamplerVoice::amplitudeSettingsFor (const VoiceEngineSettings& s) const noexcept
{
    EnvelopeSettings e = s.amplitudeEnvelope;

    if (region != nullptr)
    {
        e.attackMs = std::max (0.0f, region->volumeEnvelopeAttackMultiplier * s.amplitudeEnvelope.attackMs);
        e.decayMs = std::max (0.0f, region->volumeEnvelopeDecayMultiplier * s.amplitudeEnvelope.decayMs);
        e.sustainLevel = std::clamp (region->volumeEnvelopeSustainMultiplier * s.amplitudeEnvelope.sustainLevel, 0.0f, 1.0f);
        e.releaseMs = std::max (0.0f, s.amplitudeEnvelope.releaseMs * region->volumeEnvelopeReleaseMultiplier);
    }

    return e;
}

EnvelopeSettings SamplerVoice::filterSettingsFor (const VoiceEngineSettings& s) const noexcept
{
    EnvelopeSettings e = s.filterEnvelope;
    e.releaseMinimumLevel = 0.0f;

    if (region != nullptr)
    {
        e.attackMs = std::max (0.0f, region->filterEnvelopeAttackMultiplier * s.filterEnvelope.attackMs);
        e.decayMs = std::max (0.0f, region->filterEnvelopeDecayMultiplier * s.filterEnvelope.decayMs);
        e.sustainLevel = std::clamp (region->filterEnvelopeSustainMultiplier * s.filterEnvelope.sustainLevel, 0.0f, 1.0f);
        e.releaseMs = std::max (0.0f, s.filterEnvelope.releaseMs * region->filterEnvelopeReleaseMultiplier);
    }

    return e;
}

void SamplerVoice::start (SampleBank* newBank, const BankRegion* newRegion, int newChannel, int newNote,
                          float newVelocity, std::uint64_t newSerial, const VoiceEngineSettings& s) noexcept
{
    stop();

    if (newBank == nullptr || newRegion == nullptr || newRegion->sampleIndex < 0
        || (size_t) newRegion->sampleIndex >= newBank->samples.size())
        return;

    newBank->referenceCount.fetch_add (1, std::memory_order_seq_cst);
    bank = newBank;
    sample = &newBank->samples[(size_t) newRegion->sampleIndex];
    region = newRegion;
    note = newNote;
    serial = newSerial;
    position = 0.0;
    channel = std::clamp (newChannel, 1, 17);

    const double semitones = (double) region->coarseTuneSemitones + (double) note - (double) sample->rootMidiNote
        + (double) region->tuneCents / 100.0;
    pitchRatio = std::pow (2.0, semitones / 12.0);

    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    velocityGain = velocityCurveGain (velocity, s.velocityCurve, s.velocitySensitivity);
    regionGain = region->gainDb > -100.0f ? std::pow (10.0f, region->gainDb * 0.05f) : 0.0f;

    active = true;
    keyHeld = true;
    notReleased = true;
    sustainedByPedal = false;
    sampleEnded = false;
    lfo.reset();
    rateSegmentCursor = 0;
    filter.reset();
    cutoffGlide.reset();
    filterTypeInUse = s.filterType;
    interpolationModeInUse = s.sampleInterpolationMode;
    updateFilter (s);
    onsetRamp.start (pitchRatio * std::clamp (s.standardPitchRatio, 0.5, 2.0));

    ampEnvelope.trigger (amplitudeSettingsFor (s));
    filterEnvelope.trigger (filterSettingsFor (s));
}

void SamplerVoice::release() noexcept
{
    clearKeyState();
    ampEnvelope.noteOff();
    filterEnvelope.noteOff();
}

void SamplerVoice::startRetriggerFade (std::int32_t lengthSamples, std::int32_t curve) noexcept
{
    retriggerFadeActive = true;
    retriggerFadeLength = std::max (lengthSamples, 1);
    retriggerFadePosition = 0;
    retriggerFadeGain = 1.0f;
    retriggerFadeCurve = curve;
}

inline void SamplerVoice::setFilterCutoff (float cutoffHz) noexcept
{
    // Setting the cutoff recomputes the filter's coefficients; an unchanged one is skipped.
    if (cutoffHz != filter.getCutoffFrequency())
        filter.setCutoffFrequency (cutoffHz);
}

void SamplerVoice::updateFilter (const VoiceEngineSettings& s) noexcept
{
    if (s.filterType != filterTypeInUse)
    {
        filter.reset();
        filterTypeInUse = s.filterType;
    }

    const float base = filterVelocityFactor (velocity, s.filterVelocityMinimumPercent, s.filterVelocityMode, s.filterCutoffHz)
        * s.filterCutoffHz;
    const float cutoff = base < minimumCutoffHz ? minimumCutoffHz
                                                : std::min (base, (float) (maximumCutoffFraction * outputSampleRate));
    setFilterCutoff (cutoff);

    cutoffGlide.retarget (cutoff);
    if (! s.filterEnabled || choiceOf<FilterType> (s.filterType) == FilterType::bypass)
        cutoffGlide.settle();

    const float resonance = std::clamp (s.filterQ, 0.2f, 12.0f);
    if (resonance != filter.getResonance())
        filter.setResonance (resonance);

    using Response = VoiceFilter::Response;
    Response type = filter.getType();

    switch (choiceOf<FilterType> (s.filterType))
    {
        case FilterType::bypass:
        case FilterType::lowPass: type = Response::lowPass; break;
        case FilterType::highPass: type = Response::highPass; break;
        case FilterType::bandPass: type = Response::bandPass; break;
        default: break;
    }

    if (type != filter.getType())
        filter.setType (type);
}

double SamplerVoice::lfoValue (const VoiceEngineSettings& s) const noexcept
{
    return lfo.value (s, outputSampleRate);
}

// What one call of render keeps fixed over its span of samples, worked out once so
// the per-sample steps only test flags.
struct SamplerVoice::Span
{
    float* outputs[2] {};
    int startSample = 0;
    bool sharedChannels = false; // a mono sample computed once and written to both sides
    int computedChannels = 0;
    int readChannels = 1;

    double outputRate = 44100.0;
    double frameCount = 0.0;
    bool fixedRate = true;

    bool quantiseEnvelope = false;
    float quantisationSteps = 0.0f;

    LfoPlan lfo;

    double standardRatio = 1.0;

    bool requantise = false;
    float requantiseLevels = 1.0f;

    SampleInterpolationMode mode = SampleInterpolationMode::linearOrLanczos;
    int firOrder = 0;
    bool smoothing = false;
    const float* channelData[2] {};
    std::int64_t directFrames = 0;
    bool linearRead = true;
    bool equalLengths = true;
    bool directRead = false;

    bool filterOn = false;
    bool cutoffFollowsEnvelope = false;
    float cutoffHz = 0.0f;
    float envelopeOctaves = 0.0f;
    float cutoffVelocityFactor = 1.0f;
    float maximumCutoff = 0.0f;

    bool wraps = false;
    bool crossfades = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
    double crossfade = 0.0;
    double loopBody = 0.0;
};

// What runs through a span and no further: the last envelope level the cutoff
// followed. Kept apart from the plan so the compiler can hold it in a register.
struct SamplerVoice::SpanState
{
    float lastCutoffEnvelope = std::numeric_limits<float>::quiet_NaN();
};

// The gains and pitch factor the envelopes, the retrigger fade and the LFO give one sample.
struct SamplerVoice::Modulation
{
    float amp = 0.0f;
    float filterLevel = 0.0f;
    double lfoRatio = 1.0;
    float lfoGain = 1.0f;
};

inline SamplerVoice::Span SamplerVoice::planSpan (juce::AudioBuffer<float>& buffer, int startSample,
                                                  const VoiceEngineSettings& s) noexcept
{
    Span span;
    const int channels = std::min (2, buffer.getNumChannels());
    span.outputs[0] = channels > 0 ? buffer.getWritePointer (0) : nullptr;
    span.outputs[1] = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    span.startSample = startSample;

    // A mono sample feeds both output channels the same input through identical
    // smoother and filter states, so its first channel is computed once and copied.
    span.sharedChannels = sample->numChannels == 1 && channels == 2;
    span.computedChannels = span.sharedChannels ? 1 : channels;
    span.readChannels = std::max (span.computedChannels, 1);

    span.outputRate = outputSampleRate;
    span.frameCount = (double) sample->channelData[0].size();
    span.fixedRate = sample->rateSegments.empty();

    span.quantiseEnvelope = s.envelopeQuantizationLevels >= 2;
    span.quantisationSteps = (float) (s.envelopeQuantizationLevels - 1);

    span.lfo = lfo.beginSpan (s, span.outputRate);

    span.standardRatio = std::clamp (s.standardPitchRatio, 0.5, 2.0);

    span.requantise = s.sampleBitDepth < std::min (sample->storageBitDepth, 16);
    span.requantiseLevels = (float) ((1 << (std::clamp (s.sampleBitDepth, 4, 16) - 1)) - 1);

    span.mode = choiceOf<SampleInterpolationMode> (s.sampleInterpolationMode);
    span.firOrder = s.sampleFirOrder;
    span.smoothing = span.mode == SampleInterpolationMode::heldSmoothed;
    span.channelData[0] = sample->channelData[0].data();
    span.channelData[1] = sample->numChannels == 1 ? sample->channelData[0].data() : sample->channelData[1].data();
    span.directFrames = (std::int64_t) sample->channelData[0].size();
    span.linearRead = ! (span.mode == SampleInterpolationMode::nearest || span.mode == SampleInterpolationMode::heldSmoothed);
    span.equalLengths = span.readChannels == 1 || sample->numChannels == 1
        || sample->channelData[1].size() == sample->channelData[0].size();
    span.directRead = ! readkernels::usesTapWeights (span.mode, span.firOrder) && span.directFrames > 0
        && span.equalLengths;

    span.filterOn = s.filterEnabled && choiceOf<FilterType> (s.filterType) != FilterType::bypass;
    span.cutoffFollowsEnvelope = span.filterOn && s.filterEnvelopeAmountOctaves != 0.0f;
    span.cutoffHz = s.filterCutoffHz;
    span.envelopeOctaves = std::clamp (s.filterEnvelopeAmountOctaves, -10.0f, 10.0f);
    span.cutoffVelocityFactor = filterVelocityFactor (velocity, s.filterVelocityMinimumPercent, s.filterVelocityMode,
                                                      s.filterCutoffHz);
    span.maximumCutoff = (float) (maximumCutoffFraction * span.outputRate);

    const bool looping = sample->loopEnabled;
    span.loopStart = (double) sample->loopStartFrame;
    span.loopEnd = (double) sample->loopEndFrame;
    span.crossfade = (double) sample->loopCrossfadeFrames;
    span.loopBody = span.loopEnd - (span.loopStart + span.crossfade);
    span.wraps = looping && span.loopBody > 0.0;
    span.crossfades = looping && span.crossfade > 0.0;
    return span;
}

inline SamplerVoice::Modulation SamplerVoice::modulate (const Span& span) noexcept
{
    Modulation m;
    m.amp = ampEnvelope.nextSample();
    m.filterLevel = filterEnvelope.nextSample();

    if (retriggerFadeActive)
    {
        const float h = std::clamp ((float) (retriggerFadePosition + 1) / (float) retriggerFadeLength, 0.0f, 1.0f);
        const float gain = choiceOf<EnvelopeCurve> (retriggerFadeCurve) != EnvelopeCurve::linear
            ? 1.0f - EnvelopeGenerator::exponentialShape (h)
            : 1.0f - h;
        retriggerFadeGain = gain;
        m.amp *= gain;
    }

    if (onsetRamp.isActive())
        m.amp *= onsetRamp.next();

    if (span.quantiseEnvelope)
        m.amp = roundHalfAwayFromZero (std::clamp (m.amp, 0.0f, 1.0f) * span.quantisationSteps) / span.quantisationSteps;

    if (span.lfo.on)
    {
        const LfoOutput out = lfo.current (span.lfo);
        m.lfoRatio = out.ratio;
        m.lfoGain = out.gain;
    }

    return m;
}

inline void SamplerVoice::read (const Span& span, double step, float* x) const noexcept
{
    if (span.crossfades && position >= span.loopEnd - span.crossfade && position < span.loopEnd)
    {
        const double into = position - (span.loopEnd - span.crossfade);
        const double t = into / span.crossfade;
        float head[2], tail[2];
        readSampleFrame (*sample, span.readChannels, span.loopStart + into, span.mode, span.firOrder, step, head);
        readSampleFrame (*sample, span.readChannels, position, span.mode, span.firOrder, step, tail);

        for (int c = 0; c < span.readChannels; ++c)
            x[c] = (float) ((double) head[c] * t + (double) tail[c] * (1.0 - t));
    }
    else if (span.directRead)
    {
        // Nearest and linear reads of equal-length buffers, without the general
        // reader's dispatch.
        const double p = readkernels::clampPosition (position, span.directFrames);
        for (int c = 0; c < span.readChannels; ++c)
            x[c] = (float) (span.linearRead ? readkernels::readLinear (span.channelData[c], span.directFrames, p)
                                            : readkernels::readNearest (span.channelData[c], span.directFrames, p));
    }
    else if (span.equalLengths)
    {
        // A copy, so the span's address never leaves this file and its fields can
        // stay in registers across the loop.
        const float* const data[2] = { span.channelData[0], span.channelData[1] };
        readkernels::readFrame (data, span.readChannels, span.directFrames, position, span.mode,
                                span.firOrder, step, x);
    }
    else
    {
        readSampleFrame (*sample, span.readChannels, position, span.mode, span.firOrder, step, x);
    }
}

inline float SamplerVoice::glidedCutoff (const Span& span, float filterLevel, float offsetOctaves) const noexcept
{
    const float cutoff = span.cutoffFollowsEnvelope
        ? span.cutoffHz * fastExp2 (span.envelopeOctaves * filterLevel * span.cutoffVelocityFactor + offsetOctaves)
        : cutoffGlide.getBaseHz() * fastExp2 (offsetOctaves);
    return cutoff < minimumCutoffHz ? minimumCutoffHz : std::min (cutoff, span.maximumCutoff);
}

inline void SamplerVoice::followCutoff (const Span& span, SpanState& state, float filterLevel) noexcept
{
    if (span.filterOn && cutoffGlide.isGliding())
    {
        setFilterCutoff (glidedCutoff (span, filterLevel, cutoffGlide.next()));
        // The glide leaves the envelope's last cutoff behind: the next level sets it anew.
        state.lastCutoffEnvelope = std::numeric_limits<float>::quiet_NaN();
        return;
    }

    if (! span.cutoffFollowsEnvelope || filterLevel == state.lastCutoffEnvelope)
        return;

    state.lastCutoffEnvelope = filterLevel;
    const float cutoff = span.cutoffHz * fastExp2 (span.envelopeOctaves * filterLevel * span.cutoffVelocityFactor);
    setFilterCutoff (cutoff < minimumCutoffHz ? minimumCutoffHz : std::min (cutoff, span.maximumCutoff));
}

inline float SamplerVoice::shape (const Span& span, int c, float v, double rate) noexcept
{
    if (span.requantise)
        v = roundHalfAwayFromZero (std::clamp (v, -1.0f, 1.0f) * span.requantiseLevels) / span.requantiseLevels;

    if (! span.smoothing)
        return v;

    const int k = std::min (c, 1);

    if (! smootherPrimed[k])
    {
        smootherState[k] = v;
        smootherPrimed[k] = true;
        return v;
    }

    if (rate != smootherRate)
    {
        double fc = std::max (rate, 1.0) * 0.45;
        fc = fc < 20.0 ? 20.0 : std::min (fc, span.outputRate * 0.45);
        smootherCoefficient = (float) (1.0 - std::exp (-2.0 * pi * fc / span.outputRate));
        smootherRate = rate;
    }

    v = smootherState[k] + (v - smootherState[k]) * smootherCoefficient;
    smootherState[k] = v;
    return v;
}

inline void SamplerVoice::filterAndWrite (const Span& span, int c, int i, float y) noexcept
{
    if (span.filterOn)
        y = filter.processSample (c, y);

    span.outputs[c][span.startSample + i] += y;

    if (span.sharedChannels)
        span.outputs[1][span.startSample + i] += y;
}

// After a move that reached the loop's end or the sample's end: the loop wrap, then
// the end test.
inline void SamplerVoice::wrapOrEnd (const Span& span, double& pos) noexcept
{
    if (span.wraps && pos >= span.loopEnd)
    {
        pos = std::fmod (pos - span.loopEnd, span.loopBody) + span.loopStart + span.crossfade;
        rateSegmentCursor = 0;
    }

    if (pos >= span.frameCount)
        sampleEnded = true;
}

inline SamplerVoice::RunLimits SamplerVoice::runLimits (const Span& span) noexcept
{
    RunLimits limits;
    limits.fadeFrom = span.crossfades ? span.loopEnd - span.crossfade : std::numeric_limits<double>::infinity();
    limits.eventAt = span.wraps ? std::min (span.loopEnd, span.frameCount) : span.frameCount;

    // Below this a read needs no clamping (every frame it reads is inside the buffer),
    // is short of the loop's crossfade, and the move after it can reach a wrap or the
    // end only by leaving this range.
    limits.plainBelow = std::min ({ (double) (span.directFrames - 1), limits.fadeFrom, limits.eventAt });
    return limits;
}

inline void SamplerVoice::advance (const Span& span, double step) noexcept
{
    if (! sampleEnded)
    {
        position += step;
        wrapOrEnd (span, position);
    }

    if (span.lfo.on)
        lfo.advance (span.lfo);
}

void SamplerVoice::beginSpan (const VoiceEngineSettings& s) noexcept
{
    ampEnvelope.setParameters (amplitudeSettingsFor (s));
    filterEnvelope.setParameters (filterSettingsFor (s));
    updateFilter (s);

    if (s.sampleInterpolationMode != interpolationModeInUse)
    {
        clearSmoother();
        interpolationModeInUse = s.sampleInterpolationMode;
    }
}

template <int channels, bool linear, bool pitchModulated>
int SamplerVoice::readDirectRun (const Span& span, const double* lfoRatios, float (*x)[runLength], int count) noexcept
{
    // Only the fixed-rate, equal-length nearest and linear reads come here: the step
    // is the same product as the per-sample one, its first three factors held.
    const double baseStep = sample->sourceSampleRate / span.outputRate * pitchRatio * span.standardRatio;
    const std::int64_t frames = span.directFrames;
    const float* const d0 = span.channelData[0];
    const float* const d1 = span.channelData[1];
    const auto [fadeFrom, eventAt, plainBelow] = runLimits (span);
    double pos = position;
    int i = 0;

    auto stepAt = [&] (int k) { return pitchModulated ? baseStep * lfoRatios[k] : baseStep; };

    // Linear runs that stay inside the plain range by a bound on their steps (with room
    // for the sums' rounding; the steps are never negative) read in pairs.
    if (linear && count > 0 && pos >= 0.0 && plainBelow < (double) std::numeric_limits<std::int32_t>::max())
    {
        const double reach = (double) count * (pitchModulated ? span.lfo.greatestRatio : 1.0);

        if (pos + baseStep * reach * (1.0 + 1.0e-9) + 1.0e-6 < plainBelow)
        {
            pos = readkernels::linearReadRun<channels, pitchModulated> (span.channelData, pos, baseStep, lfoRatios,
                                                                        x[0], x[1], count);
            if (pos >= eventAt)
                wrapOrEnd (span, pos);

            position = pos;
            return count;
        }
    }

    // Most runs read every sample inside the plain range: the positions first (the
    // same sums, one after the other), then the reads, which then wait on nothing.
    // The steps are never negative, so the last read is the furthest.
    if (count > 0 && pos >= 0.0)
    {
        double at[runLength + 1];
        at[0] = pos;
        for (int k = 0; k < count; ++k)
            at[k + 1] = at[k] + stepAt (k);

        if (at[count - 1] < plainBelow)
        {
            for (int k = 0; k < count; ++k)
                readDirectFrame<channels, linear, false> (d0, d1, frames, at[k], x[0] + k, x[1] + k);

            pos = at[count];
            if (pos >= eventAt)
                wrapOrEnd (span, pos);

            position = pos;
            return count;
        }
    }

    while (i < count)
    {
        for (; i < count && pos >= 0.0 && pos < plainBelow; ++i)
        {
            readDirectFrame<channels, linear, false> (d0, d1, frames, pos, x[0] + i, x[1] + i);
            pos += stepAt (i);
        }

        if (pos >= eventAt)
        {
            wrapOrEnd (span, pos);
            if (sampleEnded)
                break;
            continue;
        }

        if (i >= count)
            break;

        // The last frame of the buffer, the loop's crossfade, or a negative position.
        if (pos >= fadeFrom && pos < span.loopEnd)
        {
            position = pos;
            float v[2] = { 0.0f, 0.0f };
            read (span, stepAt (i), v);
            x[0][i] = v[0];
            if (channels == 2)
                x[1][i] = v[1];
        }
        else
        {
            readDirectFrame<channels, linear, true> (d0, d1, frames, pos, x[0] + i, x[1] + i);
        }

        pos += stepAt (i);
        ++i;

        if (pos >= eventAt)
        {
            wrapOrEnd (span, pos);
            if (sampleEnded)
                break;
        }
    }

    position = pos;
    return i;
}

template <int channels, bool pitchModulated>
int SamplerVoice::readWindowedRun (const Span& span, const double* lfoRatios, float (*x)[runLength], int count) noexcept
{
    // Only fixed-rate, equal-length windowed reads come here, with the table readers
    // built. The step is the per-sample product, its first three factors held.
    const auto* readers = readkernels::tabledetail::tableReaders.load (std::memory_order_acquire);
    if (readers == nullptr)
        return 0;

    const double baseStep = sample->sourceSampleRate / span.outputRate * pitchRatio * span.standardRatio;

    const int kernel = span.mode == SampleInterpolationMode::windowedSinc ? 1 : 0;
    const auto runReader = readers->readRun[kernel][channels - 1];
    const std::int64_t frames = span.directFrames;
    const int firOrder = span.firOrder;
    const float* const data[2] = { span.channelData[0], span.channelData[1] };
    const auto [fadeFrom, eventAt, plainBelow] = runLimits (span);
    double pos = position;
    int i = 0;

    auto stepAt = [&] (int k) { return pitchModulated ? baseStep * lfoRatios[k] : baseStep; };

    // With the LFO the steps are the run's own; the table reads go only as far as the
    // first above the source rate (that read and what follows take the general read
    // until the next one at or below it).
    double steps[pitchModulated ? runLength : 1];
    if (pitchModulated)
    {
        for (int k = 0; k < count; ++k)
            steps[k] = baseStep * lfoRatios[k];
    }

    // The end of the table reads from i on: the first step above the source rate at or
    // after i, kept while i has not passed it. Where the LFO's bound keeps every step
    // at or below the source rate, that is the run's end without a look.
    int fastEnd = pitchModulated && baseStep * span.lfo.greatestRatio > 1.0 ? -1 : count;
    auto fastEndFrom = [&] (int from) {
        if (pitchModulated && fastEnd < from)
        {
            fastEnd = from;
            while (fastEnd < count && ! (steps[fastEnd] > 1.0))
                ++fastEnd;
        }

        return fastEnd;
    };

    // At a fixed step above the source rate the reads go through the table fitted for
    // that step. A step the LFO moves within a narrow range above the source rate reads
    // through the table of the range's top (see maxMovingTableSpan): the kernel's
    // cut-off then sits a little below the exact one, the position still moves by each
    // sample's own step. A wider range, or one reaching the source rate, reads the
    // exact way.
    readkernels::StretchedWeightTable* table = nullptr;
    if (! pitchModulated && baseStep > 1.0)
        table = stretchedTableFor (span.mode, firOrder, baseStep);
    else if (pitchModulated && baseStep > span.lfo.greatestRatio
             && span.lfo.greatestRatio * span.lfo.greatestRatio <= readkernels::maxMovingTableSpan)
        table = stretchedTableFor (span.mode, firOrder, baseStep * span.lfo.greatestRatio);
    else if (stretchedTable != nullptr)
        releaseStretchedTable();

    while (i < count)
    {
        // Above the source rate the kernel widens with the step: the stretched reader,
        // at or below it the table reader, each as far as its side of the source rate
        // lasts.
        if (table != nullptr)
            i += table->readRun (data, channels, frames, pos, plainBelow, count - i, x[0] + i, x[1] + i,
                                 stretchedTables->allowance(), true, pitchModulated ? steps + i : nullptr);
        else if (stepAt (i) > 1.0)
            i += readkernels::readStretchedRunInLanes (data, channels, frames, pos, baseStep,
                                                       pitchModulated ? steps + i : nullptr, plainBelow, span.mode,
                                                       firOrder, true, count - i, x[0] + i, x[1] + i);
        else
            i += runReader (data, frames, pos, baseStep, pitchModulated ? steps + i : nullptr, plainBelow, firOrder,
                            fastEndFrom (i) - i, x[0] + i, x[1] + i);

        if (pos >= eventAt)
        {
            wrapOrEnd (span, pos);
            if (sampleEnded)
                break;
            continue;
        }

        if (i >= count)
            break;

        // A run that stopped where the step crossed the source rate goes on with the
        // other reader.
        if (pos >= 0.0 && pos < plainBelow)
            continue;

        // The buffer's last frame, the loop's crossfade or a negative position: the
        // general read.
        const double step = stepAt (i);
        position = pos;
        float v[2] = { 0.0f, 0.0f };
        read (span, step, v);
        x[0][i] = v[0];
        if (channels == 2)
            x[1][i] = v[1];

        pos += step;
        ++i;

        if (pos >= eventAt)
        {
            wrapOrEnd (span, pos);
            if (sampleEnded)
                break;
        }
    }

    position = pos;
    return i;
}

int SamplerVoice::readRun (const Span& span, const double* lfoRatios, double* rates, float (*x)[runLength],
                           int count) noexcept
{
    int i = 0;

    if (! sampleEnded && span.fixedRate && span.directRead)
    {
        using Reader = int (SamplerVoice::*) (const Span&, const double*, float (*)[runLength], int) noexcept;
        static constexpr Reader readers[2][2][2] = {
            { { &SamplerVoice::readDirectRun<1, false, false>, &SamplerVoice::readDirectRun<1, false, true> },
              { &SamplerVoice::readDirectRun<1, true, false>, &SamplerVoice::readDirectRun<1, true, true> } },
            { { &SamplerVoice::readDirectRun<2, false, false>, &SamplerVoice::readDirectRun<2, false, true> },
              { &SamplerVoice::readDirectRun<2, true, false>, &SamplerVoice::readDirectRun<2, true, true> } }
        };
        i = (this->*readers[span.readChannels == 2 ? 1 : 0][span.linearRead ? 1 : 0][span.lfo.on ? 1 : 0]) (
            span, lfoRatios, x, count);
    }
    else if (! sampleEnded && span.fixedRate && span.equalLengths && span.directFrames > 0
             && (span.readChannels == 1 || span.readChannels == 2)
             && readkernels::usesTapWeights (span.mode, span.firOrder))
    {
        using Reader = int (SamplerVoice::*) (const Span&, const double*, float (*)[runLength], int) noexcept;
        static constexpr Reader readers[2][2] = {
            { &SamplerVoice::readWindowedRun<1, false>, &SamplerVoice::readWindowedRun<1, true> },
            { &SamplerVoice::readWindowedRun<2, false>, &SamplerVoice::readWindowedRun<2, true> }
        };
        i = (this->*readers[span.readChannels == 2 ? 1 : 0][span.lfo.on ? 1 : 0]) (span, lfoRatios, x, count);
    }

    for (; i < count; ++i)
    {
        const double rate = span.fixedRate ? sample->sourceSampleRate : sourceRateAt (*sample, position, rateSegmentCursor);
        rates[i] = rate;
        // Without the LFO its ratios are not filled: the factor is 1.
        const double step = rate / span.outputRate * pitchRatio * span.standardRatio * (span.lfo.on ? lfoRatios[i] : 1.0);
        float v[2] = { 0.0f, 0.0f };

        if (! sampleEnded)
        {
            read (span, step, v);
            position += step;
            wrapOrEnd (span, position);
        }

        x[0][i] = v[0];
        x[1][i] = v[1];
    }

    return count;
}

// The arrays a run's steps hand on to each other, one value per sample of the run.
struct SamplerVoice::RunArrays
{
    float amp[runLength];        // the amplitude envelope, faded and quantised
    float level[runLength];      // the filter envelope, where the cutoff follows it
    float lfoGains[runLength];   // where the LFO is on
    double lfoRatios[runLength]; // where the LFO is on
    double rates[runLength];     // the source rate of each read, where it is not fixed
    float x[2][runLength];       // each computed channel, from its read to the output
};

// A run while the base cutoff glides after a jump: each sample's own coefficients, as
// followCutoff sets them sample by sample. The glide ends on the new base exactly.
void SamplerVoice::filterGlidingRun (const Span& span, SpanState& state, const float* level, float (*x)[runLength],
                                     int n) noexcept
{
    float offsets[runLength];
    float cutoffs[runLength];
    float gs[runLength];
    float hs[runLength];

    if (n < 1)
        return;

    cutoffGlide.next (offsets, n);

    for (int i = 0; i < n; ++i)
        cutoffs[i] = glidedCutoff (span, span.cutoffFollowsEnvelope ? level[i] : 0.0f, offsets[i]);

    filter.coefficientsForRun (cutoffs, gs, hs, n);

    float* const channels[2] = { x[0], x[1] };
    filter.processRuns (channels, span.computedChannels, gs, hs, n);

    setFilterCutoff (cutoffs[n - 1]);
    state.lastCutoffEnvelope = std::numeric_limits<float>::quiet_NaN();
}

int SamplerVoice::renderRun (const Span& span, SpanState& state, int offset, int count) noexcept
{
    RunArrays run;
    bool ends = false;
    const int n = envelopeRun (span, run, count, ends);

    if (span.lfo.on)
        lfo.renderRun (span.lfo, run.lfoRatios, run.lfoGains, n);

    readRun (span, run.lfoRatios, run.rates, run.x, n);
    gainRun (span, run, n);
    filterRun (span, state, run, n);
    writeRun (span, run, offset, n);

    if (ends)
        stop();
    else if (retriggerFadeActive)
        retriggerFadePosition += n;

    return n;
}

int SamplerVoice::envelopeRun (const Span& span, RunArrays& run, int count, bool& ends) noexcept
{
    // How far the voice lasts in this run: to the sample on which its amplitude
    // envelope goes idle or its retrigger fade ends.
    int n = ampEnvelope.renderUntilIdle (run.amp, count);
    ends = ampEnvelope.isIdle();

    if (retriggerFadeActive && retriggerFadeLength - retriggerFadePosition <= n)
    {
        n = retriggerFadeLength - retriggerFadePosition;
        ends = true;
    }

    // The filter envelope's values matter only to a cutoff that follows it; otherwise
    // it just keeps its place for the trace and for a later amount.
    if (span.cutoffFollowsEnvelope)
        filterEnvelope.render (run.level, n);
    else
        filterEnvelope.skip (n);

    if (retriggerFadeActive)
        retriggerFadeRun (run.amp, n);

    if (onsetRamp.isActive())
        onsetRamp.apply (run.amp, n);

    if (span.quantiseEnvelope)
        for (int i = 0; i < n; ++i)
            run.amp[i] = roundHalfAwayFromZero (std::clamp (run.amp[i], 0.0f, 1.0f) * span.quantisationSteps)
                / span.quantisationSteps;

    return n;
}

void SamplerVoice::retriggerFadeRun (float* amp, int n) noexcept
{
    const bool curved = choiceOf<EnvelopeCurve> (retriggerFadeCurve) != EnvelopeCurve::linear;

    for (int i = 0; i < n; ++i)
    {
        const float h = std::clamp ((float) (retriggerFadePosition + 1 + i) / (float) retriggerFadeLength, 0.0f, 1.0f);
        const float gain = curved ? 1.0f - EnvelopeGenerator::exponentialShape (h) : 1.0f - h;
        retriggerFadeGain = gain;
        amp[i] *= gain;
    }
}

// Requantisation and smoothing, then the envelope's, the voice's and the LFO's gains.
void SamplerVoice::gainRun (const Span& span, RunArrays& run, int n) noexcept
{
    const float voiceGain[2] = { velocityGain, regionGain };

    for (int c = 0; c < span.computedChannels; ++c)
    {
        float* const v = run.x[c];

        if (span.requantise || span.smoothing)
            for (int i = 0; i < n; ++i)
                v[i] = shape (span, c, v[i], span.fixedRate ? sample->sourceSampleRate : run.rates[i]);

        // Without the LFO its gains are not filled: the factor is 1.
        runmixing::applyGains (v, run.amp, voiceGain[0], voiceGain[1], span.lfo.on ? run.lfoGains : nullptr, n);
    }
}

void SamplerVoice::filterRun (const Span& span, SpanState& state, RunArrays& run, int n) noexcept
{
    const float* const level = run.level;
    bool levelHeld = span.cutoffFollowsEnvelope;
    for (int i = 1; i < n && levelHeld; ++i)
        levelHeld = level[i] == level[0];

    if (span.filterOn && cutoffGlide.isGliding())
    {
        filterGlidingRun (span, state, level, run.x, n);
    }
    else if (levelHeld)
    {
        // A sustaining or idle filter envelope: one cutoff for the whole run.
        followCutoff (span, state, level[0]);

        for (int c = 0; c < span.computedChannels; ++c)
            filter.processRun (c, run.x[c], n);
    }
    else if (span.cutoffFollowsEnvelope)
    {
        // The cutoff moves every sample: its coefficients for the whole run first, in
        // loops without a dependency between samples, then each channel's filter.
        float gs[runLength];
        float hs[runLength];
        static_assert (runLength <= movingCutoffMaximumRun);
        MovingCutoffPlan plan;
        plan.cutoffHz = span.cutoffHz;
        plan.envelopeOctaves = span.envelopeOctaves;
        plan.velocityFactor = span.cutoffVelocityFactor;
        plan.minimumHz = minimumCutoffHz;
        plan.maximumHz = span.maximumCutoff;
        plan.inverseResonance = filter.getInverseResonance();
        plan.sampleRate = filter.getSampleRate();
        const float lastCutoff = movingCutoffCoefficients (plan, level, n, gs, hs);

        float* const channels[2] = { run.x[0], run.x[1] };
        filter.processRuns (channels, span.computedChannels, gs, hs, n);

        // The filter keeps the last sample's cutoff, as followCutoff would have left it.
        state.lastCutoffEnvelope = level[n - 1];
        setFilterCutoff (lastCutoff);
    }
    else if (span.filterOn)
    {
        for (int c = 0; c < span.computedChannels; ++c)
            filter.processRun (c, run.x[c], n);
    }
}

void SamplerVoice::writeRun (const Span& span, const RunArrays& run, int offset, int n) noexcept
{
    for (int c = 0; c < span.computedChannels; ++c)
    {
        runmixing::addInto (span.outputs[c] + span.startSample + offset, run.x[c], n);

        if (span.sharedChannels)
            runmixing::addInto (span.outputs[1] + span.startSample + offset, run.x[c], n);
    }
}

void SamplerVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                           const VoiceEngineSettings& s) noexcept
{
    if (! active || sample == nullptr || numSamples < 1)
        return;

    beginSpan (s);
    const Span span = planSpan (buffer, startSample, s);
    SpanState state;

    for (int done = 0; done < numSamples && active;)
        done += renderRun (span, state, done, std::min (runLength, numSamples - done));
}

void SamplerVoice::renderPerSample (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                    const VoiceEngineSettings& s) noexcept
{
    if (! active || sample == nullptr || numSamples < 1)
        return;

    beginSpan (s);

    const Span span = planSpan (buffer, startSample, s);
    SpanState state;

    for (int i = 0; i < numSamples; ++i)
    {
        const Modulation m = modulate (span);

        const double rate = span.fixedRate ? sample->sourceSampleRate : sourceRateAt (*sample, position, rateSegmentCursor);
        const double step = rate / span.outputRate * pitchRatio * span.standardRatio * m.lfoRatio;

        float x[2] = { 0.0f, 0.0f };

        if (! sampleEnded)
            read (span, step, x);

        followCutoff (span, state, m.filterLevel);

        for (int c = 0; c < span.computedChannels; ++c)
            filterAndWrite (span, c, i, shape (span, c, x[c], rate) * m.amp * velocityGain * regionGain * m.lfoGain);

        advance (span, step);

        if (ampEnvelope.isIdle())
        {
            stop();
            return;
        }

        if (retriggerFadeActive && ++retriggerFadePosition >= retriggerFadeLength)
        {
            stop();
            return;
        }
    }
}

VoiceTraceSlot SamplerVoice::traceSlot (const VoiceEngineSettings& s) const noexcept
{
    VoiceTraceSlot slot {};
    slot.serial = serial;
    slot.note = note;

    slot.amp = ampEnvelope.snapshot();
    slot.amp.level *= retriggerFadeGain;

    if (retriggerFadeActive)
    {
        const float p = std::clamp ((float) retriggerFadePosition / (float) retriggerFadeLength, 0.0f, 1.0f);
        slot.amp.timelinePosition = p;
        slot.amp.stageProgress = p;
        slot.amp.releasing = true;
        slot.amp.stage = EnvelopeGenerator::release;
        slot.amp.stageLengthMs = (float) ((double) retriggerFadeLength * 1000.0 / outputSampleRate);
    }

    if (s.envelopeQuantizationLevels > 1)
    {
        const float steps = (float) (s.envelopeQuantizationLevels - 1);
        slot.amp.level = roundHalfAwayFromZero (slot.amp.level * steps) / steps;
    }

    slot.filter = filterEnvelope.snapshot();
    slot.filterActive = s.filterEnabled && choiceOf<FilterType> (s.filterType) != FilterType::bypass;
    slot.lfoPhase = (float) lfo.getPhase();
    slot.lfoValue = s.lfoEnabled ? (float) lfoValue (s) : 0.0f;
    slot.lfoActive = s.lfoEnabled && lfo.isRunning (s, outputSampleRate);
    return slot;
}
} // namespace lyr
