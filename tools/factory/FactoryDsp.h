#pragma once

// Small, deterministic signal helpers for synthesising the factory sounds. Everything
// runs in double precision on the tool's single thread; the same inputs give the same
// output on every run, so the factory project is reproducible byte for byte.

#include <cstdint>
#include <vector>

namespace lyr::factory
{
constexpr double pi = 3.14159265358979323846;

// xorshift64*: a fixed, seedable generator, so the noise of every sound is the same
// on every run and independent of any library's generator.
class NoiseSource
{
public:
    explicit NoiseSource (uint64_t seed) noexcept : state (seed != 0 ? seed : 0x9E3779B97F4A7C15ull) {}

    uint64_t nextBits() noexcept
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }

    // Uniform in [-1, 1).
    double nextBipolar() noexcept { return (double) (nextBits() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }

    // Uniform in [0, 1).
    double nextUnipolar() noexcept { return (double) (nextBits() >> 11) * (1.0 / 9007199254740992.0); }

private:
    uint64_t state;
};

// Mixes a text-like key into a seed so that every sound draws its own noise.
uint64_t makeSeed (uint64_t base, int a, int b = 0, int c = 0) noexcept;

// One RBJ biquad section (direct form I, double precision).
class Biquad
{
public:
    static Biquad lowPass (double sampleRate, double frequency, double q);
    static Biquad highPass (double sampleRate, double frequency, double q);
    static Biquad bandPass (double sampleRate, double frequency, double q);
    static Biquad peak (double sampleRate, double frequency, double q, double gainDb);

    double process (double x) noexcept;
    void reset() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    // |H| at a frequency, for normalising responses.
    double magnitudeAt (double sampleRate, double frequency) const noexcept;

private:
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
};

// A loop whose length holds a whole number of cycles of a note: `frames` frames
// holding `cycles` periods, so every harmonic of cycles x sampleRate / frames Hz ends
// exactly where it began and the loop seam is inaudible.
struct LoopFit
{
    int frames = 0;
    int cycles = 0;
    double frequency = 0.0; // cycles x sampleRate / frames
    double centsError = 0.0;
};

// The loop between minFrames and maxFrames whose frequency lies closest to `frequency`.
LoopFit fitLoop (double frequency, double sampleRate, int minFrames, int maxFrames);

double midiNoteToHz (int note) noexcept;

// Magnitude (linear) of the discrete-time Fourier transform of a response at a frequency.
double responseMagnitudeAt (const std::vector<double>& response, double sampleRate, double frequency);

// Convolves two responses (full length a + b - 1).
std::vector<double> convolve (const std::vector<double>& a, const std::vector<double>& b);
} // namespace lyr::factory
