#pragma once

#include "editor/curves/CurveEnvelope.h"
#include "editor/curves/CurveMode.h"
#include "editor/curves/CurvePlotArea.h"
#include "editor/text/LyrLookAndFeel.h"
#include "engine/VoiceTraceFrame.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace lyr
{
// One voice marker as a paint drew it, in component pixels.
struct CurveMarker
{
    juce::Point<float> centre;
    bool releasing = false;
};

// The graph on the control panel's parameter pages: the curve the current parameter
// values give (an envelope, the velocity-to-cutoff ratio, one LFO cycle, a reverb
// illustration or the saturation transfer curve) with a caption, and for the envelopes
// and the LFO a marker where every sounding voice stands, from the panel's copy of the
// newest voice-trace frame.
//
// The curve is sampled at the plot's width in physical pixels and kept; it is sampled
// again only when the size, the mode, the language or a parameter it depends on
// changes. The markers are placed afresh on every paint, which the panel's frames ask
// for while they move.
//
// Threads: message thread only. It never touches the telemetry ring, only the panel's
// copy, which the panel fills on the same thread; parameter values are read from the
// tree's raw value storage, so a value changed meanwhile only rebuilds the next paint.
class CurveDisplay : public juce::Component
{
public:
    // Every parameter the display reads must be in `parameters`.
    CurveDisplay (juce::AudioProcessorValueTreeState& parameters, const LyrLookAndFeel& lookAndFeel,
                  const VoiceTraceFrame& traceFrame);
    ~CurveDisplay() override;

    void paint (juce::Graphics& g) override;

    // Set by the page whenever it places the display: the graph, and the width in
    // design units the page gave it (the display scales its strokes and texts by its
    // pixel width over this).
    CurveMode mode = CurveMode::amplitudeEnvelope;
    float curveDesignWidth = 560.0f;

    // The clock the frame's time stamp is compared with, in milliseconds.
    using Clock = double (*)();
    void setClock (Clock clockToUse) noexcept { clock = clockToUse; }

    // What the last rebuild made, for the pages' tooling and for tests.
    const juce::Path& getKeyDownPath() const noexcept { return keyDownPath; }
    const juce::Path& getKeyUpPath() const noexcept { return keyUpPath; } // empty but for the envelopes
    const CurveEnvelope& getEnvelope() const noexcept { return envelope; }
    int getQuantisationLevels() const noexcept { return quantisationLevels; }
    const juce::String& getCaption() const noexcept { return caption; }
    int getGeometryBuilds() const noexcept { return geometryBuilds; }

    // The markers the last paint drew, duplicates left out.
    const std::vector<CurveMarker>& getDrawnMarkers() const noexcept { return drawnMarkers; }

    // Where the curve is plotted at the current size and design width.
    CurvePlotArea getPlotArea() const noexcept;

    // The inputs of a rebuild: the size, design width, pixel scale, mode, language,
    // the 25 parameter values and a trailing 0.
    static constexpr int geometryKeySize = 32;
    using GeometryKey = std::array<float, geometryKeySize>;

private:
    static constexpr int numKeyParameters = 25;

    float getScale() const noexcept;
    float readParameter (int index) const noexcept;
    GeometryKey makeGeometryKey (float pixelScale) const noexcept;
    void updateGeometry (const CurvePlotArea& plot, float pixelScale);
    void rebuildEnvelope (const GeometryKey& key, const CurvePlotArea& plot, int resolution);
    void rebuildFunctionCurve (const GeometryKey& key, const CurvePlotArea& plot, int resolution);
    void paintVoiceMarkers (juce::Graphics& g, const CurvePlotArea& plot, float s);
    juce::String translate (const char* englishText) const;

    juce::AudioProcessorValueTreeState& parameters;
    const LyrLookAndFeel& lookAndFeel;
    const VoiceTraceFrame& traceFrame;
    std::array<std::atomic<float>*, numKeyParameters + 1> parameterValues {}; // the key's 25, then "lfoEnabled"
    Clock clock = &juce::Time::getMillisecondCounterHiRes;

    juce::Path keyDownPath;
    juce::Path keyUpPath;
    CurveEnvelope envelope;
    int quantisationLevels = 0;
    juce::String caption;
    GeometryKey geometryKey {};
    bool keyValid = false;
    int geometryBuilds = 0;
    std::vector<CurveMarker> drawnMarkers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveDisplay)
};
} // namespace lyr
