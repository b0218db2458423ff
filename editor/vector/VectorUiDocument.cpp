/*
 * Loads a vector UI document from size-limited JSON, checks its format tag and schema version, and
 * derives the indexes that rendering and input use. These are built paths keyed by id, the
 * keyboard's numbered parts and their layers with notes, a few elements picked out by id, and for
 * each top-level element the opaque boxes drawn above it. A document that fails parsing or
 * validation is left with a void root and none of these built. Key hit testing and the demo
 * button's bounds map between art bounds and a target area with the same uniform fit transform.
 */
#include "editor/vector/VectorUiDocument.h"

#include "editor/text/EditorResources.h"
#include "editor/vector/BoundedJson.h"
#include "editor/vector/VectorKeys.h"
#include "editor/vector/VectorPaint.h"
#include "editor/vector/VectorPathBuilder.h"
#include "editor/vector/VectorUiReaders.h"

#include <cmath>
#include <cstring>

namespace lyr
{
namespace
{
// The embedded documents are far below these; a tampered one beyond them loads empty
// instead of exhausting memory or the stack.
constexpr JsonTextLimits documentLimits { size_t { 6 } * 1024 * 1024, 64, 250000 };

// Element lists nest at most half as deep as the JSON they come from.
constexpr int maxElementDepth = 64;

// Numbered key parts start with one of these prefixes, each ending in a space before the number.
// Names starting with a layer prefix belong to the current key without carrying a number.
const char* const keyPartPrefixes[] = { "白键 ", "黑键 ", "象牙白键 ", "粉色升降音键 " };
const char* const keyLayerPrefixes[] = { "白键前端", "粉键", "内芯", "半透明塑料表层", "透明壳" };

// The literals are UTF-8 bytes, and fromUTF8 decodes them explicitly before any comparison.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

bool isVisible (const juce::var& element)
{
    return readBool (element, vectorKeys().visible, true);
}
} // namespace

// Only the text after the first space is read as the number. For a name with a part prefix, "060"
// gives 60 and "0000" gives 0, while "128", "00128" and "12a" give -1, as does a name with no part
// prefix.
int parseKeyNumberFromName (const juce::String& name)
{
    bool hasPrefix = false;

    for (const char* prefix : keyPartPrefixes)
        hasPrefix = hasPrefix || name.startsWith (utf8 (prefix));

    if (! hasPrefix)
        return -1;

    const auto digits = name.fromFirstOccurrenceOf (" ", false, false);

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return -1;

    // Anything longer than three significant digits is 128 or more.
    const auto significant = digits.trimCharactersAtStart ("0");

    if (significant.length() > 3)
        return -1;

    const int value = significant.getIntValue();
    return value < 128 ? value : -1;
}

// True for one exact name or for any name starting with a layer prefix.
bool isKeyLayerName (const juce::String& name)
{
    if (name == utf8 ("黑键顶面"))
        return true;

    for (const char* prefix : keyLayerPrefixes)
        if (name.startsWith (utf8 (prefix)))
            return true;

    return false;
}

// Scales uniformly and centres the art in the target. Art (0, 0, 1000, 660) in target (0, 0, 500,
// 500) gives scale min(500/660, 0.5) = 0.5, tx = 0 and ty = 250 - 330 * 0.5 = 85. The negated test
// also rejects NaN sizes.
std::optional<juce::AffineTransform> computeFitTransform (juce::Rectangle<float> art, juce::Rectangle<float> target)
{
    if (! (art.getWidth() > 0.0f && art.getHeight() > 0.0f && target.getWidth() > 0.0f && target.getHeight() > 0.0f))
        return std::nullopt;

    const float scale = juce::jmin (target.getHeight() / art.getHeight(), target.getWidth() / art.getWidth());

    if (! std::isfinite (scale) || scale <= 0.0f)
        return std::nullopt;

    const float tx = target.getX() + target.getWidth() / 2.0f - (art.getX() + art.getWidth() / 2.0f) * scale;
    const float ty = target.getY() + target.getHeight() / 2.0f - (art.getY() + art.getHeight() / 2.0f) * scale;
    return juce::AffineTransform (scale, 0.0f, tx, 0.0f, scale, ty);
}

// Searches only the top-level list and returns the first match, or a void var when none matches.
juce::var findElementByName (const VectorUiDocument& document, const juce::String& name)
{
    if (const auto* elements = document.root[vectorKeys().elements].getArray())
        for (const auto& element : *elements)
            if (element.isObject() && readText (element, vectorKeys().name) == name)
                return element;

    return {};
}

namespace
{
// Whether an element is drawn, and at full opacity, when its parent is.
bool shownWhole (const juce::var& element)
{
    return element.isObject() && readBool (element, vectorKeys().visible, true)
        && readNumber (element, vectorKeys().opacity, 1.0f) >= 1.0f;
}

// The first part with that name, depth first; with `wholeGroupsOnly`, only under
// groups that are shown whole.
juce::var findPartByName (const juce::var& elements, const juce::String& name, bool wholeGroupsOnly = false)
{
    if (const auto* list = elements.getArray())
        for (const auto& element : *list)
        {
            if (! element.isObject())
                continue;

            if (readText (element, vectorKeys().name) == name)
                return element;

            // The name is checked before wholeness, so a hidden or translucent element can still
            // be returned by name; only the descent below it stops.
            if (wholeGroupsOnly && ! shownWhole (element))
                continue;

            if (auto inner = findPartByName (element[vectorKeys().children], name, wholeGroupsOnly); inner.isObject())
                return inner;
        }

    return {};
}
} // namespace

// noteOffset is added to every parsed key number when keyboard parts are collected.
VectorUiDocument::VectorUiDocument (int offset) : noteOffset (offset) {}

VectorUiDocument::VectorUiDocument (const juce::String& fileName, int offset) : VectorUiDocument (offset)
{
    loadFromResource (fileName);
}

VectorUiDocument VectorUiDocument::fromText (const juce::String& jsonText, int offset)
{
    VectorUiDocument document (offset);
    const auto* text = jsonText.toRawUTF8();
    document.loadFromUtf8 (text, std::strlen (text));
    return document;
}

// A missing resource leaves the document empty.
void VectorUiDocument::loadFromResource (const juce::String& fileName)
{
    const auto bytes = findEditorResource (fileName);

    if (! bytes.isEmpty())
        loadFromUtf8 (bytes.data, static_cast<size_t> (bytes.size));
}

void VectorUiDocument::loadFromUtf8 (const char* text, size_t size)
{
    root = parseBoundedJson (text, size, documentLimits);

    // A missing schemaVersion casts to 0, so the document is rejected.
    if (! root.isObject() || readText (root, vectorKeys().format) != "LYRUI" || static_cast<int> (root[vectorKeys().schemaVersion]) != 1)
    {
        root = juce::var();
        return;
    }

    // The 1000 and 660 defaults apply only when a designSize object exists but lacks a field;
    // without the object, the member values stand.
    if (const auto& designSize = root[vectorKeys().designSize]; designSize.isObject())
    {
        designWidth = readNumber (designSize, vectorKeys().width, 1000.0f);
        designHeight = readNumber (designSize, vectorKeys().height, 660.0f);
    }

    if (const auto& metadata = root[vectorKeys().metadata]; metadata.isObject() && metadata[vectorKeys().artBounds].isObject())
    {
        const auto& bounds = metadata[vectorKeys().artBounds];
        artBounds = { readNumber (bounds, vectorKeys().x, 0.0f), readNumber (bounds, vectorKeys().y, 0.0f), readNumber (bounds, vectorKeys().width, 0.0f),
                      readNumber (bounds, vectorKeys().height, 0.0f) };
    }

    const auto& elements = root[vectorKeys().elements];

    // Without positive art bounds in the metadata, they become the union of top-level boxes with
    // positive size. Boxes (0, 0, 10, 10) and (20, 5, 10, 10) give (0, 0, 30, 15).
    if (artBounds.getWidth() <= 0.0f || artBounds.getHeight() <= 0.0f)
    {
        if (const auto* array = elements.getArray())
        {
            for (const auto& element : *array)
            {
                const auto geometry = readGeometry (element);

                if (geometry.getWidth() <= 0.0f || geometry.getHeight() <= 0.0f)
                    continue;

                const bool empty = artBounds.getWidth() <= 0.0f || artBounds.getHeight() <= 0.0f;
                artBounds = empty ? geometry : artBounds.getUnion (geometry);
            }
        }
    }

    // Keyboard parts must be collected before opaque areas, because collectOpaqueAreas excludes
    // everything in keyboardElementSet.
    buildElementIndex (elements, 0);
    collectKeyboardParts (elements, 1.0f, 0);
    collectOpaqueAreas (elements);
}

// Works on top-level elements only. opaqueAreasAbove[i] lists the opaque boxes of later elements,
// which are drawn on top, that intersect element i's box. The largest box by area is kept
// separately.
void VectorUiDocument::collectOpaqueAreas (const juce::var& elements)
{
    const auto* array = elements.getArray();

    if (array == nullptr)
        return;

    // Keys are drawn in a pass of their own and tinted: they hide nothing here.
    std::vector<std::optional<juce::Rectangle<float>>> areas;

    for (const auto& element : *array)
        areas.push_back (keyboardElementSet.count (element.getDynamicObject()) == 0 ? opaqueInteriorOf (element)
                                                                                    : std::nullopt);

    auto size = [] (juce::Rectangle<float> box) { return box.getWidth() * box.getHeight(); };

    for (const auto& area : areas)
        if (area.has_value() && size (*area) > size (largestOpaqueArea))
            largestOpaqueArea = *area;

    opaqueAreasAbove.resize (areas.size());

    for (size_t i = 0; i < areas.size(); ++i)
    {
        const auto box = readGeometry (array->getReference (static_cast<int> (i)));
        auto& above = opaqueAreasAbove[i];

        for (size_t j = i + 1; j < areas.size(); ++j)
            if (areas[j].has_value() && areas[j]->intersects (box))
                above.push_back (*areas[j]);

        // One box inside another would only make the clip dearer to apply.
        for (size_t k = above.size(); k-- > 0;)
        {
            bool inside = false;

            for (size_t m = 0; m < above.size() && ! inside; ++m)
                inside = m != k && above[m].contains (above[k]);

            if (inside)
                above.erase (above.begin() + static_cast<std::ptrdiff_t> (k));
        }
    }
}

// Recurses through children up to the depth limit. For a repeated id, try_emplace keeps the path
// built first.
void VectorUiDocument::buildElementIndex (const juce::var& elements, int depth)
{
    const auto* array = elements.getArray();

    if (array == nullptr || depth > maxElementDepth)
        return;

    for (const auto& element : *array)
    {
        if (! element.isObject())
            continue;

        if (readText (element, vectorKeys().type) == "path")
            pathCache.try_emplace (readText (element, vectorKeys().id), buildElementPath (element));

        buildElementIndex (element[vectorKeys().children], depth + 1);
    }
}

// A first pass decides whether this list holds any numbered key part; if it does, every visible
// element in the list becomes a keyboard layer. A numbered part sets the current note, layer-named
// elements after it share that note, and any other name resets it to -1. Hidden elements are
// skipped together with their children.
void VectorUiDocument::collectKeyboardParts (const juce::var& elements, float inheritedOpacity, int depth)
{
    const auto* array = elements.getArray();

    if (array == nullptr || depth > maxElementDepth)
        return;

    bool holdsKeyParts = false;

    for (const auto& element : *array)
        holdsKeyParts = holdsKeyParts || (element.isObject() && parseKeyNumberFromName (readText (element, vectorKeys().name)) >= 0);

    int currentNote = -1;
    bool currentBlack = false;

    for (const auto& element : *array)
    {
        if (! element.isObject() || ! isVisible (element))
            continue;

        const auto name = readText (element, vectorKeys().name);

        if (const int key = parseKeyNumberFromName (name); key >= 0)
        {
            currentNote = key + noteOffset;
            currentBlack = name.startsWith (utf8 ("黑键 "));
            keyParts.push_back ({ element, currentNote });
        }
        else if (! isKeyLayerName (name))
        {
            currentNote = -1;
        }

        if (holdsKeyParts)
        {
            keyboardLayers.push_back ({ element, currentNote, currentBlack, inheritedOpacity });
            keyboardElementSet.insert (element.getDynamicObject());
        }

        const auto id = readText (element, vectorKeys().id);

        // These ids are matched at any depth. A later match replaces the overlay and demo button
        // elements, while the glow elements accumulate.
        if (id == "jv_396")
            overlayElement = element;

        if (id == "jv_29")
            demoButtonElement = element;

        if (id == "jv_29" || id == "jv_30" || id == "jv_31")
            glowElements.push_back (element);

        // Children receive the product of the opacities down the chain.
        collectKeyboardParts (element[vectorKeys().children], inheritedOpacity * readNumber (element, vectorKeys().opacity, 1.0f), depth + 1);
    }
}

juce::Rectangle<float> VectorUiDocument::getElementBoundsByName (const juce::String& name,
                                                                 juce::Rectangle<float> fallback) const
{
    const auto element = findElementByName (*this, name);
    return element.isObject() ? readGeometry (element) : fallback;
}

// Unlike getElementBoundsByName, this searches every level depth first.
juce::Rectangle<float> VectorUiDocument::getPartBoundsByName (const juce::String& name,
                                                              juce::Rectangle<float> fallback) const
{
    const auto element = findPartByName (root[vectorKeys().elements], name);
    return element.isObject() ? readGeometry (element) : fallback;
}

// Requires the named top-level element, and every group on the way down to the part, to be visible
// at full opacity; otherwise it returns nullopt.
std::optional<juce::Rectangle<float>> VectorUiDocument::getOpaquePartInterior (const juce::String& elementName,
                                                                               const juce::String& partName) const
{
    const auto element = findElementByName (*this, elementName);

    if (! shownWhole (element))
        return std::nullopt;

    return opaqueInteriorOf (findPartByName (element[vectorKeys().children], partName, true));
}

const juce::Path* VectorUiDocument::findPath (const juce::String& id) const
{
    const auto found = pathCache.find (id);
    // Returns nullptr for an unknown id.
    return found == pathCache.end() ? nullptr : &found->second;
}

// The result is in target-area coordinates, placed by the same fit as the drawn art.
std::optional<juce::Rectangle<float>> VectorUiDocument::getDemoButtonBounds (juce::Rectangle<float> targetArea) const
{
    if (! demoButtonElement.isObject())
        return std::nullopt;

    const auto fit = computeFitTransform (artBounds, targetArea);

    if (! fit.has_value())
        return std::nullopt;

    return readGeometry (demoButtonElement).transformedBy (*fit);
}

// The point is mapped back into art space. keyParts is scanned from last to first, so a part later
// in document order, which is drawn on top, wins. The box test is half-open, and path parts must
// also contain the point within a tolerance of 1.
KeyHit VectorUiDocument::hitTestKey (juce::Point<float> point, juce::Rectangle<float> targetArea) const
{
    if (! targetArea.contains (point))
        return {};

    const auto fit = computeFitTransform (artBounds, targetArea);

    if (! fit.has_value())
        return {};

    const auto p = point.transformedBy (fit->inverted());

    for (auto part = keyParts.rbegin(); part != keyParts.rend(); ++part)
    {
        const auto g = readGeometry (part->element);

        if (! (g.getX() <= p.x && p.x < g.getRight() && g.getY() <= p.y && p.y < g.getBottom()))
            continue;

        if (readText (part->element, vectorKeys().type) == "path")
        {
            const auto* path = findPath (readText (part->element, vectorKeys().id));

            if (path == nullptr || ! path->contains (p, 1.0f))
                continue;
        }

        // Velocity grows from top to bottom of the part: the top gives 1, the middle (0.5 * 126 +
        // 1) gives 64, and the bottom is clamped to 127. The height floor of 1 keeps the divisor
        // away from zero.
        const float position = (p.y - g.getY()) / juce::jmax (g.getHeight(), 1.0f);
        const int velocity = static_cast<int> (std::nearbyint (position * 126.0f + 1.0f));
        return { part->note, juce::jlimit (1, 127, velocity) };
    }

    return {};
}
} // namespace lyr
