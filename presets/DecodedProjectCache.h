#pragma once

#include "library/ProjectDocument.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace lyr
{
// A deep copy of a bank: every sample, region and prepared table; the copy starts with
// no references. For a bank owned or only read by the calling thread.
std::unique_ptr<SampleBank> copySampleBank (const SampleBank& bank);

// A deep copy of a decoded project, its bank included.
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

    // A copy of the kept document when it was decoded from `source`, else null.
    std::unique_ptr<ProjectDocument> copyOf (const Source& source) const;

    // Keeps a copy of a document just decoded from `source` in place of the last one.
    void keep (const Source& source, const ProjectDocument& decoded);

    // Whether a document is kept (for any source).
    bool holdsDocument() const;

private:
    mutable std::mutex lock;
    Source keptSource;
    std::unique_ptr<ProjectDocument> kept;
};
} // namespace lyr
