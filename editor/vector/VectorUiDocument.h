#pragma once

#include "editor/vector/VectorRenderOptions.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lyr
{
struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept { return text.hash(); }
};

// A visible element named as a key: its MIDI note is the key number in the name plus
// the document's note offset.
struct KeyPart
{
    juce::var element;
    int note = -1;
};

// An element of an element list that holds key parts: the keys themselves, the layers
// that belong to the key before them (front edges, shells, tops) and anything else in
// that list (note -1). They are drawn in a pass of their own, above all other art.
struct KeyboardLayer
{
    juce::var element;
    int note = -1;
    bool isBlackKey = false;
    float inheritedOpacity = 1.0f; // product of the ancestors' "opacity", not its own
};

// One LYRUI vector document: the parsed tree, its design canvas, the part of it that
// holds the art, the path of every "path" element and the keys that make a skin
// playable. Built completely by its constructor and read-only afterwards; a document
// that is missing, malformed, of another format or schema version is empty, draws
// nothing and hit-tests nothing. The text is hostile input: its size and nesting are
// bounded before it is parsed.
//
// Threads: built and used on the message thread (the editor's paint and mouse
// callbacks); it holds no lock.
class VectorUiDocument
{
public:
    // Loads the embedded resource with exactly that file name.
    VectorUiDocument (const juce::String& fileName, int noteOffset);

    // A document from its text, as the embedded ones are read (for tools and tests).
    static VectorUiDocument fromText (const juce::String& jsonText, int noteOffset);

    VectorUiDocument (VectorUiDocument&&) = default;
    VectorUiDocument& operator= (VectorUiDocument&&) = default;
    VectorUiDocument (const VectorUiDocument&) = delete;
    VectorUiDocument& operator= (const VectorUiDocument&) = delete;

    bool isLoaded() const noexcept { return root.isObject(); }

    // The geometry of the first top-level element with exactly that name, else `fallback`.
    juce::Rectangle<float> getElementBoundsByName (const juce::String& name, juce::Rectangle<float> fallback) const;

    // The geometry of the first element with exactly that name at any depth (a part of a
    // group, say), searched depth first in document order, else `fallback`.
    juce::Rectangle<float> getPartBoundsByName (const juce::String& name, juce::Rectangle<float> fallback) const;

    // The box the part `partName` of the top-level element `elementName` is certain to
    // cover with opaque paint when that element is drawn untinted (see
    // opaqueInteriorOf); nothing when the part, or an element above it, is hidden or
    // faded.
    std::optional<juce::Rectangle<float>> getOpaquePartInterior (const juce::String& elementName,
                                                                 const juce::String& partName) const;

    // The key under `point` when the art is fitted into `targetArea`; the topmost part
    // wins and the velocity grows from the key's back edge to its front edge.
    KeyHit hitTestKey (juce::Point<float> point, juce::Rectangle<float> targetArea) const;

    // The demo button's bounds when the art is fitted into `targetArea`; none when the
    // document has no "jv_29" element, so a skin without one has no button at all.
    std::optional<juce::Rectangle<float>> getDemoButtonBounds (juce::Rectangle<float> targetArea) const;

    // The cached path of a "path" element id, or null.
    const juce::Path* findPath (const juce::String& id) const;

    juce::var root;
    float designWidth = 1000.0f;
    float designHeight = 660.0f;
    juce::Rectangle<float> artBounds;
    std::vector<KeyboardLayer> keyboardLayers;
    std::unordered_set<const juce::DynamicObject*> keyboardElementSet;
    juce::var overlayElement;
    juce::var demoButtonElement;
    std::vector<juce::var> glowElements;
    std::vector<KeyPart> keyParts;
    int noteOffset = 0;
    std::unordered_map<juce::String, juce::Path, StringHash> pathCache;
    // Boxes the top-level elements but the keys paint opaque (see opaqueInteriorOf): the
    // largest of them, and by element, those of the elements after it that overlap its
    // box, none inside another.
    juce::Rectangle<float> largestOpaqueArea;
    std::vector<std::vector<juce::Rectangle<float>>> opaqueAreasAbove;

private:
    explicit VectorUiDocument (int offset);

    void loadFromResource (const juce::String& fileName);
    void loadFromUtf8 (const char* utf8, size_t size);
    void buildElementIndex (const juce::var& elements, int depth);
    void collectKeyboardParts (const juce::var& elements, float inheritedOpacity, int depth);
    void collectOpaqueAreas (const juce::var& elements);
};

// The first element of the document's top-level "elements" with exactly that
// "name"; void when none.
juce::var findElementByName (const VectorUiDocument& document, const juce::String& name);

// The key number 0..127 of a key-part name ("白键 60", "黑键 061"), else -1.
int parseKeyNumberFromName (const juce::String& name);

// Whether an element with this name is a layer of the key part before it.
bool isKeyLayerName (const juce::String& name);

// The uniform transform that centres `art` in `target` as large as it fits; none when
// either is empty or the scale is not a positive finite number.
std::optional<juce::AffineTransform> computeFitTransform (juce::Rectangle<float> art, juce::Rectangle<float> target);
} // namespace lyr
