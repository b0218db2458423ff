/*
 * Hands out the editor's fonts from the shared embedded set, taking references to the set's
 * typefaces and metrics when built. getUiFont maps a role and the current language to a face and
 * height. getUiFontAtEmSize reuses getUiFont and resizes the result by the chosen face's metrics.
 * The destructor drops its references and, when no set remains, empties JUCE's font caches.
 */
#include "editor/text/LyrLookAndFeel.h"

#include "editor/text/EditorResources.h"
#include "editor/text/EmbeddedTypeface.h"
#include "editor/text/UiTranslations.h"

namespace lyr
{
namespace
{
juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font (typeface).withHeight (juce::jlimit (0.1f, 10000.0f, height));
}
} // namespace

juce::Typeface::Ptr createEmbeddedTypeface (const juce::String& fileName)
{
    const auto bytes = findEditorResource (fileName);

    if (bytes.isEmpty())
        return {};

    return EmbeddedTypeface::create (bytes.data, (size_t) bytes.size);
}

LyrLookAndFeel::LyrLookAndFeel()
    : LyrLookAndFeel (EmbeddedFonts::acquire())
{
}

LyrLookAndFeel::LyrLookAndFeel (EmbeddedFonts::Ptr sharedFonts)
    : fonts (std::move (sharedFonts)),
      mediumTypeface (fonts->medium),
      lightTypeface (fonts->light),
      arimoTypeface (fonts->arimo),
      cjkTypeface (fonts->cjk),
      arimoMetrics (fonts->arimoMetrics),
      cjkMetrics (fonts->cjkMetrics),
      mediumMetrics (fonts->mediumMetrics),
      lightMetrics (fonts->lightMetrics)
{
    // Only a face that loaded replaces LookAndFeel_V4's default sans-serif typeface.
    if (mediumTypeface != nullptr)
        setDefaultSansSerifTypeface (mediumTypeface);
}

LyrLookAndFeel::~LyrLookAndFeel()
{
    cjkTypeface = nullptr;
    arimoTypeface = nullptr;
    lightTypeface = nullptr;
    mediumTypeface = nullptr;
    // The set clears its alive pointer only in its own destructor, so every reference here must go
    // before isAnyAlive is asked.
    fonts = nullptr;

    // The last editor gone: JUCE's caches would keep the faces and every glyph drawn.
    if (! EmbeddedFonts::isAnyAlive())
        releaseCachedFonts();
}

juce::Font LyrLookAndFeel::getUiFont (int role, float height, bool, bool) const
{
    // Any number outside the range 0 to 4 is read as medium.
    const auto chosenRole = role >= 0 && role <= 4 ? static_cast<UiFontRole> (role) : UiFontRole::medium;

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

    // Any language but English takes the CJK face whatever the role; the system role has already
    // returned above.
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

juce::Font LyrLookAndFeel::getUiFontAtEmSize (int role, float emSize) const
{
    auto font = getUiFont (role, emSize, false, false);
    const auto* face = font.getTypefacePtr().get();
    const FontMetrics* metrics = nullptr;

    // Matched by pointer to get the metrics of the face getUiFont actually chose, so the language
    // and fallback rules apply here too. The platform font matches none and keeps emSize as its
    // height.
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
