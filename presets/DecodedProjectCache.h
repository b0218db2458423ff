#pragma once

#include "library/ProjectDocument.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lyr
{
// A copy of a bank: every sample, region and prepared table, the samples' PCM shared
// with the original until either changes it (see PcmChannel); the copy starts with no
// references. For a bank owned or only read by the calling thread.
std::unique_ptr<SampleBank> copySampleBank (const SampleBank& bank);

// A copy of a decoded project, its bank included (its PCM shared as above).
std::unique_ptr<ProjectDocument> copyProjectDocument (const ProjectDocument& document);

// The last project the preset library decoded, kept as decoded (before any preset's
// mapping touched its bank), so that switching among one project's programs decodes
// the project once. A source is known by identity (the user image it shares, or the
// address and size of the embedded image) and by its revision.
//
// Threads: any thread; the cache's own lock is a leaf, never held with the library's
// lock, and held while a copy is made so that the kept document is never read while
// it is replaced.
class DecodedProjectCache
{
public:
    struct Source
    {
        std::shared_ptr<const ProjectSourceImage> image;
        const uint8_t* builtInData = nullptr;
        uint64_t builtInSize = 0;
        int64_t revision = 0;

        bool operator== (const Source& other) const noexcept
        {
            return image == other.image && builtInData == other.builtInData && builtInSize == other.builtInSize
                && revision == other.revision;
        }
    };

    // What applying one preset's mapping changes in a bank: every sample's root and
    // loop values, the regions and the prepared region table.
    struct MappedBank
    {
        struct SampleValues
        {
            int32_t rootMidiNote = 60;
            bool loopEnabled = false;
            int32_t loopStartFrame = 0;
            int32_t loopEndFrame = 0;
            int32_t loopCrossfadeFrames = 0;
        };

        std::vector<SampleValues> samples;
        std::vector<BankRegion> regions;
        std::array<int32_t, SampleBank::numRegionTableCells> regionTable {};
        bool preparedForRealtime = false;
        double tailSeconds = 0.0;

        static MappedBank of (const SampleBank& bank);
        void applyTo (SampleBank& bank) const; // a bank with the same samples
    };

    // A copy of the kept document when it was decoded from `source`, else null. When
    // the preset's mapping was applied to a copy before (noteMapped), `mapped` tells
    // whether the copy already carries it.
    std::unique_ptr<ProjectDocument> copyOf (const Source& source, const juce::String& presetId, bool& mapped) const;

    // Remembers what the preset's mapping made of a copy of the document kept for `source`.
    void noteMapped (const Source& source, const juce::String& presetId, const SampleBank& bank);

    // Keeps a copy of a document just decoded from `source` in place of the last one.
    void keep (const Source& source, const ProjectDocument& decoded);

    // Whether a document is kept (for any source).
    bool holdsDocument() const;

private:
    mutable std::mutex lock;
    Source keptSource;
    std::unique_ptr<ProjectDocument> kept;
    std::map<juce::String, std::shared_ptr<const MappedBank>> mappedBanks; // by preset id
};
} // namespace lyr
