/*
 * Draws one parameter curve and the voice markers on it, and caches the sampled curve behind a key
 * of every input it depends on. paint draws the background and grid, then calls updateGeometry,
 * which builds a fresh geometry key and rebuilds the paths, envelope and caption only when it
 * differs from the stored one. The markers are placed afterwards from the voice-trace frame, using
 * the envelope and LFO values that the rebuild just stored. Parameter values come from the tree's
 * raw atomics, looked up once in the constructor through the inputIds table, whose order matches
 * Input.
 */
#include "editor/curves/CurveDisplay.h"

#include "editor/curves/CurveFunctions.h"
#include "editor/text/UiTranslations.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace lyr
{
namespace
{
// The parameters a display reads, in the order of the geometry key; "lfoEnabled" only
// gates the LFO markers and is not part of the key.
enum class Input : int
{
    attackMs,
    decayMs,
    sustain,
    releaseMs,
    envelopeCurve,
    envelopeDecayCurve,
    envelopeReleaseCurve,
    envelopeReleaseMinimumLevel,
    envelopeQuantizationLevels,
    filterEnvelopeAttackMs,
    filterEnvelopeDecayMs,
    filterEnvelopeSustain,
    filterEnvelopeReleaseMs,
    filterEnvelopeCurve,
    filterEnvelopeDecayCurve,
    filterEnvelopeReleaseCurve,
    filterVelocityMinimumPercent,
    filterVelocityMode,
    filterCutoffHz,
    lfoWaveform,
    lfoRateHz,
    saturationDriveDb,
    saturationMix,
    saturationOutputDb,
    reverbRoomSize,
    // Stays last so that its index, 25, lies just past the key's parameters: makeGeometryKey
    // copies only indices 0 to 24, so switching the LFO on or off never rebuilds the curve.
    lfoEnabled
};

// Indexed by Input, so an entry moved here without moving its enumerator reads the wrong
// parameter; the constructor's static_assert checks only the count.
constexpr const char* inputIds[] = { "attackMs",
                                     "decayMs",
                                     "sustain",
                                     "releaseMs",
                                     "envelopeCurve",
                                     "envelopeDecayCurve",
                                     "envelopeReleaseCurve",
                                     "envelopeReleaseMinimumLevel",
                                     "envelopeQuantizationLevels",
                                     "filterEnvelopeAttackMs",
                                     "filterEnvelopeDecayMs",
                                     "filterEnvelopeSustain",
                                     "filterEnvelopeReleaseMs",
                                     "filterEnvelopeCurve",
                                     "filterEnvelopeDecayCurve",
                                     "filterEnvelopeReleaseCurve",
                                     "filterVelocityMinimumPercent",
                                     "filterVelocityMode",
                                     "filterCutoffHz",
                                     "lfoWaveform",
                                     "lfoRateHz",
                                     "saturationDriveDb",
                                     "saturationMix",
                                     "saturationOutputDb",
                                     "reverbRoomSize",
                                     "lfoEnabled" };

// Where the parameter values start in the geometry key: after width, height, design
// width, pixel scale, mode and language.
constexpr size_t firstParameterSlot = 6;

const juce::Colour backgroundColour (0xff191e23);
const juce::Colour gridColour (0xff30373e);
const juce::Colour curveColour (0xffe34a46);
const juce::Colour releaseCurveColour = juce::Colour (0xfff3f1ec).withAlpha ((juce::uint8) 0xcc);
const juce::Colour markerHaloColour (0xff11161b);
const juce::Colour heldMarkerColour (0xffe34a46);
const juce::Colour releasingMarkerColour (0xfff3f1ec);
const juce::Colour textColour (0xffaeb5bd);

// Reads from a key rather than from the tree, so a rebuild and the markers use the values the
// cached curve was sampled with. For example, attackMs is Input 0, so it sits in slot 6.
float keyValue (const CurveDisplay::GeometryKey& key, Input input) noexcept
{
    return key[firstParameterSlot + (size_t) input];
}

// Rounds the stored choice: 0.4 rounds to 0 and gives linear, while 0.6 or 2.0 round to a non-zero
// value and give curved.
EnvelopeCurveShape shapeFrom (float choice) noexcept
{
    return std::lround (choice) != 0 ? EnvelopeCurveShape::curved : EnvelopeCurveShape::linear;
}

// NaN never equals anything, so a key holding one always rebuilds.
bool sameKey (const CurveDisplay::GeometryKey& a, const CurveDisplay::GeometryKey& b) noexcept
{
    // Compares every slot, the trailing 0 included; both keys are GeometryKey, so their sizes
    // always agree.
    for (size_t i = 0; i < a.size(); ++i)
        if (! (a[i] == b[i]))
            return false;

    return true;
}

// True only for a line, quadratic or cubic element; a path holding just a start point or a close
// counts as nothing to stroke.
bool hasSegment (const juce::Path& path)
{
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::lineTo || it.elementType == juce::Path::Iterator::quadraticTo
            || it.elementType == juce::Path::Iterator::cubicTo)
            return true;

    return false;
}

// The saturation, velocity-to-cutoff and reverb graphs get neither markers nor the voice counter.
bool drawsVoiceMarkers (CurveMode mode) noexcept
{
    return mode == CurveMode::amplitudeEnvelope || mode == CurveMode::filterEnvelope || mode == CurveMode::lfo;
}

// Fixed at two decimals, so 0.4999 shows as "0.50".
juce::String twoDecimals (float value)
{
    return juce::String (value, 2);
}
} // namespace

CurveDisplay::CurveDisplay (juce::AudioProcessorValueTreeState& tree, const LyrLookAndFeel& laf,
                            const VoiceTraceFrame& frame)
    : parameters (tree), lookAndFeel (laf), traceFrame (frame)
{
    // 25 key parameters plus "lfoEnabled" give 26 ids, and 6 leading slots plus 25 values plus the
    // trailing 0 give the key's 32 floats.
    static_assert (std::size (inputIds) == (size_t) numKeyParameters + 1);
    static_assert (firstParameterSlot + (size_t) numKeyParameters + 1 == (size_t) geometryKeySize);

    for (size_t i = 0; i < parameterValues.size(); ++i)
    {
        // The atomics are looked up once and held for the component's life; an unknown id leaves
        // nullptr, which readParameter turns into 0.
        parameterValues[i] = parameters.getRawParameterValue (inputIds[i]);
        jassert (parameterValues[i] != nullptr); // the layout lacks a parameter the curves need
    }

    setComponentID ("lyr-live-curve");
    // Neither the display nor any child takes mouse clicks, so clicks reach whatever lies beneath.
    setInterceptsMouseClicks (false, false);
    // Reserving one marker per trace slot lets paint push markers without reallocating.
    drawnMarkers.reserve ((size_t) VoiceTraceFrame::maxSlots);
}

CurveDisplay::~CurveDisplay() = default;

float CurveDisplay::getScale() const noexcept
{
    // A width of 280 pixels with a design width of 560 gives 0.5. A design width of 0 or below
    // gives 0, which shrinks strokes, dots and fonts to nothing.
    return curveDesignWidth > 0.0f ? (float) getWidth() / curveDesignWidth : 0.0f;
}

CurvePlotArea CurveDisplay::getPlotArea() const noexcept
{
    return CurvePlotArea::forComponent ((float) getWidth(), (float) getHeight(), getScale());
}

float CurveDisplay::readParameter (int index) const noexcept
{
    const auto* value = parameterValues[(size_t) index];
    // A relaxed load is enough because each value is read on its own and only decides what gets
    // drawn.
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

CurveDisplay::GeometryKey CurveDisplay::makeGeometryKey (float pixelScale) const noexcept
{
    GeometryKey key {};
    key[0] = (float) getWidth();
    key[1] = (float) getHeight();
    key[2] = curveDesignWidth;
    key[3] = pixelScale;
    // The mode and language enter the key as numbers, so switching either forces a rebuild even
    // when no parameter changed.
    key[4] = (float) static_cast<std::int32_t> (mode);
    key[5] = (float) static_cast<std::int32_t> (lookAndFeel.currentLanguage);

    for (int i = 0; i < numKeyParameters; ++i)
        key[firstParameterSlot + (size_t) i] = readParameter (i);

    // Slot 31 is always 0, so it never causes a rebuild by itself.
    key[geometryKeySize - 1] = 0.0f;
    return key;
}

juce::String CurveDisplay::translate (const char* englishText) const
{
    return translateUiText (englishText, lookAndFeel.currentLanguage);
}

void CurveDisplay::updateGeometry (const CurvePlotArea& plot, float pixelScale)
{
    const auto key = makeGeometryKey (pixelScale);

    // keyValid starts false, so the first paint always builds even though geometryKey starts all
    // zero.
    if (keyValid && sameKey (key, geometryKey))
        return;

    geometryKey = key;
    keyValid = true;
    // Both paths are cleared before rebuilding, so a function-curve mode or an empty plot leaves
    // keyUpPath empty instead of keeping the previous envelope's release.
    keyDownPath.clear();
    keyUpPath.clear();
    ++geometryBuilds;
    // The build count is also published as a component property, where it can be read without
    // access to this class.
    getProperties().set ("lyrCurveGeometryBuilds", geometryBuilds);

    // One point per physical pixel across the plot, within bounds.
    const auto resolution = (int) std::lround (std::clamp ((double) pixelScale * (double) plot.width, 400.0, 4096.0));

    // Envelopes fill both paths; every other mode goes through rebuildFunctionCurve. Resolution
    // example: a pixel scale of 2 over a 300-pixel plot gives 600 points, scale 1 over 200 pixels
    // is raised to 400, and scale 3 over 2000 pixels is cut to 4096.
    if (mode == CurveMode::amplitudeEnvelope || mode == CurveMode::filterEnvelope)
        rebuildEnvelope (key, plot, resolution);
    else
        rebuildFunctionCurve (key, plot, resolution);
}

void CurveDisplay::rebuildEnvelope (const GeometryKey& key, const CurvePlotArea& plot, int resolution)
{
    // The amplitude envelope reads its own eight parameters. The filter envelope has no release
    // floor or quantisation parameter, so both are fixed at 0 for it.
    if (mode == CurveMode::amplitudeEnvelope)
    {
        envelope.attackMs = keyValue (key, Input::attackMs);
        envelope.decayMs = keyValue (key, Input::decayMs);
        envelope.sustain = keyValue (key, Input::sustain);
        envelope.releaseMs = keyValue (key, Input::releaseMs);
        envelope.attackCurve = shapeFrom (keyValue (key, Input::envelopeCurve));
        envelope.decayCurve = shapeFrom (keyValue (key, Input::envelopeDecayCurve));
        envelope.releaseCurve = shapeFrom (keyValue (key, Input::envelopeReleaseCurve));
        envelope.releaseMinimumLevel = keyValue (key, Input::envelopeReleaseMinimumLevel);
        // Rounded to a whole count, so 7.6 becomes 8 levels.
        quantisationLevels = (int) std::lround (keyValue (key, Input::envelopeQuantizationLevels));
    }
    else
    {
        envelope.attackMs = keyValue (key, Input::filterEnvelopeAttackMs);
        envelope.decayMs = keyValue (key, Input::filterEnvelopeDecayMs);
        envelope.sustain = keyValue (key, Input::filterEnvelopeSustain);
        envelope.releaseMs = keyValue (key, Input::filterEnvelopeReleaseMs);
        envelope.attackCurve = shapeFrom (keyValue (key, Input::filterEnvelopeCurve));
        envelope.decayCurve = shapeFrom (keyValue (key, Input::filterEnvelopeDecayCurve));
        envelope.releaseCurve = shapeFrom (keyValue (key, Input::filterEnvelopeReleaseCurve));
        envelope.releaseMinimumLevel = 0.0f;
        quantisationLevels = 0;
    }

    // With an empty plot the paths stay cleared, but the envelope and caption are still updated,
    // so the markers and the caption keep working.
    if (! plot.isEmpty())
        buildEnvelopePaths (envelope, quantisationLevels, plot, resolution, keyDownPath, keyUpPath);

    // The key-down time is attack plus decay, so 10 ms and 490 ms show "0.50 s"; the key-up time
    // is the release alone.
    caption = translate ("Key down (red)") + "  " + twoDecimals ((envelope.attackMs + envelope.decayMs) / 1000.0f)
        + " s     /     " + translate ("Key up (white)") + "  " + twoDecimals (envelope.releaseMs / 1000.0f) + " s";
}

void CurveDisplay::rebuildFunctionCurve (const GeometryKey& key, const CurvePlotArea& plot, int resolution)
{
    // Every function curve is built into keyDownPath only; keyUpPath stays as updateGeometry
    // cleared it.
    const auto build = [&] (auto&& levelAt) {
        if (! plot.isEmpty())
            buildFunctionPath (plot, resolution, levelAt, keyDownPath);
    };

    switch (mode)
    {
        case CurveMode::velocityToCutoff:
        {
            const float minimum = keyValue (key, Input::filterVelocityMinimumPercent);
            // Only values above 0.5 select the exponential response, so a stored 0 or 1 maps
            // cleanly to one response or the other.
            const bool exponential = keyValue (key, Input::filterVelocityMode) > 0.5f;
            const float cutoff = keyValue (key, Input::filterCutoffHz);
            build ([=] (float f) { return velocityCutoffRatio (f, minimum, exponential, cutoff); });
            caption = translate ("Velocity 1 - 127 / cutoff ratio");
            break;
        }

        case CurveMode::lfo:
        {
            // A waveform value of 0.5 or more selects triangle; anything lower selects the other
            // waveform.
            const bool triangle = keyValue (key, Input::lfoWaveform) >= 0.5f;
            build ([=] (float f) { return lfoCurveLevel (f, triangle); });
            // Shows one period in seconds, with the rate floored at 0.01 Hz: 4 Hz gives "0.25 s",
            // and 0 Hz gives "100.00 s" instead of dividing by zero.
            caption = translate ("1 cycle / ") + twoDecimals (1.0f / std::max (keyValue (key, Input::lfoRateHz), 0.01f)) + " s";
            break;
        }

        case CurveMode::saturation:
        {
            const float drive = keyValue (key, Input::saturationDriveDb);
            const float mix = keyValue (key, Input::saturationMix);
            const float output = keyValue (key, Input::saturationOutputDb);
            build ([=] (float f) { return saturationTransferLevel (f, drive, mix, output); });
            caption = translate ("Transfer curve / output range +/-")
                + twoDecimals (std::max (saturationOutputGain (output), 1.0f));
            break;
        }

        case CurveMode::amplitudeEnvelope:
        case CurveMode::filterEnvelope:
        case CurveMode::reverb:
        default:
        {
            // Any mode without a graph of its own shows the reverb illustration.
            const float roomSize = keyValue (key, Input::reverbRoomSize);
            build ([=] (float f) { return reverbIllustrationLevel (f, roomSize); });
            caption = translate ("Room illustration / not a measured response");
            break;
        }
    }
}

// The geometry is brought up to date before stroking and before the markers, because both use the
// paths, envelope and key that updateGeometry leaves behind.
void CurveDisplay::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float s = getScale();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f * s);

    const auto plot = CurvePlotArea::forComponent (w, h, s);
    g.setColour (gridColour);

    // Grid lines are one pixel wide at any scale and rounded to whole pixels: four vertical lines
    // split the plot into fifths, and two horizontal lines split it into thirds.
    if (plot.height > 0.0f)
        for (int i = 1; i <= 4; ++i)
            g.fillRect (std::round (plot.left + (float) i * plot.width / 5.0f), plot.top, 1.0f, plot.height);

    if (plot.width > 0.0f)
        for (int j = 1; j <= 2; ++j)
            g.fillRect (plot.left, std::round (plot.top + (float) j * plot.height / 3.0f), plot.width, 1.0f);

    // The physical pixel scale comes from the graphics context, so moving to a screen with a
    // different scale changes the key and resamples the curve.
    updateGeometry (plot, g.getInternalContext().getPhysicalPixelScaleFactor());

    // The paths are stroked only when something is visible, but the geometry above is rebuilt
    // regardless, so the getters stay current.
    if (! g.isClipEmpty())
    {
        // The key-up path is drawn first, so the key-down curve lies over it where the two meet.
        if (hasSegment (keyUpPath))
        {
            g.setColour (releaseCurveColour);
            g.strokePath (keyUpPath, juce::PathStrokeType (1.4f * s, juce::PathStrokeType::curved));
        }

        if (! keyDownPath.isEmpty())
        {
            g.setColour (curveColour);
            g.strokePath (keyDownPath, juce::PathStrokeType (1.8f * s, juce::PathStrokeType::curved));
        }
    }

    // Cleared on every paint, also in modes without markers, so getDrawnMarkers describes only the
    // latest paint.
    drawnMarkers.clear();

    if (drawsVoiceMarkers (mode))
        paintVoiceMarkers (g, plot, s);

    // The caption sits in an 18-unit strip along the bottom, inset 12 units on each side, with its
    // width floored at 0.
    const auto font = lookAndFeel.getUiFont ((int) UiFontRole::arimo, 10.0f * s, false, false);
    g.setColour (textColour);
    g.setFont (font);
    g.drawText (caption, juce::Rectangle<float> (12.0f * s, h - 18.0f * s, std::max (w - 24.0f * s, 0.0f), 18.0f * s),
                juce::Justification::centredLeft, true);
}

void CurveDisplay::paintVoiceMarkers (juce::Graphics& g, const CurvePlotArea& plot, float s)
{
    int count = 0;
    // The count is clamped to the slot array's size. A count of 0 skips straight to the counter,
    // which then shows 0.
    const int slots = std::min ((int) traceFrame.count, VoiceTraceFrame::maxSlots);

    // Age example: a frame stamped 20 ms ago is moved on by 20 ms, one 200 ms old by 50 ms, and
    // one stamped later than clock() by nothing.
    if (slots > 0)
    {
        // A frame a little old is moved on by its age, but never by more than 50 ms.
        const double age = std::clamp (clock() - traceFrame.timeMs, 0.0, 50.0);
        // Whether the LFO is on is read live, since it is not part of the key. Waveform and rate
        // come from the key, so the markers sit on the cycle that was drawn.
        const bool lfoEnabled = readParameter ((int) Input::lfoEnabled) >= 0.5f;
        const bool triangle = keyValue (geometryKey, Input::lfoWaveform) >= 0.5f;
        const float lfoRate = keyValue (geometryKey, Input::lfoRateHz);
        const float halo = 7.2f * s, dot = 5.0f * s;

        for (int i = 0; i < slots; ++i)
        {
            const auto& slot = traceFrame.slots[(size_t) i];
            CurveMarker marker;

            if (mode == CurveMode::lfo)
            {
                // With the LFO off, no voice gets a marker and the counter shows 0.
                if (! lfoEnabled)
                    break;

                // A voice whose LFO is not running is placed at phase 0.
                const float phase = slot.lfoActive ? lfoPhaseAfter (slot.lfoPhase, lfoRate, age) : 0.0f;
                marker.centre = plot.pointAt (phase, lfoCurveLevel (phase, triangle));
            }
            else
            {
                // Voices whose filter envelope is idle are neither drawn nor counted here; the
                // amplitude graph counts every slot.
                if (mode == CurveMode::filterEnvelope && ! slot.filterActive)
                    continue;

                const auto& snapshot = mode == CurveMode::amplitudeEnvelope ? slot.amp : slot.filter;
                // Advances the voice's snapshot by the frame's age, using the envelope and
                // quantisation that this same paint's rebuild stored.
                const auto position = envelopeMarkerPosition (envelope, quantisationLevels, snapshot, age);
                marker.centre = plot.pointAt (position.xFraction, position.level);
                marker.releasing = position.releasing;
            }

            // Counted before duplicates are removed, so the counter shows every voice even when
            // several share one marker.
            ++count;

            // Voices at the same place draw one marker between them.
            const bool seen = std::any_of (drawnMarkers.begin(), drawnMarkers.end(), [&] (const CurveMarker& other) {
                // Uses exact float equality. Voices at the same position and release state share
                // one marker, while a held voice and a releasing voice at the same point are both
                // drawn.
                return other.centre == marker.centre && other.releasing == marker.releasing;
            });

            if (seen)
                continue;

            drawnMarkers.push_back (marker);
            // The halo goes down first and the smaller dot over it. The dot takes the key-down
            // curve's colour while the voice is held and the release colour once it is releasing.
            g.setColour (markerHaloColour);
            g.fillEllipse (juce::Rectangle<float> (halo, halo).withCentre (marker.centre));
            g.setColour (marker.releasing ? releasingMarkerColour : heldMarkerColour);
            g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre (marker.centre));
        }
    }

    // Published as component properties, together with the counter's left edge below, so tooling
    // can read them.
    getProperties().set ("lyrVisibleTraceCount", count);

    const auto w = (float) getWidth();
    // Keeps the counter in a strip about 100 units wide near the right edge: at w = 560 and s = 1,
    // left is 452 and width is 100. Below 116 units of width, left stays at 8 units.
    const float left = std::max (w - 116.0f * s, 0.0f) + 8.0f * s;
    const float width = std::max (w - 16.0f * s, 0.0f) + 8.0f * s - left;
    g.setColour (textColour);
    g.setFont (lookAndFeel.getUiFont ((int) UiFontRole::arimo, 10.0f * s, false, false));
    g.drawText (translate ("Voices") + ": " + juce::String (count), juce::Rectangle<float> (left, 2.0f * s, width, 14.0f * s),
                juce::Justification::centredLeft, true);
    getProperties().set ("lyrVoiceCounterLeft", left);
}
} // namespace lyr
