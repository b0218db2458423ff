#pragma once

#include "editor/text/LyrLookAndFeel.h"
#include "editor/vector/VectorUiDocument.h"
#include "editor/vector/VectorUiPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <iostream>

namespace lyr::test
{
// A keyboard model as the editor shows it: its skin file, note offset, the design
// rectangle its skin is fitted into and the name in the model box.
struct SkinModel
{
    const char* fileName;
    int noteOffset;
    juce::Rectangle<float> keyboardArea;
    const char* modelName;
};

inline const std::array<SkinModel, 4>& skinModels()
{
    static const std::array<SkinModel, 4> models { {
        { "DuridU1.lyrui", -12, { 255.0f, 150.0f, 490.0f, 180.0f }, "Durid U" },
        { "DuridU2.lyrui", -12, { 255.0f, 150.0f, 490.0f, 180.0f }, "Zodad U2" },
        { "RarodI.lyrui", 0, { 260.0f, 142.0f, 480.0f, 192.0f }, "Rarod I" },
        { "DizazirOrazIdada.lyrui", 0, { 193.0f, 184.0f, 614.0f, 113.0f }, "Dizazir Oraz Idada" },
    } };
    return models;
}

// The 128 key highlight values with `notes` fully lit.
inline std::array<float, 128> litKeys (std::initializer_list<int> notes)
{
    std::array<float, 128> values {};

    for (int note : notes)
        values[(size_t) note] = 1.0f;

    return values;
}

// The editor's body of the front panel in design units (background, bottom bar, skin,
// model box and arrows, distance slider and texts), without the top chrome.
inline void paintFrontPanelBody (juce::Graphics& g, const LyrLookAndFeel& lookAndFeel, const VectorUiDocument& mainDocument,
                                 const VectorUiDocument& skin, const SkinModel& model, const float* keyValues,
                                 float lampAmount, float glowAmount, float distance)
{
    const VectorUiPainter mainArt (mainDocument, lookAndFeel);
    mainArt.drawElementByName (g, juce::String::fromUTF8 ("主背景"), {});
    mainArt.drawElementByName (g, juce::String::fromUTF8 ("底部参数栏"), {});
    VectorUiPainter (skin, lookAndFeel).paint (g, model.keyboardArea, keyValues, lampAmount, glowAmount);

    mainArt.drawElementByName (g, juce::String::fromUTF8 ("矩形"), {});
    VectorRenderOptions name;
    name.textOverride = juce::String (model.modelName);
    mainArt.drawElementByName (g, juce::String::fromUTF8 ("文字"), name);
    const auto arrow = juce::String::fromUTF8 ("琴型切换按钮（右）");
    mainArt.drawElementByName (g, arrow, {});
    {
        juce::Graphics::ScopedSaveState mirrored (g);
        g.addTransform (juce::AffineTransform (-1.0f, 0.0f, 1000.0f, 0.0f, 1.0f, 0.0f));
        mainArt.drawElementByName (g, arrow, {});
    }

    VectorRenderOptions slider;
    slider.controlValue = distance;
    mainArt.drawElementByName (g, juce::String::fromUTF8 ("滑杆"), slider);

    for (const auto& [element, text] : { std::pair<const char*, juce::String> { "距离文字", "Distance" },
                                         { "近文字", "Close" },
                                         { "远文字", "Far" },
                                         { "距离文字 副本", juce::String (distance, 2) } })
    {
        VectorRenderOptions options;
        options.textOverride = lookAndFeel.translate (text);
        mainArt.drawElementByName (g, juce::String::fromUTF8 (element), options);
    }
}

// The top chrome in design units: bars, logo, preset frame and texts, and with the
// about overlay shown, its close cross.
inline void paintFrontPanelChrome (juce::Graphics& g, const LyrLookAndFeel& lookAndFeel,
                                   const VectorUiDocument& mainDocument, bool aboutVisible = false)
{
    const VectorUiPainter mainArt (mainDocument, lookAndFeel);
    for (const char* element : { "顶栏", "底栏", "logo", "预设边框" })
        mainArt.drawElementByName (g, juce::String::fromUTF8 (element), {});

    VectorRenderOptions presetName;
    presetName.textOverride = juce::String ("Classic Durid U");
    mainArt.drawElementByName (g, juce::String::fromUTF8 ("预设名称文字"), presetName);
    VectorRenderOptions presets;
    presets.textOverride = lookAndFeel.translate ("Presets");
    mainArt.drawElementByName (g, juce::String::fromUTF8 ("预设文字"), presets);

    if (aboutVisible)
    {
        VectorRenderOptions shown;
        shown.forceVisible = true;
        mainArt.drawElementByName (g, juce::String::fromUTF8 ("返回叉号"), shown);
    }
}

// Fills the editor's backdrop and applies the design transform for `size`.
inline void beginDesignSpace (juce::Graphics& g, juce::Point<int> size)
{
    g.fillAll (juce::Colour (0xff242831));
    g.reduceClipRegion (0, 0, size.x, size.y);
    g.addTransform (juce::AffineTransform::scale ((float) size.x / 1000.0f, (float) size.y / 660.0f));
}

// Draws the front panel in the editor's order (body, then top chrome) into `g`,
// scaled from the 1000 x 660 design canvas to `size`.
inline void paintFrontPanel (juce::Graphics& g, juce::Point<int> size, const LyrLookAndFeel& lookAndFeel,
                             const VectorUiDocument& mainDocument, const VectorUiDocument& skin,
                             const SkinModel& model, const float* keyValues, float lampAmount, float glowAmount,
                             float distance)
{
    juce::Graphics::ScopedSaveState state (g);
    beginDesignSpace (g, size);
    paintFrontPanelBody (g, lookAndFeel, mainDocument, skin, model, keyValues, lampAmount, glowAmount, distance);
    paintFrontPanelChrome (g, lookAndFeel, mainDocument);
}

// One skin fitted into `area` of an image of `size`, on the panel's backdrop colour.
inline juce::Image renderSkin (const VectorUiDocument& skin, const LyrLookAndFeel& lookAndFeel, juce::Point<int> size,
                               juce::Rectangle<float> area, const float* keyValues, float lampAmount, float glowAmount)
{
    juce::Image image (juce::Image::ARGB, size.x, size.y, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff242831));
    VectorUiPainter (skin, lookAndFeel).paint (g, area, keyValues, lampAmount, glowAmount);
    return image;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

// Writes `image` as `name` in `folder` and prints the path; a failure is printed too.
inline bool writeSnapshot (const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name);

    if (! writePng (image, file))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return false;
    }

    std::cout << file.getFullPathName() << "\n";
    return true;
}
} // namespace lyr::test
