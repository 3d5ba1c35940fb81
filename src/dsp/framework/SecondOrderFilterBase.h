#pragma once

/** The shared design of the second-order Butterworth filters (quality factor 1/sqrt 2) by the bilinear
    transform, pre-warped to the cutoff: K = tan (pi * fc / fs), D = sqrt2 * K + 1 + K^2,
    a = [1, 2 (K^2 - 1) / D, (1 - sqrt2 * K + K^2) / D]. Holds no data and has no virtual operations.
    [any thread] Does not allocate. */
class SecondOrderFilterBase
{
protected:
    /** The design quantities of one cutoff: K and D in double precision. */
    struct Design
    {
        double k = 0.0; ///< tan (pi * fc / fs)
        double d = 0.0; ///< sqrt2 * K + 1 + K^2
    };

    /** K and D for sample rate fs and cutoff fc, both in Hz. */
    static Design design (float sampleRateHz, float cutoffHz) noexcept;

    /** Writes the three denominator coefficients a0 = 1, a1, a2 of `d` to `a`. */
    static void computeDenominator (const Design& d, float* a) noexcept;
};
