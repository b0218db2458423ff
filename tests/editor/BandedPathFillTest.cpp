// Filling a path a band of device rows at a time: every pixel as one fill leaves it,
// whatever the shape, scale, mirroring, fill and clip, and bands only where they
// can be shown to match.

#include "editor/vector/BandedPathFill.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr juce::uint32 backdrop = 0xff102030;

struct Scene
{
    juce::AffineTransform transform;
    // Applied to the graphics before the transform, in device pixels.
    std::function<void (juce::Graphics&)> clip;
};

// The same picture through one fill and through bands: both images, and whether bands
// were used.
struct Pictures
{
    juce::Image once;
    juce::Image banded;
    bool usedBands = false;
};

Pictures paintBoth (const juce::Path& path, const juce::FillType& fill, const Scene& scene, int width, int height)
{
    Pictures pictures { juce::Image (juce::Image::ARGB, width, height, true),
                        juce::Image (juce::Image::ARGB, width, height, true) };

    for (auto* image : { &pictures.once, &pictures.banded })
    {
        juce::Graphics g (*image);
        g.fillAll (juce::Colour (backdrop));

        if (scene.clip)
            scene.clip (g);

        g.addTransform (scene.transform);
        g.setFillType (fill);

        if (image == &pictures.once)
            g.fillPath (path);
        else
            pictures.usedBands = lyr::fillPathInBands (g, path);
    }

    return pictures;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

    return differing;
}

int inkedPixels (const juce::Image& image)
{
    int inked = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getARGB() != backdrop ? 1 : 0;

    return inked;
}

juce::Path ellipse (float x, float y, float w, float h)
{
    juce::Path path;
    path.addEllipse (x, y, w, h);
    return path;
}

// A wide shape with flat stretches in its middle rows too, and a hole (even-odd).
juce::Path wavyRing()
{
    juce::Path path;
    path.startNewSubPath (40.0f, 200.0f);
    path.cubicTo (300.0f, 40.0f, 700.0f, 360.0f, 960.0f, 200.0f);
    path.cubicTo (900.0f, 420.0f, 600.0f, 380.0f, 500.0f, 560.0f);
    path.quadraticTo (200.0f, 380.0f, 40.0f, 200.0f);
    path.closeSubPath();
    path.addEllipse (420.0f, 260.0f, 160.0f, 60.0f);
    path.setUsingNonZeroWinding (false);
    return path;
}
} // namespace

TEST (BandedPathFill, everyPixelMatchesOneFillAndBandsAreUsedWhereTheyCanBeShownToMatch)
{
    const auto wide = ellipse (20.0f, 58.0f, 960.0f, 372.0f);
    const auto offGrid = ellipse (20.3f, 58.7f, 959.1f, 371.45f);
    const auto ring = wavyRing();
    const auto solid = juce::FillType (juce::Colour (0xff252a32));
    const auto translucent = juce::FillType (juce::Colour (0x59ffa0c0));
    const auto radial = juce::FillType (juce::ColourGradient (juce::Colour (0x594a5262), 500.0f, 240.0f,
                                                              juce::Colour (0x002c313a), 900.0f, 240.0f, true));

    // A full paint's clip as the editor leaves it: the window less the interior of opaque
    // art, in whole pixels.
    const auto holedClip = [] (juce::Graphics& g) { g.excludeClipRegion ({ 300, 150, 400, 180 }); };
    // A hole beside the shape's top rows narrows their bands' columns: one fill.
    const auto holedBesideTop = [] (juce::Graphics& g) { g.excludeClipRegion ({ 0, 40, 200, 200 }); };
    // A partial repaint that cuts the shape: one fill, as before.
    const auto cutting = [] (juce::Graphics& g) { g.reduceClipRegion (100, 100, 300, 300); };

    const struct
    {
        const char* what;
        const juce::Path& path;
        const juce::FillType& fill;
        Scene scene;
        int width, height;
        bool bands;
    } cases[] = {
        { "wide ellipse, design size", wide, solid, {}, 1000, 660, true },
        { "wide ellipse off the pixel grid", offGrid, solid, {}, 1000, 660, true },
        { "translucent fill", wide, translucent, {}, 1000, 660, true },
        { "radial gradient", wide, radial, {}, 1000, 660, true },
        { "shape with flat middle rows and a hole", ring, translucent, {}, 1000, 660, true },
        { "integer offset", wide, solid, { juce::AffineTransform::translation (7.0f, -13.0f), {} }, 1000, 660, true },
        { "half size", wide, translucent, { juce::AffineTransform::scale (0.5f), {} }, 500, 330, true },
        { "double size", offGrid, translucent, { juce::AffineTransform::scale (2.0f), {} }, 2000, 1320, true },
        // JUCE clips through a path under these, which the bands cannot follow.
        { "mirrored", ring, solid, { juce::AffineTransform (-1.0f, 0.0f, 1000.0f, 0.0f, 1.0f, 0.0f), {} }, 1000, 660, false },
        { "rotated", wide, translucent, { juce::AffineTransform::rotation (0.01f, 500.0f, 330.0f), {} }, 1000, 660, false },
        { "turned a quarter", wide, solid, { juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 500.0f, 500.0f), {} }, 1000, 1000, false },
        { "clip with a hole", wide, translucent, { {}, holedClip }, 1000, 660, true },
        { "odd scale", wide, translucent, { juce::AffineTransform::scale (0.777f), {} }, 777, 513, false },
        { "hole beside the top rows", wide, translucent, { {}, holedBesideTop }, 1000, 660, false },
        { "clip cutting the shape", wide, translucent, { {}, cutting }, 1000, 660, false },
        { "small shape", ellipse (10.0f, 10.0f, 300.0f, 60.0f), solid, {}, 400, 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto pictures = paintBoth (c.path, c.fill, c.scene, c.width, c.height);
        EXPECT_GT (inkedPixels (pictures.once), 0);
        EXPECT_EQ (differingPixels (pictures.once, pictures.banded), 0);
        EXPECT_EQ (pictures.usedBands, c.bands);
    }
}

TEST (BandedPathFill, aContextOtherThanJucesSoftwareRendererGetsOneFill)
{
    // A context that only counts fills: the bands' reasoning is about JUCE's software
    // renderer, so any other context is handed the path whole.
    struct CountingContext final : juce::LowLevelGraphicsContext
    {
        int fills = 0;
        juce::Rectangle<int> clip { 0, 0, 1000, 660 };

        bool isVectorDevice() const override { return true; }
        void setOrigin (juce::Point<int>) override {}
        void addTransform (const juce::AffineTransform&) override {}
        float getPhysicalPixelScaleFactor() override { return 1.0f; }
        bool clipToRectangle (const juce::Rectangle<int>& r) override { return ! (clip = clip.getIntersection (r)).isEmpty(); }
        bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
        void excludeClipRectangle (const juce::Rectangle<int>&) override {}
        void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
        void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
        bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return clip.intersects (r); }
        juce::Rectangle<int> getClipBounds() const override { return clip; }
        bool isClipEmpty() const override { return clip.isEmpty(); }
        void saveState() override {}
        void restoreState() override {}
        void beginTransparencyLayer (float) override {}
        void endTransparencyLayer() override {}
        void setFill (const juce::FillType&) override {}
        void setOpacity (float) override {}
        void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}
        void fillRect (const juce::Rectangle<int>&, bool) override {}
        void fillRect (const juce::Rectangle<float>&) override {}
        void fillRectList (const juce::RectangleList<float>&) override {}
        void fillPath (const juce::Path&, const juce::AffineTransform&) override { ++fills; }
        void drawImage (const juce::Image&, const juce::AffineTransform&) override {}
        void drawLine (const juce::Line<float>&) override {}
        void setFont (const juce::Font& f) override { font = f; }
        const juce::Font& getFont() override { return font; }
        void drawGlyph (int, const juce::AffineTransform&) override {}

        juce::Font font;
    } context;

    juce::Graphics g (context);
    EXPECT_FALSE (lyr::fillPathInBands (g, ellipse (20.0f, 58.0f, 960.0f, 372.0f)));
    EXPECT_EQ (context.fills, 1);
}
