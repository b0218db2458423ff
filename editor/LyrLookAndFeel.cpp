/*
 * Loads the embedded fonts and their metrics once and hands out fonts by role. Outside English
 * every role but the system default takes the CJK face, sized so its em matches Arimo's at the
 * asked height; getUiFontAtEmSize instead sizes the chosen face by its own metrics. Missing faces
 * fall back to medium, then to JUCE's default font.
 */
#include "editor/LyrLookAndFeel.h"

#include "editor/EditorResources.h"
#include "editor/UiTranslations.h"

namespace lyr
{
namespace
{
// A missing resource gives default-constructed metrics instead of reading.
FontMetrics embeddedFontMetrics (const juce::String& fileName)
{
    const auto bytes = findEditorResource (fileName);
    return bytes.isEmpty() ? FontMetrics {} : readFontMetrics (bytes.data, (size_t) bytes.size);
}

juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height)
{
    // Every height is clamped to 0.1..10000, so zero or negative requests still build a font.
    return juce::Font (typeface).withHeight (juce::jlimit (0.1f, 10000.0f, height));
}
} // namespace

juce::Typeface::Ptr createEmbeddedTypeface (const juce::String& fileName)
{
    const auto bytes = findEditorResource (fileName);

    // A missing resource yields a null face, which getUiFont falls back from.
    if (bytes.isEmpty())
        return {};

    return juce::Typeface::createSystemTypefaceFor (bytes.data, (size_t) bytes.size);
}

LyrLookAndFeel::LyrLookAndFeel()
    : mediumTypeface (createEmbeddedTypeface ("NotoSans-Medium.ttf")),
      lightTypeface (createEmbeddedTypeface ("NotoSans-Light.ttf")),
      arimoTypeface (createEmbeddedTypeface ("Arimo-Regular.ttf")),
      cjkTypeface (createEmbeddedTypeface ("NotoSansSC-Medium.ttf")),
      arimoMetrics (embeddedFontMetrics ("Arimo-Regular.ttf")),
      cjkMetrics (embeddedFontMetrics ("NotoSansSC-Medium.ttf")),
      mediumMetrics (embeddedFontMetrics ("NotoSans-Medium.ttf")),
      lightMetrics (embeddedFontMetrics ("NotoSans-Light.ttf"))
{
    // Makes the medium face the default sans-serif face, only when it loaded.
    if (mediumTypeface != nullptr)
        setDefaultSansSerifTypeface (mediumTypeface);
}

LyrLookAndFeel::~LyrLookAndFeel()
{
    cjkTypeface = nullptr;
    arimoTypeface = nullptr;
    lightTypeface = nullptr;
    mediumTypeface = nullptr;
}

juce::Font LyrLookAndFeel::getUiFont (int role, float height, bool, bool) const
{
    // Out-of-range roles, such as 7 or -1, are read as medium.
    const auto chosenRole = role >= 0 && role <= 4 ? static_cast<UiFontRole> (role) : UiFontRole::medium;

    // The system default role skips the embedded faces and the language swap.
    if (chosenRole == UiFontRole::systemDefault)
        return juce::Font (juce::jlimit (0.1f, 10000.0f, height));

    juce::Typeface::Ptr typeface;

    switch (chosenRole)
    {
        case UiFontRole::light: typeface = lightTypeface; break;
        case UiFontRole::arimo: typeface = arimoTypeface; break;
        case UiFontRole::cjk: typeface = cjkTypeface; break;
        case UiFontRole::medium:
        case UiFontRole::systemDefault:
        default: typeface = mediumTypeface; break;
    }

    if (currentLanguage != UiLanguage::English)
        typeface = cjkTypeface;

    if (typeface == nullptr)
        typeface = mediumTypeface;

    if (typeface == nullptr)
        return juce::Font (juce::jlimit (0.1f, 10000.0f, height));

    // The CJK face takes the em size Arimo has at the asked height, so mixed texts and
    // the language buttons sit at the size the Latin text around them has.
    if (typeface == cjkTypeface && arimoTypeface != nullptr && arimoMetrics.isValid() && cjkMetrics.isValid())
        height = cjkMetrics.heightForEmSize (arimoMetrics.emSizeAtHeight (height));

    return fontFrom (typeface, height);
}

// Asks getUiFont with the em size as height, finds which loaded face it got by pointer, and resets
// the height to what that face's metrics give for the em size; an unknown face or invalid metrics
// keeps the font as built.
juce::Font LyrLookAndFeel::getUiFontAtEmSize (int role, float emSize) const
{
    auto font = getUiFont (role, emSize, false, false);
    const auto* face = font.getTypefacePtr().get();
    const FontMetrics* metrics = nullptr;

    if (face == cjkTypeface.get())
        metrics = &cjkMetrics;
    else if (face == arimoTypeface.get())
        metrics = &arimoMetrics;
    else if (face == lightTypeface.get())
        metrics = &lightMetrics;
    else if (face == mediumTypeface.get())
        metrics = &mediumMetrics;

    if (metrics == nullptr || ! metrics->isValid())
        return font;

    return font.withHeight (juce::jlimit (0.1f, 10000.0f, metrics->heightForEmSize (emSize)));
}

juce::String LyrLookAndFeel::translate (const juce::String& englishText) const
{
    return translateUiText (englishText, currentLanguage);
}
} // namespace lyr
