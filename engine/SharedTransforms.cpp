#include "engine/SharedTransforms.h"

#include <cstring>
#include <map>
#include <mutex>

namespace lyr
{
namespace
{
struct KeptSegments
{
    size_t blockSize = 0;
    size_t fftSize = 0;
    std::vector<float> samples; // what they were made from, to tell one response from another
    std::weak_ptr<const std::vector<float>> segments;
};

std::mutex& transformsLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

std::shared_ptr<const RealFft> sharedFft (int order)
{
    // The lock is made before the map, so it goes after it at exit (or when the module
    // unloads): the map's transforms destroy their plans under it on their way out.
    auto& lock = transformsLock();
    static std::map<int, std::shared_ptr<const RealFft>> ffts;
    const std::lock_guard<std::mutex> guard (lock);
    auto& fft = ffts[order];

    if (fft == nullptr)
        fft = std::shared_ptr<const RealFft> (new RealFft (order), [] (const RealFft* made) {
            // The map holds each transform until exit; its plans go under the
            // planner's lock then too, as another module's planning may still run.
            const std::lock_guard<std::mutex> destroying (transformsLock());
            delete made;
        });

    return fft;
}

std::shared_ptr<const std::vector<float>> sharedImpulseSegments (const float* samples, size_t numSamples,
                                                                 size_t blockSize, size_t fftSize,
                                                                 const std::function<void (std::vector<float>&)>& transform)
{
    static std::vector<KeptSegments> kept;
    const std::lock_guard<std::mutex> guard (transformsLock());
    const auto bytes = numSamples * sizeof (float);

    for (auto it = kept.begin(); it != kept.end();)
    {
        auto segments = it->segments.lock();

        if (segments == nullptr)
        {
            it = kept.erase (it);
            continue;
        }

        if (it->blockSize == blockSize && it->fftSize == fftSize && it->samples.size() == numSamples
            && (bytes == 0 || std::memcmp (it->samples.data(), samples, bytes) == 0))
            return segments;

        ++it;
    }

    auto made = std::make_shared<std::vector<float>>();
    transform (*made);

    KeptSegments entry;
    entry.blockSize = blockSize;
    entry.fftSize = fftSize;

    if (numSamples > 0)
        entry.samples.assign (samples, samples + numSamples);

    entry.segments = made;
    kept.push_back (std::move (entry));
    return made;
}
} // namespace lyr
