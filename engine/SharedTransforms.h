#pragma once

#include "engine/RealFft.h"

#include <functional>
#include <memory>
#include <vector>

namespace lyr
{
// What convolution engines built from the same response can share, in one instance
// (the near and the far engine, both channels of a mono response) and across the
// instances of a process (every instance plays the factory responses): the FFT of each
// size and a response's partitions once transformed. Both are read only once made:
// an FFT's transforms are const and keep no state, so engines on several audio threads
// may run one at the same time.
//
// Threads: the threads that build engines (the message thread, prepareToPlay on the
// host's threads); never the audio thread. One lock, a leaf, guards what is kept; a
// transform is made with it held, so a second builder of the same data waits for it.
// It is also the lock of FFTW's planner, which is not thread-safe: every plan of ours
// is made and destroyed under it.

// The FFT of 2^order points, made once per process.
std::shared_ptr<const RealFft> sharedFft (int order);

// The frequency-domain segments of a partition of `numSamples` response samples (null
// when 0) for a block size and an FFT size: made by `transform` (which fills the vector
// it is given) the first time, and shared while any engine holds them. Two requests
// share only when their samples are the same to the bit.
std::shared_ptr<const std::vector<float>> sharedImpulseSegments (const float* samples, size_t numSamples,
                                                                 size_t blockSize, size_t fftSize,
                                                                 const std::function<void (std::vector<float>&)>& transform);
} // namespace lyr
