#pragma once

// Double-precision references for the FFT tests.

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace fftobjtest
{
using Complex = std::complex<double>;

/** Bins 0 .. N/2 of the real DFT X[k] = sum x[n] e^(-2 pi i k n / N), directly (O(N^2)). */
inline std::vector<Complex> directRealDft (const std::vector<double>& x)
{
    const int n = static_cast<int> (x.size());
    std::vector<Complex> bins (static_cast<std::size_t> (n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
    {
        Complex sum = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const auto phase = static_cast<std::int64_t> (k) * j % n; // exact angle index
            const double angle = -2.0 * M_PI * static_cast<double> (phase) / n;
            sum += x[static_cast<std::size_t> (j)] * Complex (std::cos (angle), std::sin (angle));
        }
        bins[static_cast<std::size_t> (k)] = sum;
    }
    return bins;
}

/** The same bins by a recursive radix-2 FFT in double precision (N a power of two). */
inline void complexFftInPlace (std::vector<Complex>& data)
{
    const std::size_t n = data.size();
    if (n < 2)
        return;
    std::vector<Complex> even (n / 2), odd (n / 2);
    for (std::size_t i = 0; i < n / 2; ++i)
    {
        even[i] = data[2 * i];
        odd[i] = data[2 * i + 1];
    }
    complexFftInPlace (even);
    complexFftInPlace (odd);
    for (std::size_t k = 0; k < n / 2; ++k)
    {
        const double angle = -2.0 * M_PI * static_cast<double> (k) / static_cast<double> (n);
        const Complex t = Complex (std::cos (angle), std::sin (angle)) * odd[k];
        data[k] = even[k] + t;
        data[k + n / 2] = even[k] - t;
    }
}

inline std::vector<Complex> referenceRealDft (const std::vector<double>& x)
{
    std::vector<Complex> data (x.begin(), x.end());
    complexFftInPlace (data);
    data.resize (x.size() / 2 + 1);
    return data;
}

/** Bin k (0 .. N/2) of a packed real spectrum of N floats. */
inline Complex packedBin (const float* packed, int n, int k)
{
    if (k == 0)
        return { packed[0], 0.0 };
    if (k == n / 2)
        return { packed[1], 0.0 };
    return { packed[2 * k], packed[2 * k + 1] };
}

/** Largest |got - expected| over bins 0 .. N/2, relative to the largest expected magnitude (at least 1). */
inline double relativeSpectrumError (const float* packed, int n, const std::vector<Complex>& expected)
{
    double worst = 0.0, scale = 1.0;
    for (int k = 0; k <= n / 2; ++k)
    {
        worst = std::max (worst, std::abs (packedBin (packed, n, k) - expected[static_cast<std::size_t> (k)]));
        scale = std::max (scale, std::abs (expected[static_cast<std::size_t> (k)]));
    }
    return worst / scale;
}

/** n uniform values in [-1, 1) from a seeded generator. */
inline std::vector<float> seededNoise (std::uint32_t seed, int n)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (static_cast<std::size_t> (n));
    for (float& v : values)
        v = distribution (generator);
    return values;
}

/** Rounding bound of a float FFT of length n: a few units in the last place per pass. */
inline double fftTolerance (int n)
{
    return 4.0e-7 * std::log2 (static_cast<double> (n)) + 1.0e-6;
}
} // namespace fftobjtest
