/*
 * Wraps a font file held in memory as a JUCE custom typeface that is drawn through FreeType.
 * create opens a FreeType library and face over the bytes, picks a Unicode character map and
 * rejects faces with no vertical span. The constructor then sets the family, style and ascent.
 * CustomTypeface calls loadGlyphIfPossible the first time a character is needed; it loads the
 * glyph's unscaled outline and turns it into a JUCE path and advance with appendOutline.
 */
#include "editor/text/EmbeddedTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace lyr
{
// Each face has a FreeType library of its own: FreeType's objects are then never shared
// between typefaces, whatever threads those are used on.
struct EmbeddedTypeface::Face
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~Face()
    {
        // The face is released before the library it was made from.
        if (face != nullptr)
            FT_Done_Face (face);

        if (library != nullptr)
            FT_Done_FreeType (library);
    }
};

namespace
{
// The outline in JUCE's glyph units (the face's ascender to descender spanning 1), y
// pointing down, built point by point as JUCE's FreeType typeface builds it, so that
// the same text fills the same pixels.
bool appendOutline (juce::Path& destShape, const FT_Outline& outline, float scaleX)
{
    // FreeType's y axis points up and JUCE's points down, so y is scaled by the negated factor.
    const auto scaleY = -scaleX;
    const auto* contours = outline.contours;
    const auto* tags = outline.tags;
    const auto* points = outline.points;

    for (int c = 0; c < outline.n_contours; ++c)
    {
        // contours holds the index of each contour's last point, so a contour starts right after
        // the previous one ends.
        const int startPoint = c == 0 ? 0 : contours[c - 1] + 1;
        const int endPoint = contours[c];

        for (int p = startPoint; p <= endPoint; ++p)
        {
            const auto x = scaleX * (float) points[p].x;
            const auto y = scaleY * (float) points[p].y;

            if (p == startPoint)
            {
                // A contour that starts off the curve begins at its last point when that point is
                // on the curve. Otherwise it begins at the implied on-curve midpoint between the
                // last and first points.
                if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CONIC)
                {
                    auto x2 = scaleX * (float) points[endPoint].x;
                    auto y2 = scaleY * (float) points[endPoint].y;

                    if (FT_CURVE_TAG (tags[endPoint]) != FT_CURVE_TAG_ON)
                    {
                        x2 = (x + x2) * 0.5f;
                        y2 = (y + y2) * 0.5f;
                    }

                    destShape.startNewSubPath (x2, y2);
                }
                else
                {
                    destShape.startNewSubPath (x, y);
                }
            }

            if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_ON)
            {
                if (p != startPoint)
                    destShape.lineTo (x, y);
            }
            else if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CONIC)
            {
                // The curve's end is the next point, wrapping to the contour's start. Two conic
                // controls in a row imply an on-curve point halfway between them. An on-curve next
                // point ends the curve and is consumed here.
                const int nextIndex = p == endPoint ? startPoint : p + 1;
                auto x2 = scaleX * (float) points[nextIndex].x;
                auto y2 = scaleY * (float) points[nextIndex].y;

                if (FT_CURVE_TAG (tags[nextIndex]) == FT_CURVE_TAG_CONIC)
                {
                    x2 = (x + x2) * 0.5f;
                    y2 = (y + y2) * 0.5f;
                }
                else
                {
                    ++p;
                }

                destShape.quadraticTo (x, y, x2, y2);
            }
            else if (FT_CURVE_TAG (tags[p]) == FT_CURVE_TAG_CUBIC)
            {
                const int next1 = p + 1;
                const int next2 = p == endPoint - 1 ? startPoint : p + 2;

                // A cubic needs two control points followed by an on-curve point; any other shape
                // makes the whole glyph fail.
                if (p >= endPoint || FT_CURVE_TAG (tags[next1]) != FT_CURVE_TAG_CUBIC
                    || FT_CURVE_TAG (tags[next2]) != FT_CURVE_TAG_ON)
                    return false;

                destShape.cubicTo (x, y, scaleX * (float) points[next1].x, scaleY * (float) points[next1].y,
                                   scaleX * (float) points[next2].x, scaleY * (float) points[next2].y);
                // Together with the loop's increment, this steps over both control points and the
                // end point.
                p += 2;
            }
        }

        destShape.closeSubPath();
    }

    return true;
}
} // namespace

juce::Typeface::Ptr EmbeddedTypeface::create (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    auto face = std::make_unique<Face>();

    if (FT_Init_FreeType (&face->library) != 0)
    {
        // Cleared so that ~Face, which runs on every early return, frees only what FreeType made.
        face->library = nullptr;
        return {};
    }

    if (FT_New_Memory_Face (face->library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face->face) != 0)
    {
        face->face = nullptr;
        return {};
    }

    if (FT_Select_Charmap (face->face, FT_ENCODING_UNICODE) != 0 && face->face->num_charmaps > 0)
        FT_Set_Charmap (face->face, face->face->charmaps[0]);

    // Both the ascent and the glyph scale divide by this span.
    if (face->face->ascender - face->face->descender <= 0)
        return {};

    return new EmbeddedTypeface (std::move (face));
}

EmbeddedTypeface::EmbeddedTypeface (std::unique_ptr<Face> newFace)
    : face (std::move (newFace))
{
    const auto* f = face->face;
    // The ascent is a fraction of the full span: an ascender of 800 and a descender of -200 give
    // 0.8.
    setCharacteristics (juce::String (juce::CharPointer_UTF8 (f->family_name != nullptr ? f->family_name : "")),
                        juce::String (juce::CharPointer_UTF8 (f->style_name != nullptr ? f->style_name : "")),
                        (float) f->ascender / (float) (f->ascender - f->descender), L' ');
}

EmbeddedTypeface::~EmbeddedTypeface() = default;

bool EmbeddedTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    auto* f = face->face;
    // A character the face lacks gets its glyph 0, as with JUCE's own typefaces.
    const auto glyphIndex = FT_Get_Char_Index (f, (FT_ULong) character);

    // NO_SCALE leaves the outline and advance in font units, which the division by the span below
    // turns into glyph units. For example, a span of 1250 maps a 625-unit advance to 0.5.
    if (FT_Load_Glyph (f, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING)
            != 0
        || f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    const auto scale = 1.0f / (float) (f->ascender - f->descender);
    juce::Path shape;

    if (! appendOutline (shape, f->glyph->outline, scale))
        return false;

    addGlyph (character, shape, (float) f->glyph->metrics.horiAdvance * scale);

    // Kerning pairs come from a 'kern' table only; the embedded faces have none (their
    // kerning is in GPOS, which JUCE 7 does not apply either).
    jassert (! FT_HAS_KERNING (f));
    return true;
}
} // namespace lyr
