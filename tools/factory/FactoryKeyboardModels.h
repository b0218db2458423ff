#pragma once

// The four keyboard models of the factory project, each with a character of its own:
//
//   Durid U             two-operator FM piano, 32 kHz, 16 bit
//   Zodad U2            hollow reed-organ tone with a key click, 22.05 kHz, 8 bit
//   Rarod I             magnetic tine piano with bark when struck hard, 44.1 kHz, 24 bit
//   Dizazir Oraz Idada  stereo acoustic piano of a rack module, 24 kHz, 16 bit
//
// Every model is multi-sampled across the keyboard in four velocity layers, struck a
// little harder each up to the hardest strike, in even steps of brightness; the layers
// of one key are equally loud, so that velocity alone sets the level and a layer change
// is heard only as a change of colour too small to stand out. Each sample has a clean sustain loop (see FactorySampleSynth.h).

#include "shared/SampleBank.h"

#include <vector>

namespace lyr::factory
{
enum class KeyboardModelId
{
    duridU,
    zodadU2,
    rarodI,
    dizazirOrazIdada
};

struct KeyboardModelLayout
{
    const char* prefix;              // sample ids are prefix.layer.NNN (NNN = root note)
    std::vector<int> rootNotes;      // ascending
    std::vector<const char*> layers; // softest first
};

const KeyboardModelLayout& keyboardModelLayout (KeyboardModelId model);

juce::String factorySampleId (KeyboardModelId model, int layer, int rootNote);

// Synthesises every sample of the model, layer by layer and root by root, levelled
// so that the loudest value of the model stays below full scale.
std::vector<BankSample> renderKeyboardModel (KeyboardModelId model);

// The layer names of every model, softest first.
std::vector<const char*> velocityLayers();
} // namespace lyr::factory
