#include "engine/SampleReadKernels.h"

#include "library/SampleBank.h"

#include <algorithm>
#include <cmath>

namespace lyr
{
namespace readkernels
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Below this distance from a tap's zero crossing the angle-sum form of sin(x) / x
// loses relative accuracy to cancellation, so that tap is evaluated directly.
constexpr double directEvaluationBand = 1.0e-3;

constexpr double windowedSincBaseScale = 0.94;

// Everything about the windowed readers that does not depend on the read position,
// computed once at load time. The readers then need one or two sin/cos pairs per
// read and a short, branch-free loop over the taps.
struct KernelTables
{
    // 16-tap reader: Blackman window per tap, and cos/sin of (7 - j) x pi x 0.94.
    double blackman[windowedSincTaps];
    double sincCos[windowedSincTaps];
    double sincSin[windowedSincTaps];

    // Lanczos: per tap count T, the tap offsets' cos/sin of pi x j / (T / 2).
    double windowCos[maxLanczosTaps + 1][maxLanczosTaps];
    double windowSin[maxLanczosTaps + 1][maxLanczosTaps];
    double unitScaleCos[maxLanczosTaps + 1][maxLanczosTaps]; // cos(pi x j) = +-1

    KernelTables() noexcept
    {
        for (int j = 0; j < windowedSincTaps; ++j)
        {
            const double t = (double) j / 15.0;
            blackman[j] = 0.42 - 0.5 * std::cos (2.0 * pi * t) + 0.08 * std::cos (4.0 * pi * t);
            const double angle = pi * windowedSincBaseScale * (double) (7 - j);
            sincCos[j] = std::cos (angle);
            sincSin[j] = std::sin (angle);
        }

        for (int taps = 2; taps <= maxLanczosTaps; ++taps)
        {
            const double half = (double) taps / 2.0;
            const int before = (taps - 1) / 2;

            for (int t = 0; t < taps; ++t)
            {
                const int j = t - before;
                windowCos[taps][t] = std::cos (pi * (double) j / half);
                windowSin[taps][t] = std::sin (pi * (double) j / half);
                unitScaleCos[taps][t] = (j % 2 == 0) ? 1.0 : -1.0;
            }
        }
    }
};

const KernelTables tables;

// cos and sin of m x theta for m = 0 .. count - 1 by rotation; accurate to a few
// ulps over the 33 steps the readers need.
void rotationSeries (double theta, int count, double* c, double* s) noexcept
{
    const double ct = std::cos (theta);
    const double st = std::sin (theta);
    c[0] = 1.0;
    s[0] = 0.0;

    for (int m = 1; m < count; ++m)
    {
        c[m] = c[m - 1] * ct - s[m - 1] * st;
        s[m] = s[m - 1] * ct + c[m - 1] * st;
    }
}

double sincOf (double x) noexcept
{
    return std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
}
} // namespace

int lanczosTapCount (int order) noexcept
{
    return std::clamp (order, 1, maxLanczosTaps - 1) + 1;
}

double clampPosition (double position, std::int64_t n) noexcept
{
    if (! (position >= 0.0))
        return 0.0;

    return std::min (position, (double) (n - 1));
}

double readNearest (const float* data, std::int64_t n, double p) noexcept
{
    return (double) data[std::min ((std::int64_t) p, n - 1)];
}

double readLinear (const float* data, std::int64_t n, double p) noexcept
{
    const auto i = std::min ((std::int64_t) p, n - 1);
    const double v0 = (double) data[i];
    const double v1 = (double) data[std::min (i + 1, n - 1)];
    return v0 + (v1 - v0) * (p - (double) i);
}

void windowedSincWeights (double p, double step, TapWeights& out) noexcept
{
    const double whole = std::floor (p);
    const double f = p - whole;
    const bool unitStep = ! (step > 1.0);
    const double scale = unitStep ? windowedSincBaseScale : windowedSincBaseScale / step;

    // sin(pi x scale x (f + m)) for tap offset m = 7 - j, by the angle sum of the
    // position's fraction and the tap's whole offset.
    double tapCos[windowedSincTaps];
    double tapSin[windowedSincTaps];
    const double* cosines = tables.sincCos;
    const double* sines = tables.sincSin;

    if (! unitStep)
    {
        double c[9], s[9];
        rotationSeries (pi * scale, 9, c, s);

        for (int j = 0; j < windowedSincTaps; ++j)
        {
            const int m = 7 - j;
            tapCos[j] = c[std::abs (m)];
            tapSin[j] = m < 0 ? -s[-m] : s[m];
        }

        cosines = tapCos;
        sines = tapSin;
    }

    const double a = pi * scale * f;
    const double sa = std::sin (a);
    const double ca = std::cos (a);
    double sum = 0.0;

    for (int j = 0; j < windowedSincTaps; ++j)
    {
        const double x = pi * scale * (f + (double) (7 - j));
        const double safeX = std::abs (x) > 1.0e-300 ? x : 1.0;
        const double w = tables.blackman[j] * ((sa * cosines[j] + ca * sines[j]) / safeX) * scale;
        out.weight[j] = w;
        sum += w;
    }

    // The taps nearest the read position, when it sits almost on a frame.
    auto direct = [&] (int j)
    {
        sum -= out.weight[j];
        out.weight[j] = tables.blackman[j] * sincOf ((f + (double) (7 - j)) * scale) * scale;
        sum += out.weight[j];
    };

    if (f < directEvaluationBand)
        direct (7);
    if (f > 1.0 - directEvaluationBand)
        direct (8);

    out.count = windowedSincTaps;
    out.first = (std::int64_t) whole - 7;
    out.sum = sum;
}

void lanczosWeights (double p, int order, double step, TapWeights& out) noexcept
{
    const int taps = lanczosTapCount (order);
    const int before = (taps - 1) / 2;
    const double half = (double) taps / 2.0;
    const double whole = std::floor (p);
    const double f = p - whole;
    const bool unitStep = ! (step > 1.0);
    const double scale = unitStep ? 1.0 : 0.94 / step;

    // sin(pi x scale x (f - j)) = sin(pi scale f) cos(pi scale j) - cos(pi scale f) sin(pi scale j),
    // and the same for the window's pi x (f - j) / half.
    double scaleCos[maxLanczosTaps];
    double scaleSin[maxLanczosTaps];

    if (unitStep)
    {
        for (int t = 0; t < taps; ++t)
        {
            scaleCos[t] = tables.unitScaleCos[taps][t];
            scaleSin[t] = 0.0;
        }
    }
    else
    {
        double c[maxLanczosTaps], s[maxLanczosTaps];
        const int reach = std::max (before, taps - 1 - before) + 1;
        rotationSeries (pi * scale, reach, c, s);

        for (int t = 0; t < taps; ++t)
        {
            const int j = t - before;
            scaleCos[t] = c[std::abs (j)];
            scaleSin[t] = j < 0 ? -s[-j] : s[j];
        }
    }

    const double* windowCos = tables.windowCos[taps];
    const double* windowSin = tables.windowSin[taps];
    const double sa = std::sin (pi * scale * f);
    const double ca = std::cos (pi * scale * f);
    const double wa = std::sin (pi * f / half);
    const double wc = std::cos (pi * f / half);
    const double numeratorScale = half / (pi * pi); // scale x half / (pi^2 x scale)
    double sum = 0.0;

    for (int t = 0; t < taps; ++t)
    {
        const double d = f - (double) (t - before);
        const double sincNumerator = sa * scaleCos[t] - ca * scaleSin[t];
        const double windowNumerator = wa * windowCos[t] - wc * windowSin[t];
        const double d2 = d * d;
        const double safeD2 = d2 > 1.0e-300 ? d2 : 1.0;
        const double w = std::abs (d) < half ? sincNumerator * windowNumerator * numeratorScale / safeD2 : 0.0;
        out.weight[t] = w;
        sum += w;
    }

    auto direct = [&] (int t)
    {
        if (t >= taps)
            return;

        const double d = f - (double) (t - before);
        const double u = std::abs (d / half);
        const double window = u < 1.0e-12 ? 1.0 : (u < 1.0 ? sincOf (d / half) : 0.0);
        sum -= out.weight[t];
        out.weight[t] = sincOf (d * scale) * scale * window;
        sum += out.weight[t];
    };

    if (f < directEvaluationBand)
        direct (before);
    if (f > 1.0 - directEvaluationBand)
        direct (before + 1);

    out.count = taps;
    out.first = (std::int64_t) whole - before;
    out.sum = sum;
}

double applyWeights (const float* data, std::int64_t n, const TapWeights& w) noexcept
{
    double acc = 0.0;

    if (w.first >= 0 && w.first + w.count <= n)
    {
        const float* v = data + w.first;
        for (int t = 0; t < w.count; ++t)
            acc += w.weight[t] * (double) v[t];
        return acc;
    }

    for (int t = 0; t < w.count; ++t)
        acc += w.weight[t] * (double) data[std::clamp (w.first + t, (std::int64_t) 0, n - 1)];

    return acc;
}
} // namespace readkernels

namespace
{
struct ChannelView
{
    const float* data = nullptr;
    std::int64_t n = 0;
};

ChannelView channelFor (const BankSample& sample, int channel) noexcept
{
    const auto& buffer = sample.channelData[sample.numChannels == 1 ? 0 : (size_t) std::min (std::max (channel, 0), 1)];
    return { buffer.data(), (std::int64_t) buffer.size() };
}

// The windowed readers fall back to linear when their weights cancel out.
constexpr double minimumWeightSum = 1.0e-12;

void readChannels (const ChannelView* views, int count, double position, int mode, int firOrder, double step,
                   float* out) noexcept
{
    using namespace readkernels;

    // All channels share one position; they share weights when they share a length.
    const std::int64_t n = views[0].n;
    bool sameLength = true;
    for (int c = 1; c < count; ++c)
        sameLength = sameLength && views[c].n == n;

    if (! sameLength)
    {
        for (int c = 0; c < count; ++c)
            readChannels (views + c, 1, position, mode, firOrder, step, out + c);
        return;
    }

    if (n <= 0)
    {
        for (int c = 0; c < count; ++c)
            out[c] = 0.0f;
        return;
    }

    const double p = clampPosition (position, n);
    const bool lanczos = ! (mode == interpolationNearest || mode == interpolationWindowedSinc
                            || mode == interpolationHeldSmoothed) && firOrder >= 1;

    if (mode == interpolationWindowedSinc || lanczos)
    {
        TapWeights w;
        if (lanczos)
            lanczosWeights (p, firOrder, step, w);
        else
            windowedSincWeights (p, step, w);

        if (std::abs (w.sum) > minimumWeightSum)
        {
            for (int c = 0; c < count; ++c)
                out[c] = (float) (applyWeights (views[c].data, n, w) / w.sum);
            return;
        }

        mode = interpolationLinearOrLanczos;
    }

    if (mode == interpolationNearest || mode == interpolationHeldSmoothed)
    {
        for (int c = 0; c < count; ++c)
            out[c] = (float) readNearest (views[c].data, n, p);
        return;
    }

    for (int c = 0; c < count; ++c)
        out[c] = (float) readLinear (views[c].data, n, p);
}
} // namespace

float readSample (const BankSample& sample, int channel, double position, int interpolationMode, int firOrder,
                  double step) noexcept
{
    const ChannelView view = channelFor (sample, channel);
    float out = 0.0f;
    readChannels (&view, 1, position, interpolationMode, firOrder, step, &out);
    return out;
}

void readSampleFrame (const BankSample& sample, int channels, double position, int interpolationMode,
                      int firOrder, double step, float* out) noexcept
{
    channels = std::clamp (channels, 1, 2);

    if (sample.numChannels == 1)
    {
        const ChannelView view = channelFor (sample, 0);
        readChannels (&view, 1, position, interpolationMode, firOrder, step, out);
        for (int c = 1; c < channels; ++c)
            out[c] = out[0];
        return;
    }

    const ChannelView views[2] = { channelFor (sample, 0), channelFor (sample, 1) };
    readChannels (views, channels, position, interpolationMode, firOrder, step, out);
}
} // namespace lyr
