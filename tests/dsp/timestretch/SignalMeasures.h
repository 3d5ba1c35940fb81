#pragma once

// Measures of resampled tones computed in double precision, independent of the code under test.

#include <cmath>
#include <cstddef>
#include <vector>

namespace timestretch_test
{
/** Least-squares fit of DC plus a sinusoid at frequencyHz to samples[begin, end): returns the residual
    (everything but the tone: harmonics, noise, aliases) relative to the tone, in dB (THD+N). */
inline double measureThdPlusNoiseDb (const std::vector<float>& samples, std::size_t begin, std::size_t end,
                                     double frequencyHz, double sampleRateHz, double* amplitudeOut = nullptr)
{
    const double w = 2.0 * M_PI * frequencyHz / sampleRateHz;
    // Normal equations for [1, cos, sin].
    double a[3][3] = {}, b[3] = {};
    for (std::size_t n = begin; n < end; ++n)
    {
        const double basis[3] = { 1.0, std::cos (w * static_cast<double> (n)), std::sin (w * static_cast<double> (n)) };
        for (int i = 0; i < 3; ++i)
        {
            b[i] += basis[i] * samples[n];
            for (int j = 0; j < 3; ++j)
                a[i][j] += basis[i] * basis[j];
        }
    }
    // Gaussian elimination (the matrix is well conditioned over many periods).
    for (int i = 0; i < 3; ++i)
        for (int r = i + 1; r < 3; ++r)
        {
            const double m = a[r][i] / a[i][i];
            for (int c = i; c < 3; ++c)
                a[r][c] -= m * a[i][c];
            b[r] -= m * b[i];
        }
    double x[3];
    for (int i = 2; i >= 0; --i)
    {
        double s = b[i];
        for (int c = i + 1; c < 3; ++c)
            s -= a[i][c] * x[c];
        x[i] = s / a[i][i];
    }
    double residual = 0.0, tone = 0.0;
    for (std::size_t n = begin; n < end; ++n)
    {
        const double t = x[1] * std::cos (w * static_cast<double> (n)) + x[2] * std::sin (w * static_cast<double> (n));
        const double e = samples[n] - x[0] - t;
        residual += e * e;
        tone += t * t;
    }
    if (amplitudeOut != nullptr)
        *amplitudeOut = std::hypot (x[1], x[2]);
    return 10.0 * std::log10 (residual / tone);
}

/** Root mean square of samples[begin, end). */
inline double rmsOf (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t n = begin; n < end; ++n)
        sum += static_cast<double> (samples[n]) * samples[n];
    return std::sqrt (sum / static_cast<double> (end - begin));
}
} // namespace timestretch_test
