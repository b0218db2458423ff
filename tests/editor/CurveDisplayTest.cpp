// The live curve display: the curves it samples from the parameters (read back from its
// paths and from the pixels it paints), its captions in each language, when it samples
// again, and the voice markers it places from a trace frame, including one the real
// processor published while a note played.

#include "editor/curves/CurveDisplay.h"
#include "editor/curves/CurveEnvelope.h"
#include "processor/VeloranOpalKeysAudioProcessor.h"
#include "support/ScopedConfigHome.h"
#include "support/SyntheticBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using lyr::CurveDisplay;
using lyr::CurveMarker;
using lyr::CurveMode;

namespace
{
// The envelope generator's exponential stage shape, written out here on its own.
float expShape (float x)
{
    // Normalised so that 0 maps to 0 and 1 maps to 1. For example, x = 0.5 gives (1 - e^-2.5) / (1
    // - e^-5) ≈ 0.924, which is curvedHalfway below. Expected levels built from it are worked out
    // separately from the display's own code.
    return (1.0f - std::exp (-5.0f * x)) / (1.0f - std::exp (-5.0f));
}

// Halfway through a curved stage: (1 - e^-2.5) / (1 - e^-5).
constexpr float curvedHalfway = 0.924142f;

// A function-local static holds the fake time. setClock is handed a plain function pointer, which
// cannot carry state, so the tests write this value and readManualClock reads it back.
double& manualNow()
{
    static double now = 0.0;
    return now;
}

double readManualClock()
{
    // Reads the value at each call, so anything assigned to manualNow() before a paint is the time
    // the display sees during that paint.
    return manualNow();
}

// Members are built in declaration order, and display's initialiser uses processor, lookAndFeel
// and *frame. Those three must therefore stay declared above it, or it would be handed unbuilt
// objects.
struct CurveFixture : ::testing::Test
{
    // Declared first, so it is built before the processor and destroyed after it.
    lyr::test::ScopedConfigHome home;
    VeloranOpalKeysAudioProcessor processor;
    lyr::LyrLookAndFeel lookAndFeel;
    // The frame lives on the heap behind a pointer, and display keeps the reference it was given.
    // Tests refill frame->slots in place and the display reads them at the next paint.
    std::unique_ptr<lyr::VoiceTraceFrame> frame = std::make_unique<lyr::VoiceTraceFrame>();
    CurveDisplay display { processor.getParameterTree(), lookAndFeel, *frame };

    // The constructor resets every parameter, then places the display at amplitude-envelope mode
    // and twice its design size: 1176 x 264.
    CurveFixture()
    {
        // The tone defaults, not the first factory program's tone.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        // Place also sets mode and design width, so every test starts from the same state even
        // before it calls place itself.
        place (CurveMode::amplitudeEnvelope, 2.0f);
    }

    // The display at its amplitude-envelope design size (588 x 132) times `scale`.
    void place (CurveMode mode, float scale)
    {
        display.mode = mode;
        display.curveDesignWidth = 588.0f;
        // Bounds are rounded to whole pixels. For example, scale 2 gives 1176 x 264, and scale 1
        // gives 588 x 132.
        display.setBounds (0, 0, juce::roundToInt (588.0f * scale), juce::roundToInt (132.0f * scale));
    }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // setValueNotifyingHost takes a 0 to 1 value, so the plain value goes through the
        // parameter's own range first. ASSERT_NE in this void helper returns only from set, so the
        // calling test carries on after a bad id.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // What the display paints, at `pixelScale` physical pixels per component pixel.
    juce::Image paint (float pixelScale = 1.0f)
    {
        // The image is the component size times pixelScale, rounded. With scale 2.0 and the
        // fixture's bounds this is 2352 x 528.
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) display.getWidth() * pixelScale),
                           juce::roundToInt ((float) display.getHeight() * pixelScale), true);
        juce::Graphics g (image);
        // The scale transform lets the component paint in its own coordinates while the pixels
        // land at the higher density. That is how the display sees a pixel density different from
        // 1.
        g.addTransform (juce::AffineTransform::scale (pixelScale));
        display.paintEntireComponent (g, false);
        return image;
    }

    // Reads the count the display leaves in its properties. A missing property converts to 0, so
    // visibleTraces reads 0 when the display never set it.
    int builds() const { return (int) display.getProperties()["lyrCurveGeometryBuilds"]; }
    int visibleTraces() const { return (int) display.getProperties()["lyrVisibleTraceCount"]; }
};

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    // Only start and line vertices are kept. Control points of curved segments would be skipped,
    // so this reads the display's paths as polylines.
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });

    return points;
}

float levelOf (const lyr::CurvePlotArea& plot, float y)
{
    // Maps a row to a level: 0 on the plot's bottom edge, 1 on its top. For example, y = bottom -
    // height / 2 gives 0.5.
    return (plot.getBottom() - y) / plot.height;
}

// The level of the polyline at `xFraction` of the plot, interpolated along the first
// segment that spans it.
float levelAt (const juce::Path& path, const lyr::CurvePlotArea& plot, float xFraction)
{
    const auto points = pointsOf (path);
    const float x = plot.left + xFraction * plot.width;

    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto a = points[i - 1], b = points[i];

        // The b.x > a.x check skips vertical segments, such as a step at one x, so it never
        // divides by zero. At a shared vertex the earlier segment wins.
        if (a.x <= x && x <= b.x && b.x > a.x)
            return levelOf (plot, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x));
    }

    // NaN when no segment spans x, for example x outside the path. EXPECT_NEAR against NaN fails,
    // so a curve too short shows up as a failure.
    return std::numeric_limits<float>::quiet_NaN();
}

// The mean row of the pixels in column `x` between `top` and `bottom` that `matches`.
template <typename Predicate>
float rowOfCurve (const juce::Image& image, int x, int top, int bottom, Predicate matches)
{
    float sum = 0.0f;
    int count = 0;

    // The row range is clamped to the image, so the 6-pixel widening the callers add above and
    // below the plot cannot read outside it.
    for (int y = std::max (top, 0); y < std::min (bottom, image.getHeight()); ++y)
        if (matches (image.getPixelAt (x, y)))
        {
            sum += (float) y;
            ++count;
        }

    // NaN when no pixel in the column matched. The check for nothing red left of the plot relies
    // on this.
    return count > 0 ? sum / (float) count : std::numeric_limits<float>::quiet_NaN();
}

bool isRed (juce::Colour c)
{
    // Each channel is tested against fixed limits. Blended edge pixels, such as pink from red over
    // white, match neither red nor white.
    return c.getRed() > 170 && c.getGreen() < 130 && c.getBlue() < 130;
}

bool isWhite (juce::Colour c)
{
    return c.getRed() > 170 && c.getGreen() > 170 && c.getBlue() > 170;
}
} // namespace

// The paths are read back as vertices and compared level by level with the shapes the generator's
// formulas give.
TEST_F (CurveFixture, defaultAmplitudeEnvelopeFollowsTheGeneratorsShapes)
{
    // The geometry is sampled during a paint, so the paths and the plot are only filled in after
    // this call.
    paint();
    const auto plot = display.getPlotArea();
    const auto& down = display.getKeyDownPath();
    const auto& up = display.getKeyUpPath();

    // Attack 5 ms, decay 120 ms, sustain 0.8, release 250 ms, all curved: 250 ms across.
    struct Case
    {
        const char* where;
        bool keyUp;
        float xFraction, level, tolerance;
    };

    // Positions are fractions of a 250 ms width. The attack ends at 5 ms, which is 0.02. Halfway
    // down the decay is 5 + 60 = 65 ms, which is 0.26. The decay ends at 125 ms, which is 0.5. The
    // key-up path starts from full level, so halfway through the release it reads 1 -
    // curvedHalfway.
    const Case cases[] = {
        { "note-on", false, 0.0f, 0.0f, 1.0e-4f },
        { "halfway up the attack", false, 0.01f, curvedHalfway, 0.005f },
        { "top of the attack", false, 0.02f, 1.0f, 0.005f },
        { "halfway down the decay", false, 0.26f, 1.0f - 0.2f * curvedHalfway, 0.002f },
        { "end of the decay", false, 0.5f, 0.8f, 1.0e-3f },
        { "sustain", false, 0.75f, 0.8f, 1.0e-4f },
        { "right edge", false, 1.0f, 0.8f, 1.0e-4f },
        { "note-off", true, 0.0f, 1.0f, 1.0e-4f },
        { "halfway through the release", true, 0.5f, 1.0f - curvedHalfway, 0.002f },
        { "end of the release", true, 1.0f, 0.0f, 1.0e-4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        EXPECT_NEAR (levelAt (c.keyUp ? up : down, plot, c.xFraction), c.level, c.tolerance);
    }

    // 250 ms is the release length here, longer than the 125 ms of attack plus decay.
    EXPECT_NEAR (lyr::envelopeTimelineLength (display.getEnvelope()), 250.0f, 1.0e-3f);
    // 0 quantisation levels means the defaults leave the curves unstepped.
    EXPECT_EQ (display.getQuantisationLevels(), 0);
}

TEST_F (CurveFixture, paintedEnvelopeShowsTheCurvesWhereThePathsRun)
{
    const auto image = paint();
    const auto plot = display.getPlotArea();
    // The band is widened by 6 rows each way so that a stroke at level 0 or 1, thicker than one
    // row, is still counted whole.
    const int top = (int) plot.top - 6, bottom = (int) plot.getBottom() + 6;
    const auto column = [&] (float xFraction) { return juce::roundToInt (plot.left + xFraction * plot.width); };
    // The row a level should be painted on, before any rounding.
    const auto rowFor = [&] (float level) { return plot.getBottom() - level * plot.height; };

    EXPECT_NEAR (rowOfCurve (image, column (0.02f), top, bottom, isRed), rowFor (1.0f), 2.5f);
    // Fraction 0.3 of 250 ms is 75 ms, which is 70 ms into the 120 ms decay, so the expected shape
    // is expShape(70 / 120). The tolerance of 2.5 rows allows for stroke width and anti-aliasing.
    EXPECT_NEAR (rowOfCurve (image, column (0.3f), top, bottom, isRed), rowFor (1.0f - 0.2f * expShape (70.0f / 120.0f)), 2.5f);
    EXPECT_NEAR (rowOfCurve (image, column (0.75f), top, bottom, isRed), rowFor (0.8f), 1.5f);
    // The white key-up curve at 0.3 is 75 ms of its 250 ms release, so it reads 1 - expShape(0.3).
    EXPECT_NEAR (rowOfCurve (image, column (0.3f), top, bottom, isWhite), rowFor (1.0f - expShape (0.3f)), 2.5f);

    // Nothing red or white outside the plot but the texts: the curve stays inside it.
    EXPECT_TRUE (std::isnan (rowOfCurve (image, juce::roundToInt (plot.left) - 6, top, bottom, isRed)));
}

TEST_F (CurveFixture, releaseFloorHoldsTheWhiteCurveThenFadesInOneMillisecond)
{
    // The release now stops at 0.3 and is a straight line, because the curve is 0. This makes the
    // levels easy to check.
    set ("envelopeReleaseMinimumLevel", 0.3f);
    set ("envelopeReleaseCurve", 0.0f);
    paint();
    const auto plot = display.getPlotArea();
    const auto& up = display.getKeyUpPath();

    // 250 ms down to 0.3 in a straight line, then the 1 ms fade: 251 ms across.
    EXPECT_NEAR (lyr::envelopeTimelineLength (display.getEnvelope()), 251.0f, 1.0e-3f);
    // Halfway along a straight line from 1 down to 0.3: (1 + 0.3) / 2 = 0.65.
    EXPECT_NEAR (levelAt (up, plot, 125.0f / 251.0f), 0.65f, 1.0e-3f);
    EXPECT_NEAR (levelAt (up, plot, 249.9f / 251.0f), 0.3f, 2.0e-3f);
    // 250.5 ms is halfway into the 1 ms fade from 0.3, so it reads 0.15. The tolerance is wide
    // because the fade spans so few points.
    EXPECT_NEAR (levelAt (up, plot, 250.5f / 251.0f), 0.15f, 0.02f);
    // The last vertex sits at level 0, so the fade ends at silence.
    EXPECT_NEAR (levelOf (plot, pointsOf (up).back().y), 0.0f, 1.0e-4f);
}

TEST_F (CurveFixture, twoQuantisationLevelsLeaveOnlyOffAndFullOnBothCurves)
{
    set ("envelopeQuantizationLevels", 2.0f);
    // With two levels a sustain of 0.5 rounds up to full, which the read at 0.9 below checks.
    set ("sustain", 0.5f); // a half rounds up
    paint();
    const auto plot = display.getPlotArea();
    EXPECT_EQ (display.getQuantisationLevels(), 2);

    for (const auto* path : { &display.getKeyDownPath(), &display.getKeyUpPath() })
    {
        int off = 0, full = 0;

        for (const auto& point : pointsOf (*path))
        {
            const float level = levelOf (plot, point.y);
            off += std::abs (level) < 1.0e-4f ? 1 : 0;
            full += std::abs (level - 1.0f) < 1.0e-4f ? 1 : 0;
            // ASSERT stops the test at the first vertex between the two levels, instead of
            // reporting every one.
            ASSERT_TRUE (std::abs (level) < 1.0e-4f || std::abs (level - 1.0f) < 1.0e-4f) << level;
        }

        EXPECT_GT (off, 0);
        EXPECT_GT (full, 0);
    }

    EXPECT_NEAR (levelAt (display.getKeyDownPath(), plot, 0.9f), 1.0f, 1.0e-4f);
}

// Each case resets all parameters to their defaults, because all cases share one fixture. Then
// only that case's settings are applied.
TEST_F (CurveFixture, singleCurvesFollowTheirFormulas)
{
    struct Case
    {
        const char* what;
        CurveMode mode;
        std::vector<std::pair<const char*, float>> settings;
        float xFraction, level;
    };

    const float tanhOne = std::tanh (1.0f);
    // Worked levels. Linear velocity from 40 % at 0.5 gives 0.4 + 0.6 × 0.5 = 0.7. The exponential
    // velocity case runs from 20 / 1000 = 0.02 up to 1, so halfway it is the geometric mean,
    // √0.02. The sine is 0.5 + 0.38 sin 2πx, so it peaks at 0.88. The triangle at an eighth gives
    // 0.5 + 0.38 × 0.5 = 0.69. The tanh case maps x = 0.75 to an input of 0.5.
    const Case cases[] = {
        { "linear velocity at the defaults: 100 % throughout", CurveMode::velocityToCutoff, {}, 0.3f, 1.0f },
        { "linear velocity from 40 %", CurveMode::velocityToCutoff, { { "filterVelocityMinimumPercent", 40.0f } }, 0.5f, 0.7f },
        { "exponential velocity starts at 20 Hz over the cutoff", CurveMode::velocityToCutoff, { { "filterVelocityMinimumPercent", 0.0f }, { "filterVelocityMode", 1.0f }, { "filterCutoffHz", 1000.0f } }, 0.0f, 0.02f },
        { "exponential velocity halfway", CurveMode::velocityToCutoff, { { "filterVelocityMinimumPercent", 0.0f }, { "filterVelocityMode", 1.0f }, { "filterCutoffHz", 1000.0f } }, 0.5f, std::sqrt (0.02f) },
        { "exponential velocity ends at 1", CurveMode::velocityToCutoff, { { "filterVelocityMinimumPercent", 0.0f }, { "filterVelocityMode", 1.0f }, { "filterCutoffHz", 1000.0f } }, 1.0f, 1.0f },
        { "sine peak", CurveMode::lfo, {}, 0.25f, 0.88f },
        { "sine at an eighth", CurveMode::lfo, {}, 0.125f, 0.5f + 0.38f * std::sqrt (0.5f) },
        { "triangle peak", CurveMode::lfo, { { "lfoWaveform", 1.0f } }, 0.25f, 0.88f },
        { "triangle trough", CurveMode::lfo, { { "lfoWaveform", 1.0f } }, 0.75f, 0.12f },
        { "triangle at an eighth: a straight rise", CurveMode::lfo, { { "lfoWaveform", 1.0f } }, 0.125f, 0.69f },
        { "plain tanh transfer", CurveMode::saturation, { { "saturationDriveDb", 0.0f }, { "saturationMix", 1.0f }, { "saturationOutputDb", 0.0f } }, 0.75f, 0.5f + 0.48f * std::tanh (0.5f) / tanhOne },
        { "output above unity keeps the curve's size", CurveMode::saturation, { { "saturationDriveDb", 0.0f }, { "saturationMix", 1.0f }, { "saturationOutputDb", 6.0f } }, 0.75f, 0.5f + 0.48f * std::tanh (0.5f) / tanhOne },
        { "half mix, -6 dB out", CurveMode::saturation, { { "saturationDriveDb", 0.0f }, { "saturationMix", 0.5f }, { "saturationOutputDb", -6.0f } }, 1.0f, 0.5f + 0.48f * std::pow (10.0f, -6.0f / 20.0f) },
        { "reverb ring starts at the middle", CurveMode::reverb, {}, 0.0f, 0.5f },
        { "reverb ring decays with a small room", CurveMode::reverb, { { "reverbRoomSize", 0.0f } }, 0.5f, 0.5f + 0.35f * std::sin (27.5f) * std::exp (-3.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        for (const auto& [id, value] : c.settings)
            set (id, value);

        // place comes after the settings, so the first paint samples them.
        place (c.mode, 2.0f);
        paint();
        const auto plot = display.getPlotArea();
        // Only the envelope modes draw a key-up curve. The others leave it empty.
        EXPECT_TRUE (display.getKeyUpPath().isEmpty());
        EXPECT_NEAR (levelAt (display.getKeyDownPath(), plot, c.xFraction), c.level, 2.0e-3f);
    }
}

TEST_F (CurveFixture, lfoTriangleReachesItsExtremesAtAQuarterAndThreeQuarters)
{
    set ("lfoWaveform", 1.0f);
    place (CurveMode::lfo, 2.0f);
    paint();
    const auto plot = display.getPlotArea();
    const auto points = pointsOf (display.getKeyDownPath());
    ASSERT_FALSE (points.empty());

    // The comparator ranks a point lower when its y is larger, that is, lower on screen. So the
    // first result is the lowest level and the second the highest.
    const auto [lowest, highest] = std::minmax_element (points.begin(), points.end(),
                                                        [] (auto a, auto b) { return a.y > b.y; });
    EXPECT_NEAR (levelOf (plot, highest->y), 0.88f, 1.0e-4f);
    EXPECT_NEAR (levelOf (plot, lowest->y), 0.12f, 1.0e-4f);
    // The tolerance is one plot pixel along x.
    EXPECT_NEAR ((highest->x - plot.left) / plot.width, 0.25f, 1.0f / plot.width);
    EXPECT_NEAR ((lowest->x - plot.left) / plot.width, 0.75f, 1.0f / plot.width);
}

TEST_F (CurveFixture, captionsNameTheCurveAndItsTimesInTheUiLanguage)
{
    using lyr::UiLanguage;

    struct Case
    {
        CurveMode mode;
        UiLanguage language;
        std::vector<std::pair<const char*, float>> settings;
        const char* caption; // UTF-8
    };

    // Worked captions. 125 ms of key-down shows as 0.13 s, and attack 1000 plus decay 500 shows as
    // 1.50 s. The LFO caption is 1 / rate: 0.01 Hz gives 100.00 s. A saturation output of +6 dB is
    // 10^(6/20) ≈ 1.995, which shows as +/-2.00.
    const Case cases[] = {
        { CurveMode::amplitudeEnvelope, UiLanguage::English, {}, "Key down (red)  0.13 s     /     Key up (white)  0.25 s" },
        { CurveMode::amplitudeEnvelope, UiLanguage::English, { { "attackMs", 1000.0f }, { "decayMs", 500.0f }, { "releaseMs", 2340.0f } }, "Key down (red)  1.50 s     /     Key up (white)  2.34 s" },
        { CurveMode::filterEnvelope, UiLanguage::English, { { "filterEnvelopeReleaseMs", 4000.0f } }, "Key down (red)  0.13 s     /     Key up (white)  4.00 s" },
        { CurveMode::amplitudeEnvelope, UiLanguage::Japanese, {}, "押鍵中（赤）  0.13 s     /     離鍵後（白）  0.25 s" },
        { CurveMode::velocityToCutoff, UiLanguage::English, {}, "Velocity 1 - 127 / cutoff ratio" },
        { CurveMode::velocityToCutoff, UiLanguage::SimplifiedChinese, {}, "力度 1 - 127 / 截止频率比例" },
        { CurveMode::lfo, UiLanguage::English, {}, "1 cycle / 0.20 s" },
        { CurveMode::lfo, UiLanguage::English, { { "lfoRateHz", 0.01f } }, "1 cycle / 100.00 s" },
        { CurveMode::lfo, UiLanguage::SimplifiedChinese, { { "lfoRateHz", 2.0f } }, "1 个周期 / 0.50 s" },
        { CurveMode::reverb, UiLanguage::English, {}, "Room illustration / not a measured response" },
        { CurveMode::reverb, UiLanguage::Japanese, {}, "ルームのイメージ / 実測応答ではありません" },
        { CurveMode::saturation, UiLanguage::English, {}, "Transfer curve / output range +/-1.00" },
        { CurveMode::saturation, UiLanguage::English, { { "saturationOutputDb", 6.0f } }, "Transfer curve / output range +/-2.00" },
        { CurveMode::saturation, UiLanguage::SimplifiedChinese, {}, "传输曲线 / 输出范围 +/-1.00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.caption);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

        for (const auto& [id, value] : c.settings)
            set (id, value);

        // The language is read from the look and feel when the caption is built during the paint,
        // so it must be set before painting.
        lookAndFeel.currentLanguage = c.language;
        place (c.mode, 1.0f);
        paint();
        EXPECT_EQ (display.getCaption(), juce::String::fromUTF8 (c.caption));
    }
}

// The build counter is read two ways, from the method and from the component property, and the two
// must agree.
TEST_F (CurveFixture, geometryIsSampledAgainOnlyWhenAnInputOfItChanges)
{
    paint();
    EXPECT_EQ (display.getGeometryBuilds(), 1);
    // The first paint is the only build so far. Painting again with nothing changed must not
    // resample.
    EXPECT_EQ (builds(), 1);
    paint();
    EXPECT_EQ (display.getGeometryBuilds(), 1);

    // Each change samples once; painting again after it does not.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "language", [this] { lookAndFeel.currentLanguage = lyr::UiLanguage::Japanese; } },
        { "a parameter of another curve", [this] { set ("reverbRoomSize", 0.9f); } },
        { "a parameter of this curve", [this] { set ("decayMs", 300.0f); } },
        { "mode", [this] { display.mode = CurveMode::filterEnvelope; } },
        { "size", [this] { display.setSize (display.getWidth() + 1, display.getHeight()); } },
        { "design width", [this] { display.curveDesignWidth = 600.0f; } },
    };

    // Each change adds exactly one build. Any parameter counts, even one that belongs to another
    // curve.
    int expected = 1;

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        change();
        paint();
        EXPECT_EQ (display.getGeometryBuilds(), ++expected);
        EXPECT_EQ (builds(), expected);
        paint();
        EXPECT_EQ (display.getGeometryBuilds(), expected);
    }

    // The pixel density is an input too: the curve follows the physical pixels.
    paint (2.0f);
    // The size changes made in the loop above stay in place, so only the pixel density differs
    // here.
    EXPECT_EQ (display.getGeometryBuilds(), ++expected);
}

TEST_F (CurveFixture, languageChangeSamplesOnceAndTranslatesTheCaption)
{
    paint();
    const auto englishCaption = display.getCaption();
    lookAndFeel.currentLanguage = lyr::UiLanguage::SimplifiedChinese;
    paint();
    paint();
    // Three paints but only two builds: the first, plus one after the language changed.
    EXPECT_EQ (display.getGeometryBuilds(), 2);
    EXPECT_NE (display.getCaption(), englishCaption);
    EXPECT_TRUE (display.getCaption().startsWith (juce::String::fromUTF8 ("按下（红）")));
}

TEST_F (CurveFixture, aNotANumberAmongTheInputsSamplesOnEveryPaint)
{
    // Storing to the raw atomic skips the parameter's range and any host notification, so the NaN
    // reaches the display unchanged.
    auto* roomSize = processor.getParameterTree().getRawParameterValue ("reverbRoomSize");
    ASSERT_NE (roomSize, nullptr);
    const float saved = roomSize->load();
    roomSize->store (std::numeric_limits<float>::quiet_NaN());

    paint();
    paint();
    paint();
    // With the NaN in place, every paint builds again.
    EXPECT_EQ (display.getGeometryBuilds(), 3);

    roomSize->store (saved);
    paint();
    paint();
    // Once the value is restored, one more build happens and later paints reuse it.
    EXPECT_EQ (display.getGeometryBuilds(), 4);
}

TEST_F (CurveFixture, resolutionFollowsThePhysicalPixelsWithinBounds)
{
    // The plot is the width less 28 pixels. So 588 wide at 1.0 gives 560 points, and at 2.0 gives
    // 1120. A width of 128 gives only 100 pixels, yet 400 points are expected. A width of 3028 at
    // 2.0 gives 6000, but 4096 are expected.
    struct Case
    {
        int width;
        float pixelScale;
        int points;
    };

    // The plot is the width less 28 margin pixels (the design width equals the width).
    const Case cases[] = { { 588, 1.0f, 560 }, { 588, 2.0f, 1120 }, { 128, 1.0f, 400 }, { 3028, 2.0f, 4096 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        display.curveDesignWidth = (float) c.width;
        display.setSize (c.width, 132);

        display.mode = CurveMode::lfo;
        paint (c.pixelScale);
        // The LFO polyline has one vertex more than its point count.
        EXPECT_EQ ((int) pointsOf (display.getKeyDownPath()).size(), c.points + 1);

        // The envelope adds its start point and the sustain run to the edge.
        display.mode = CurveMode::amplitudeEnvelope;
        paint (c.pixelScale);
        // The key-down path adds the start point and the sustain run to the edge, so points + 3.
        // The key-up path has points + 2.
        EXPECT_EQ ((int) pointsOf (display.getKeyDownPath()).size(), c.points + 3);
        EXPECT_EQ ((int) pointsOf (display.getKeyUpPath()).size(), c.points + 2);
    }
}

TEST_F (CurveFixture, aDisplayTooSmallForAPlotDrawsOnlyTheCaption)
{
    // A height of 20 leaves no plot under the margins. The caption is still built.
    display.setSize (588, 20); // no height left under the margins
    paint();
    EXPECT_TRUE (display.getPlotArea().isEmpty());
    EXPECT_TRUE (display.getKeyDownPath().isEmpty());
    EXPECT_TRUE (display.getKeyUpPath().isEmpty());
    EXPECT_TRUE (display.getCaption().startsWith ("Key down (red)"));
}

TEST_F (CurveFixture, identityAndLayoutPropertiesForTools)
{
    EXPECT_EQ (display.getComponentID(), "lyr-live-curve");
    bool self = true, children = true;
    display.getInterceptsMouseClicks (self, children);
    // Both flags are false, so clicks pass through the display and its children.
    EXPECT_FALSE (self || children);

    struct Case
    {
        int width;
        float designWidth;
        float counterLeft; // max(w - 116 s, 0) + 8 s, s = width / design width
    };

    // Worked positions. 588 over 588 gives s = 1 and 588 - 116 + 8 = 480. 1176 over 588 gives s =
    // 2 and 1176 - 232 + 16 = 960. 100 over 50 gives s = 2, and 100 - 232 is negative, so the
    // result is 0 + 16 = 16.
    for (const auto& c : { Case { 588, 588.0f, 480.0f }, Case { 1176, 588.0f, 960.0f }, Case { 100, 50.0f, 16.0f } })
    {
        SCOPED_TRACE (c.width);
        display.curveDesignWidth = c.designWidth;
        display.setSize (c.width, 132);
        paint();
        // The property is read as a double and narrowed, so it is compared to within 0.001.
        EXPECT_NEAR ((float) (double) display.getProperties()["lyrVoiceCounterLeft"], c.counterLeft, 1.0e-3f);
        EXPECT_EQ (visibleTraces(), 0);
    }
}

namespace
{
lyr::EnvelopeSnapshot snapshot (std::int32_t stage, float progress, float lengthMs, bool releasing = false)
{
    lyr::EnvelopeSnapshot s;
    s.stage = stage;
    s.stageProgress = progress;
    s.stageLengthMs = lengthMs;
    s.releasing = releasing;
    return s;
}

// Every slot gets serial 1 and note 60, so slots built here are alike except for their snapshots.
lyr::VoiceTraceSlot voice (lyr::EnvelopeSnapshot amp, lyr::EnvelopeSnapshot filter = {}, bool filterActive = true)
{
    lyr::VoiceTraceSlot slot;
    slot.serial = 1;
    slot.note = 60;
    slot.amp = amp;
    slot.filter = filter;
    slot.filterActive = filterActive;
    return slot;
}
} // namespace

TEST_F (CurveFixture, voiceMarkersStandWhereTheFrameSaysMovedOnByItsAge)
{
    // The display now reads the fake clock, so a frame's age is whatever manualNow() - timeMs is
    // set to.
    display.setClock (&readManualClock);

    struct Case
    {
        const char* what;
        CurveMode mode;
        std::vector<lyr::VoiceTraceSlot> slots;
        double ageMs;
        int count;
        std::vector<CurveMarker> expected; // in (x fraction, level)
    };

    lyr::VoiceTraceSlot lfoVoice;
    lfoVoice.lfoActive = true;
    lfoVoice.lfoPhase = 0.2f;
    lyr::VoiceTraceSlot lfoWaiting = lfoVoice;
    // A copy of the LFO voice that differs only in being inactive. Its 0.2 phase must be ignored.
    lfoWaiting.lfoActive = false;

    // Defaults: attack 5, decay 120, sustain 0.8, release 250 ms, all curved; 250 ms across.
    const Case cases[] = {
        { "halfway down the decay", CurveMode::amplitudeEnvelope, { voice (snapshot (2, 0.5f, 120.0f)) }, 0.0, 1, { { { 65.0f / 250.0f, 1.0f - 0.2f * curvedHalfway }, false } } },
        { "an attack moved on by 2.5 ms", CurveMode::amplitudeEnvelope, { voice (snapshot (1, 0.0f, 5.0f)) }, 2.5, 1, { { { 0.01f, curvedHalfway }, false } } },
        { "an old frame moves on 50 ms at most", CurveMode::amplitudeEnvelope, { voice (snapshot (2, 0.0f, 200.0f)) }, 1000.0, 1, { { { (5.0f + 0.25f * 120.0f) / 250.0f, 1.0f - 0.2f * expShape (0.25f) }, false } } },
        { "sustaining", CurveMode::amplitudeEnvelope, { voice (snapshot (3, 0.0f, 0.0f)) }, 10.0, 1, { { { 0.5f, 0.8f }, false } } },
        { "releasing, halfway", CurveMode::amplitudeEnvelope, { voice (snapshot (4, 0.5f, 250.0f, true)) }, 0.0, 1, { { { 0.5f, 1.0f - curvedHalfway }, true } } },
        { "idle, at the end of the release", CurveMode::amplitudeEnvelope, { voice (snapshot (0, 0.0f, 0.0f)) }, 0.0, 1, { { { 1.0f, 0.0f }, true } } },
        { "two voices at one place draw one marker", CurveMode::amplitudeEnvelope, { voice (snapshot (3, 0.0f, 0.0f)), voice (snapshot (3, 0.0f, 0.0f)), voice (snapshot (4, 0.5f, 250.0f, true)) }, 0.0, 3, { { { 0.5f, 0.8f }, false }, { { 0.5f, 1.0f - curvedHalfway }, true } } },
        { "the filter curve skips voices without a filter", CurveMode::filterEnvelope, { voice ({}, snapshot (2, 1.0f, 120.0f), true), voice ({}, snapshot (1, 0.0f, 5.0f), false) }, 0.0, 1, { { { 0.5f, 0.0f }, false } } },
        { "an LFO moved on by its rate (5 Hz for 10 ms)", CurveMode::lfo, { lfoVoice }, 10.0, 1, { { { 0.25f, 0.88f }, false } } },
        { "an LFO still in its delay sits at phase 0", CurveMode::lfo, { lfoWaiting }, 10.0, 1, { { { 0.0f, 0.5f }, false } } },
        { "no markers off the envelope and LFO curves", CurveMode::saturation, { voice (snapshot (3, 0.0f, 0.0f)) }, 0.0, 0, {} },
    };

    // Worked markers against the 250 ms width. The old frame has its 1000 ms age capped at 50 ms,
    // which is 50 / 200 of its own stage. That fraction, 0.25, is then placed on the display's 120
    // ms decay: 5 + 30 = 35 ms. The LFO moves 5 Hz × 10 ms = 0.05 cycle, from 0.2 to 0.25, the
    // sine's peak. Three voices count as three traces but draw two markers.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removed before each paint, so the isVoid check for saturation reflects this paint and
        // not one left over from an earlier case.
        display.getProperties().remove ("lyrVisibleTraceCount");
        // Cleared, then refilled, and count is advanced by hand for each slot.
        frame->clear();

        for (const auto& slot : c.slots)
            frame->slots[(size_t) frame->count++] = slot;

        frame->timeMs = 5000.0;
        // The clock is set past the frame's time by the case's age, which is how far the display
        // moves each marker on.
        manualNow() = frame->timeMs + c.ageMs;
        display.mode = c.mode;
        paint();

        const auto plot = display.getPlotArea();
        const auto& drawn = display.getDrawnMarkers();
        // ASSERT here stops the case before indexing past the end of either vector.
        ASSERT_EQ (drawn.size(), c.expected.size());

        for (size_t i = 0; i < drawn.size(); ++i)
        {
            EXPECT_NEAR ((drawn[i].centre.x - plot.left) / plot.width, c.expected[i].centre.x, 1.0e-4f);
            EXPECT_NEAR (levelOf (plot, drawn[i].centre.y), c.expected[i].centre.y, 1.0e-4f);
            EXPECT_EQ (drawn[i].releasing, c.expected[i].releasing);
        }

        // For saturation the display sets no trace count, rather than setting it to 0.
        if (c.mode == CurveMode::saturation)
            EXPECT_TRUE (display.getProperties()["lyrVisibleTraceCount"].isVoid());
        else
            EXPECT_EQ (visibleTraces(), c.count);
    }
}

TEST_F (CurveFixture, lfoMarkersDisappearWithTheLfoSwitchedOff)
{
    display.setClock (&readManualClock);
    lyr::VoiceTraceSlot slot;
    slot.lfoActive = true;
    frame->slots[0] = slot;
    frame->slots[1] = slot;
    frame->count = 2;
    // The clock equals the frame time, so the voices are drawn with an age of 0.
    manualNow() = frame->timeMs;
    display.mode = CurveMode::lfo;

    paint();
    EXPECT_EQ (visibleTraces(), 2);
    set ("lfoEnabled", 0.0f);
    paint();
    // With the LFO switched off, no voice is counted, even though the frame still holds both
    // slots.
    EXPECT_EQ (visibleTraces(), 0);
    EXPECT_TRUE (display.getDrawnMarkers().empty());
}

TEST_F (CurveFixture, aNotePlayedThroughTheProcessorShowsAsAMarker)
{
    // A bank with a second of sine on every key, so that note-on starts a voice.
    auto bank = lyr::test::makeBank ({ lyr::test::makeSample (lyr::test::sineWave (48000, 440.0 / 48000.0, 0.5f), 48000.0, 69) },
                                     { lyr::test::makeRegion (0, 127) });
    // makeRegion(0, 127) covers every key, so note 60 finds a sample and a voice starts.
    ASSERT_NE (bank, nullptr);
    juce::String error;
    ASSERT_TRUE (processor.getBankStore().publishBank (error, std::move (bank))) << error;

    // One 256-sample block at 48 kHz is about 5.3 ms, well inside a 200 ms attack.
    set ("attackMs", 200.0f); // the note is still in its attack after a block
    processor.prepareToPlay (48000.0, 256);
    // Telemetry is switched on before any block, so the blocks below can publish frames.
    processor.getVoiceTelemetry().setEnabled (true);

    juce::AudioBuffer<float> audio (2, 256);
    const auto playBlock = [&] (std::initializer_list<juce::MidiMessage> messages) {
        juce::MidiBuffer midi;

        for (const auto& message : messages)
            midi.addEvent (message, 0);

        processor.processBlock (audio, midi);
        // Returns whether a new frame was copied into the display's frame. Blocks that publish
        // nothing return false.
        return processor.getVoiceTelemetry().copyNewestFrame (*frame);
    };

    display.mode = CurveMode::amplitudeEnvelope;
    paint();
    EXPECT_EQ (visibleTraces(), 0);

    // Note-on is placed at sample 0 of the first block.
    ASSERT_TRUE (playBlock ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) }));
    ASSERT_EQ (frame->count, 1);
    auto image = paint();
    EXPECT_EQ (visibleTraces(), 1);
    ASSERT_EQ (display.getDrawnMarkers().size(), 1u);
    const auto held = display.getDrawnMarkers()[0];
    EXPECT_FALSE (held.releasing);

    // Red on its dark halo, early in the attack, left of where the attack ends.
    const auto plot = display.getPlotArea();
    EXPECT_TRUE (isRed (image.getPixelAt (juce::roundToInt (held.centre.x), juce::roundToInt (held.centre.y))));
    EXPECT_GT (held.centre.x, plot.left);
    // The width is now 200 + 120 = 320 ms, longer than the 250 ms release. The attack therefore
    // ends at 200 / 320 of the plot.
    EXPECT_LT (held.centre.x, plot.left + plot.width * 200.0f / 320.0f);

    // The LFO page shows the same voice.
    display.mode = CurveMode::lfo;
    paint();
    EXPECT_EQ (visibleTraces(), 1);

    // Key up: the frame after the next publication shows it releasing, in white.
    display.mode = CurveMode::amplitudeEnvelope;
    bool published = false;

    // The note-off goes in the first block only. Later blocks are empty and run until a frame is
    // published, eight blocks at most.
    for (int block = 0; block < 8 && ! published; ++block)
        published = playBlock (block == 0 ? std::initializer_list<juce::MidiMessage> { juce::MidiMessage::noteOff (1, 60) }
                                          : std::initializer_list<juce::MidiMessage> {});

    ASSERT_TRUE (published);
    ASSERT_EQ (frame->count, 1);
    image = paint();
    ASSERT_EQ (display.getDrawnMarkers().size(), 1u);
    const auto released = display.getDrawnMarkers()[0];
    EXPECT_TRUE (released.releasing);
    EXPECT_TRUE (isWhite (image.getPixelAt (juce::roundToInt (released.centre.x), juce::roundToInt (released.centre.y))));
    // Paired with the prepareToPlay call above, once the last frame has been checked.
    processor.releaseResources();
}
