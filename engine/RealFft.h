#pragma once

#include <cstddef>

namespace lyr
{
// A real transform of 2^order points on Debian's FFTW, in place in a buffer of 2 x size
// floats: forward leaves bins 0 .. size / 2 as interleaved complex values (the upper
// half's conjugates, which juce::dsp::FFT also writes, are not needed by any reader);
// inverse reads those bins and leaves the real signal scaled by 1 / size. JUCE's own
// FFTW wrapper plans for unaligned arrays, which keeps FFTW from its SIMD codelets;
// these plans are made for arrays on `alignment`-byte boundaries, and every array they
// run on must be so aligned.
//
// FFTW runs them out of place, through the caller's scratch array, and copies the
// result back: planning in place costs FFTW two to three times as much (about 24 M
// instructions a plan at 4096 points), which the first instance in a process paid in
// its prepareToPlay. The scratch is the caller's because the transforms are shared by
// the audio threads of every instance.
//
// Plans are made with FFTW_ESTIMATE, so the same size makes the same plan in every
// process and an output does not change from one run to the next.
//
// Threads: construction and destruction touch FFTW's planner, which is not thread-safe:
// only sharedFft (SharedTransforms) makes and destroys these, under its lock, on the
// threads that build engines. forward and inverse keep no state and may run on any
// number of threads at once (the audio threads of several instances).
class RealFft
{
public:
    static constexpr std::size_t alignment = 64;

    explicit RealFft (int order);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    // data and scratch: 2 x size floats each, apart, on `alignment`-byte boundaries.
    // What scratch held is lost. forward leaves the floats of data above bin size / 2
    // as they were.
    void forward (float* data, float* scratch) const noexcept;
    void inverse (float* data, float* scratch) const noexcept;

private:
    int size = 1;
    void* forwardPlan = nullptr; // fftwf_plan, kept out of this header
    void* inversePlan = nullptr;
};
} // namespace lyr
