/*
 * Loads the first plug-in type a VST3 bundle offers through JUCE's VST3 format at the given rate
 * and block size, and hands its description and instance to the caller.
 */
#include "host/HeadlessHost.h"

namespace lyr::host
{
juce::File defaultBundle()
{
    // A path fixed when this file is compiled.
    return juce::File (LYR_DEFAULT_BUNDLE);
}

juce::String loadPlugin (const juce::File& bundle, double sampleRate, int blockSize, LoadedPlugin& out)
{
    if (! bundle.exists())
        return "No plug-in bundle at " + bundle.getFullPathName();

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
        return "The bundle offers no plug-in: " + bundle.getFullPathName();

    juce::String error;
    // Only the first description is used; any further classes in the bundle are ignored.
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    // On failure `out` is left untouched.
    if (instance == nullptr)
        return error.isNotEmpty() ? error : juce::String ("The plug-in could not be created");

    out.description = *types[0];
    out.instance = std::move (instance);
    return {};
}
} // namespace lyr::host
