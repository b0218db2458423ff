#pragma once

#include <juce_core/juce_core.h>

namespace lyr::host
{
// What the module's VST3 factory says of itself and of its classes, read straight
// from the factory (JUCE's PluginDescription does not carry the URL, e-mail or SDK
// version).
struct FactoryClass
{
    juce::String name, category, subCategories, vendor, version, sdkVersion;
    int cardinality = 0;
};

struct FactoryInfo
{
    juce::String vendor, url, email;
    int flags = 0;
    juce::Array<FactoryClass> classes;
};

// Empty error on success.
juce::String readFactoryInfo (const juce::File& bundle, FactoryInfo& out);

juce::File findModuleBinary (const juce::File& bundle);
} // namespace lyr::host
