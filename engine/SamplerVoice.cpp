#include "engine/SamplerVoice.h"

#include "engine/SampleReadKernels.h"
#include "engine/SourceRate.h"
#include "shared/ToneChoices.h"
#include "engine/VelocityResponse.h"
#include "shared/SampleBank.h"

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

// sin(2 pi phase) for a phase in 0..1, by quadrant symmetry and a Taylor series that
// is exact to about 1e-13 on the remaining quarter wave: far cheaper per sample than
// the library sine, and far below anything audible in an LFO.
double lfoSine (double phase) noexcept
{
    double t = phase - std::floor (phase + 0.5); // -0.5 .. 0.5
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;

    const double x = 2.0 * pi * t;
    const double x2 = x * x;
    double r = 1.0 - x2 * (1.0 / 272.0);
    r = 1.0 - x2 * (1.0 / 210.0) * r;
    r = 1.0 - x2 * (1.0 / 156.0) * r;
    r = 1.0 - x2 * (1.0 / 110.0) * r;
    r = 1.0 - x2 * (1.0 / 72.0) * r;
    r = 1.0 - x2 * (1.0 / 42.0) * r;
    r = 1.0 - x2 * (1.0 / 20.0) * r;
    r = 1.0 - x2 * (1.0 / 6.0) * r;
    return x * r;
}

// (2 / pi) asin (sin (2 pi phase)) written out: the triangle through 0, 1, 0, -1.
double lfoTriangle (double phase) noexcept
{
    if (phase < 0.25)
        return 4.0 * phase;
    if (phase < 0.75)
        return 2.0 - 4.0 * phase;
    return 4.0 * phase - 4.0;
}

double lfoShape (double phase, std::int32_t waveform) noexcept
{
    return choiceOf<LfoWaveform> (waveform) == LfoWaveform::triangle ? lfoTriangle (phase) : lfoSine (phase);
}

// 2^(cents / 1200) for an LFO pitch offset of at most two octaves either way: a table
// of 2^(k / 1024) for k = -2048 .. 2048 and a three-term series for the remainder
// (below 1/2048 of an octave), exact to about 1e-15 relative and much cheaper per
// sample than the library's exp2.
struct OctaveTable
{
    static constexpr int stepsPerOctave = 1024;
    static constexpr int reach = 2 * stepsPerOctave;
    double power[2 * reach + 1];

    OctaveTable() noexcept
    {
        for (int k = -reach; k <= reach; ++k)
            power[k + reach] = std::exp2 ((double) k / stepsPerOctave);
    }
};

const OctaveTable octaveTable;

double ratioForCents (double cents) noexcept
{
    const double octaves = cents * (1.0 / 1200.0);
    const double scaled = octaves * OctaveTable::stepsPerOctave;

    if (! (std::abs (scaled) <= (double) OctaveTable::reach))
        return std::exp2 (octaves);

    const int k = (int) (scaled + (scaled >= 0.0 ? 0.5 : -0.5));
    const double r = (octaves - (double) k / OctaveTable::stepsPerOctave) * 0.69314718055994530942; // ln 2
    const double series = 1.0 + r * (1.0 + r * (0.5 + r * (1.0 / 6.0)));
    return octaveTable.power[k + OctaveTable::reach] * series;
}

std::uint64_t lfoDelaySamples (const VoiceEngineSettings& s, double outputRate) noexcept
{
    const double samples = std::max (0.0, (double) s.lfoDelayMs * outputRate * 0.001);
    return samples >= 1.8e19 ? (std::uint64_t) 1.8e19 : (std::uint64_t) samples;
}

bool lfoHasDepth (const VoiceEngineSettings& s) noexcept
{
    return ! (s.lfoPmdCents <= 0.0f && s.lfoAmd <= 0.0f);
}

float roundHalfAwayFromZero (float v) noexcept
{
    return std::round (v);
}
} // namespace

SamplerVoice::SamplerVoice() = default;

SamplerVoice::~SamplerVoice()
{
    stop();
}

void SamplerVoice::prepare (double sampleRate, int maximumBlockSize)
{
    outputSampleRate = std::max (sampleRate, 1.0);
    ampEnvelope.prepare (outputSampleRate);
    filterEnvelope.prepare (outputSampleRate);
    filter.prepare ({ outputSampleRate, (juce::uint32) std::max (maximumBlockSize, 1), 2 });
    stop();
}

void SamplerVoice::stop() noexcept
{
    SampleBank::releaseRealtimeReference (bank);
    bank = nullptr;
    sample = nullptr;
    region = nullptr;
    ampEnvelope.reset();
    filterEnvelope.reset();
    filter.reset();
    position = 0.0;
    pitchRatio = 1.0;
    lfoPhase = 0.0;
    lfoSampleCounter = 0;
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
    lfoRatioCents = 0.0;
    lfoRatioValue = 1.0;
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

    pitchRatio = std::pow (2.0, ((double) region->coarseTuneSemitones + (double) note - (double) sample->rootMidiNote
                                 + (double) region->tuneCents / 100.0) / 12.0);

    velocity = std::clamp (newVelocity, 0.0f, 1.0f);
    velocityGain = velocityCurveGain (velocity, s.velocityCurve, s.velocitySensitivity);
    regionGain = region->gainDb > -100.0f ? std::pow (10.0f, region->gainDb * 0.05f) : 0.0f;

    active = true;
    keyHeld = true;
    notReleased = true;
    sustainedByPedal = false;
    sampleEnded = false;
    lfoPhase = 0.0;
    lfoSampleCounter = 0;
    rateSegmentCursor = 0;
    filter.reset();
    filterTypeInUse = s.filterType;
    interpolationModeInUse = s.sampleInterpolationMode;
    updateFilter (s);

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

void SamplerVoice::setFilterCutoff (float cutoffHz) noexcept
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
    setFilterCutoff (base < minimumCutoffHz ? minimumCutoffHz
                                            : std::min (base, (float) (maximumCutoffFraction * outputSampleRate)));

    const float resonance = std::clamp (s.filterQ, 0.2f, 12.0f);
    if (resonance != filter.getResonance())
        filter.setResonance (resonance);

    using Response = juce::dsp::StateVariableTPTFilterType;
    Response type = filter.getType();

    switch (choiceOf<FilterType> (s.filterType))
    {
        case FilterType::bypass:
        case FilterType::lowPass: type = Response::lowpass; break;
        case FilterType::highPass: type = Response::highpass; break;
        case FilterType::bandPass: type = Response::bandpass; break;
        default: break;
    }

    if (type != filter.getType())
        filter.setType (type);
}

double SamplerVoice::lfoValue (const VoiceEngineSettings& s) const noexcept
{
    if (lfoSampleCounter < lfoDelaySamples (s, outputSampleRate) || ! lfoHasDepth (s))
        return 0.0;

    return lfoShape (lfoPhase, s.lfoWaveform);
}

void SamplerVoice::render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                           const VoiceEngineSettings& s) noexcept
{
    if (! active || sample == nullptr || numSamples < 1)
        return;

    ampEnvelope.setParameters (amplitudeSettingsFor (s));
    filterEnvelope.setParameters (filterSettingsFor (s));
    updateFilter (s);

    if (s.sampleInterpolationMode != interpolationModeInUse)
    {
        clearSmoother();
        interpolationModeInUse = s.sampleInterpolationMode;
    }

    const int channels = std::min (2, buffer.getNumChannels());
    float* outputs[2] = { channels > 0 ? buffer.getWritePointer (0) : nullptr,
                          channels > 1 ? buffer.getWritePointer (1) : nullptr };

    // A mono sample feeds both output channels the same input through identical
    // smoother and filter states, so its first channel is computed once and copied.
    const bool sharedChannels = sample->numChannels == 1 && channels == 2;
    const int computedChannels = sharedChannels ? 1 : channels;
    const int readChannels = std::max (computedChannels, 1);

    const double outputRate = outputSampleRate;
    const double frameCount = (double) sample->channelData[0].size();
    const bool fixedRate = sample->rateSegments.empty();

    const std::int32_t quantisationLevels = s.envelopeQuantizationLevels;
    const bool quantiseEnvelope = quantisationLevels >= 2;
    const float quantisationSteps = (float) (quantisationLevels - 1);

    const bool lfoOn = s.lfoEnabled;
    const bool lfoDepth = lfoHasDepth (s);
    const std::uint64_t lfoDelay = lfoDelaySamples (s, outputRate);
    const double pitchDepthCents = (double) std::clamp (s.lfoPmdCents, 0.0f, 2400.0f);
    const std::int32_t pitchStepCents = s.lfoPitchQuantizationCents;
    const float amplitudeDepth = std::clamp (s.lfoAmd, 0.0f, 1.0f);
    const double lfoIncrement = (double) std::clamp (s.lfoRateHz, 0.01f, 30.0f) / outputRate;

    // The sine LFO runs as a rotating phasor within the span, one complex multiply per
    // sample instead of a sine, started from the exact phase at every span (drift over
    // a span stays near 1e-12).
    const bool sineLfo = lfoOn && choiceOf<LfoWaveform> (s.lfoWaveform) != LfoWaveform::triangle;
    double lfoSin = 0.0, lfoCos = 1.0, turnSin = 0.0, turnCos = 1.0;

    if (sineLfo)
    {
        lfoSin = lfoSine (lfoPhase);
        lfoCos = lfoSine (lfoPhase + 0.25 >= 1.0 ? lfoPhase - 0.75 : lfoPhase + 0.25);
        turnSin = std::sin (2.0 * pi * lfoIncrement);
        turnCos = std::cos (2.0 * pi * lfoIncrement);
    }

    const double standardRatio = std::clamp (s.standardPitchRatio, 0.5, 2.0);

    const bool requantise = s.sampleBitDepth < std::min (sample->storageBitDepth, 16);
    const float requantiseLevels = (float) ((1 << (std::clamp (s.sampleBitDepth, 4, 16) - 1)) - 1);

    const auto mode = choiceOf<SampleInterpolationMode> (s.sampleInterpolationMode);
    const int firOrder = s.sampleFirOrder;
    const bool smoothing = mode == SampleInterpolationMode::heldSmoothed;

    const float* channelData[2] = { sample->channelData[0].data(),
                                    sample->numChannels == 1 ? sample->channelData[0].data() : sample->channelData[1].data() };
    const auto directFrames = (std::int64_t) sample->channelData[0].size();
    const bool linearRead = ! (mode == SampleInterpolationMode::nearest || mode == SampleInterpolationMode::heldSmoothed);
    const bool equalLengths = readChannels == 1 || sample->numChannels == 1
                              || sample->channelData[1].size() == sample->channelData[0].size();
    const bool directRead = ! readkernels::usesTapWeights (mode, firOrder) && directFrames > 0 && equalLengths;

    const bool filterOn = s.filterEnabled && choiceOf<FilterType> (s.filterType) != FilterType::bypass;
    const bool cutoffFollowsEnvelope = filterOn && s.filterEnvelopeAmountOctaves != 0.0f;
    const float envelopeOctaves = std::clamp (s.filterEnvelopeAmountOctaves, -10.0f, 10.0f);
    const float cutoffVelocityFactor = filterVelocityFactor (velocity, s.filterVelocityMinimumPercent,
                                                             s.filterVelocityMode, s.filterCutoffHz);
    const float maximumCutoff = (float) (maximumCutoffFraction * outputRate);
    float lastCutoffEnvelope = std::numeric_limits<float>::quiet_NaN();

    const bool looping = sample->loopEnabled;
    const double loopStart = (double) sample->loopStartFrame;
    const double loopEnd = (double) sample->loopEndFrame;
    const double crossfade = (double) sample->loopCrossfadeFrames;
    const double loopBody = loopEnd - (loopStart + crossfade);
    const bool wraps = looping && loopBody > 0.0;
    const bool crossfades = looping && crossfade > 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        float amp = ampEnvelope.nextSample();
        const float filterLevel = filterEnvelope.nextSample();

        if (retriggerFadeActive)
        {
            const float h = std::clamp ((float) (retriggerFadePosition + 1) / (float) retriggerFadeLength, 0.0f, 1.0f);
            const float gain = choiceOf<EnvelopeCurve> (retriggerFadeCurve) != EnvelopeCurve::linear ? 1.0f - EnvelopeGenerator::exponentialShape (h) : 1.0f - h;
            retriggerFadeGain = gain;
            amp *= gain;
        }

        if (quantiseEnvelope)
            amp = roundHalfAwayFromZero (std::clamp (amp, 0.0f, 1.0f) * quantisationSteps) / quantisationSteps;

        double lfoRatio = 1.0;
        float lfoGain = 1.0f;

        if (lfoOn)
        {
            const double l = (lfoSampleCounter < lfoDelay || ! lfoDepth) ? 0.0 : (sineLfo ? lfoSin : lfoTriangle (lfoPhase));
            double cents = pitchDepthCents * l;

            if (pitchStepCents > 0)
                cents = std::round (cents / (double) pitchStepCents) * (double) pitchStepCents;

            if (cents != lfoRatioCents)
            {
                lfoRatioCents = cents;
                lfoRatioValue = ratioForCents (cents);
            }

            lfoRatio = lfoRatioValue;
            lfoGain = std::max (0.0f, amplitudeDepth * (float) l + 1.0f);
        }

        const double rate = fixedRate ? sample->sourceSampleRate : sourceRateAt (*sample, position, rateSegmentCursor);
        const double step = rate / outputRate * pitchRatio * standardRatio * lfoRatio;

        float x[2] = { 0.0f, 0.0f };

        if (! sampleEnded)
        {
            if (crossfades && position >= loopEnd - crossfade && position < loopEnd)
            {
                const double into = position - (loopEnd - crossfade);
                const double t = into / crossfade;
                float head[2], tail[2];
                readSampleFrame (*sample, readChannels, loopStart + into, mode, firOrder, step, head);
                readSampleFrame (*sample, readChannels, position, mode, firOrder, step, tail);

                for (int c = 0; c < readChannels; ++c)
                    x[c] = (float) ((double) head[c] * t + (double) tail[c] * (1.0 - t));
            }
            else if (directRead)
            {
                // Nearest and linear reads of equal-length buffers, without the
                // general reader's dispatch.
                const double p = readkernels::clampPosition (position, directFrames);
                for (int c = 0; c < readChannels; ++c)
                    x[c] = (float) (linearRead ? readkernels::readLinear (channelData[c], directFrames, p)
                                               : readkernels::readNearest (channelData[c], directFrames, p));
            }
            else if (equalLengths)
            {
                readkernels::readFrame (channelData, readChannels, directFrames, position, mode, firOrder, step, x);
            }
            else
            {
                readSampleFrame (*sample, readChannels, position, mode, firOrder, step, x);
            }
        }

        if (cutoffFollowsEnvelope && filterLevel != lastCutoffEnvelope)
        {
            lastCutoffEnvelope = filterLevel;
            const float cutoff = s.filterCutoffHz * std::exp2 (envelopeOctaves * filterLevel * cutoffVelocityFactor);
            setFilterCutoff (cutoff < minimumCutoffHz ? minimumCutoffHz : std::min (cutoff, maximumCutoff));
        }

        for (int c = 0; c < computedChannels; ++c)
        {
            float v = x[c];

            if (requantise)
                v = roundHalfAwayFromZero (std::clamp (v, -1.0f, 1.0f) * requantiseLevels) / requantiseLevels;

            if (smoothing)
            {
                const int k = std::min (c, 1);

                if (! smootherPrimed[k])
                {
                    smootherState[k] = v;
                    smootherPrimed[k] = true;
                }
                else
                {
                    if (rate != smootherRate)
                    {
                        double fc = std::max (rate, 1.0) * 0.45;
                        fc = fc < 20.0 ? 20.0 : std::min (fc, outputRate * 0.45);
                        smootherCoefficient = (float) (1.0 - std::exp (-2.0 * pi * fc / outputRate));
                        smootherRate = rate;
                    }

                    v = smootherState[k] + (v - smootherState[k]) * smootherCoefficient;
                    smootherState[k] = v;
                }
            }

            float y = v * amp * velocityGain * regionGain * lfoGain;

            if (filterOn)
                y = filter.processSample (c, y);

            outputs[c][startSample + i] += y;

            if (sharedChannels)
                outputs[1][startSample + i] += y;
        }

        if (! sampleEnded)
        {
            position += step;

            if (wraps && position >= loopEnd)
            {
                position = std::fmod (position - loopEnd, loopBody) + loopStart + crossfade;
                rateSegmentCursor = 0;
            }

            if (position >= frameCount)
                sampleEnded = true;
        }

        if (lfoOn)
        {
            if (lfoSampleCounter >= lfoDelay)
            {
                lfoPhase += lfoIncrement;
                if (lfoPhase >= 1.0)
                    lfoPhase -= std::floor (lfoPhase);

                const double nextSin = lfoSin * turnCos + lfoCos * turnSin;
                lfoCos = lfoCos * turnCos - lfoSin * turnSin;
                lfoSin = nextSin;
            }

            ++lfoSampleCounter;
        }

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
    slot.lfoPhase = (float) lfoPhase;
    slot.lfoValue = s.lfoEnabled ? (float) lfoValue (s) : 0.0f;
    slot.lfoActive = s.lfoEnabled && lfoSampleCounter >= lfoDelaySamples (s, outputSampleRate) && lfoHasDepth (s);
    return slot;
}
} // namespace lyr
