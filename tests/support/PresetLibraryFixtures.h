#pragma once

#include "library/EmbeddedResources.h"
#include "library/ProjectFormat.h"
#include "presets/PresetLibrary.h"

#include "support/LyrpFixtures.h"
#include "support/ProjectImageParts.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lyr::test
{
// Project images handed to preset libraries as if compiled into the module: the
// bytes must outlive every library that refers to them, so each image is kept for the
// test process. Images are the LYRP fixture generator's, optionally with the catalog
// edited and the header made consistent again.
class LibraryImages
{
public:
    struct Image
    {
        juce::String name;
        std::vector<uint8_t> bytes;

        lyr::BuiltInResourceDescriptor descriptor() const
        {
            return { name.toRawUTF8(), bytes.data(), bytes.size() };
        }

        int64_t fingerprint() const { return (int64_t) lyr::headerFingerprint (bytes.data()); }
    };

    // The generator's image, unchanged, under the resource name `name`.
    static const Image& fixture (const juce::String& fixtureName)
    {
        return held ("fixture:" + fixtureName, [&] {
            const auto block = LyrpFixtures::get().bytes (fixtureName);
            const auto* data = static_cast<const uint8_t*> (block.getData());
            return std::vector<uint8_t> (data, data + block.getSize());
        });
    }

    // valid_v1 with its catalog edited by `edit`; `key` names the variant.
    static const Image& variant (const juce::String& key, const std::function<void (juce::var& catalog)>& edit)
    {
        return held ("variant:" + key, [&] {
            const auto block = LyrpFixtures::get().bytes ("valid_v1.lyrproj");
            auto parts = ProjectImageParts::split (block);
            auto catalog = parts.catalogJson();
            edit (catalog);
            parts.setCatalogJson (catalog);
            return parts.assemble();
        });
    }

    // valid_v1 as another project: every id given a prefix, so it collides with nothing.
    static const Image& renamedProject (const juce::String& prefix)
    {
        return variant ("renamed:" + prefix, [&] (juce::var& catalog) { prefixIds (catalog, prefix); });
    }

    // Prefixes the project id and every preset id (and the references to them).
    static void prefixIds (juce::var& catalog, const juce::String& prefix)
    {
        auto* model = catalog["model"].getDynamicObject();
        model->setProperty ("projectId", prefix + model->getProperty ("projectId").toString());

        for (auto& preset : *catalog["presets"].getArray())
            preset.getDynamicObject()->setProperty ("id", prefix + preset["id"].toString());

        for (auto& group : *catalog["sampleGroups"].getArray())
            for (auto& id : *group["presetIds"].getArray())
                id = prefix + id.toString();

        catalog.getDynamicObject()->setProperty ("currentPresetId", prefix + catalog["currentPresetId"].toString());
    }

    static lyr::PresetLibrary::BuiltInProjectSource sourceOf (std::vector<const Image*> images)
    {
        return [images] {
            std::vector<lyr::BuiltInResourceDescriptor> list;

            for (const auto* image : images)
                list.push_back (image->descriptor());

            return list;
        };
    }

private:
    static const Image& held (const juce::String& key, const std::function<std::vector<uint8_t>()>& make)
    {
        static std::mutex mutex;
        static std::map<juce::String, std::unique_ptr<Image>> images;
        const std::lock_guard<std::mutex> guard (mutex);
        auto& slot = images[key];

        if (slot == nullptr)
        {
            slot = std::make_unique<Image>();
            slot->name = key.fromFirstOccurrenceOf (":", false, false).replaceCharacters (".:-", "___");
            slot->bytes = make();
        }

        return *slot;
    }
};

// The preset library with its test seams opened: entry-list edits, step hooks and the
// rename counter. The hook runs on the thread of the operation that reaches the step.
class OpenPresetLibrary : public lyr::PresetLibrary
{
public:
    using lyr::PresetLibrary::copyEntries;
    using lyr::PresetLibrary::PresetLibrary;
    using lyr::PresetLibrary::replaceEntries;
    using lyr::PresetLibrary::setNextUserRevision;
    using lyr::PresetLibrary::Step;

    std::function<void (Step)> onStep;

    // Turns every entry of a project into a stored user project held as `image`.
    juce::String makeUserProject (const juce::String& projectId, const std::vector<uint8_t>& image, int64_t revision)
    {
        auto source = std::make_shared<const lyr::ProjectSourceImage> (image.data(), image.size());
        return replaceEntries ([&] (std::vector<lyr::PresetLibraryEntry>& list) {
            for (auto& entry : list)
            {
                if (entry.projectId != projectId)
                    continue;

                entry.preset.origin = lyr::Preset::originUser;
                entry.builtInData = nullptr;
                entry.builtInSize = 0;
                entry.sourceImage = source;
                entry.sourceRevision = revision;
            }
        });
    }

protected:
    void reachedStep (Step step) override
    {
        if (onStep)
            onStep (step);
    }
};
} // namespace lyr::test
