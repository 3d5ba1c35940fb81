#pragma once

#include "dsp/framework/TimeSeries.h"
#include "dsp/vector/TBuffer.h"

namespace vmrOstinel
{
/** Summary of a song's feature frames at musical time positions (units: beats, or pairs of beats):
    samples the frame nearest each unit time, removes the mean over the units, measures the cosine
    distance of every unit to the units after it, and turns those distances into a novelty curve with a
    Gaussian-tapered checkerboard kernel (high where the music before a unit differs from the music
    after it). In the full-matrix mode it also hands out the unit-to-unit similarity matrix; in the
    on-demand mode it keeps no matrix and computes each similarity from the unit vectors when asked
    (Similarity), with the same operations, so the values are the full matrix's bit for bit while the
    memory grows with U, not U^2.

    Distance matrix: R rows (lags) by W columns (unit positions); row l, column i + O holds the distance
    of units i and i + l. Mode 0 (band): R = K lags, W = U + P, only units 0 .. U - K - 1 filled; mode 1
    (full): R = W = U + P, every pair filled; mode 2 (on demand): R = W = U + P as for mode 1, nothing
    stored. P = O = K/2 when padded, else 0.

    Not thread-safe. Construction and Summarise allocate; the rest does not. */
class OstinelFeatSummary
{
public:
    /** Band matrix holding the first K lags. */
    static constexpr int modeBand = 0;
    /** Full matrix holding all lags. */
    static constexpr int modeFull = 1;
    /** All lags as in modeFull, computed on demand instead of stored. */
    static constexpr int modeOnDemand = 2;

    /** Stores the mode (0, 1 or 2), the kernel size K (even, at least 2) and the taper σ, and builds the
        K x K kernel. Throws std::invalid_argument ("iMode", "iKernelSize") for other values;
        std::bad_alloc. Allocates. */
    OstinelFeatSummary (int mode, int kernelSize, float taper);

    /** Samples `frames` (D values per frame) at numUnits unit times (seconds), centres the unit vectors
        and fills the distance matrix. A frame store without frames gives zero unit vectors. Throws
        std::bad_alloc. Allocates. */
    void Summarise (const CTimeSeries<float>& frames, const float* unitTimes, int numUnits, bool padded);

    /** Computes, stores and returns the novelty length L = W + (padded ? 0 : K/2) - K - 1 (may be
        negative). */
    int NoveltyLength() noexcept;

    /** Appends the novelty values (mode 0; nothing in mode 1) with their unit times to `out`, a series of
        dimension 1: value i compares units i - K/2 .. i - 1 with units i .. i + K/2 - 1 when padded
        (L values), units i .. i + K/2 - 1 with units i + K/2 .. i + K - 1 when not (L - K/2 values).
        Throws what CTimeSeries::Append throws. */
    void Novelty (CTimeSeries<float>& out);

    /** K. */
    [[nodiscard]] int GetKernelSize() const noexcept { return kernelSize; }

    /** R (rows, lags) and W (columns) of the distance matrix. */
    void GetMatrixSize (int& rows, int& columns) const noexcept;

    /** Copies the distance matrix row by row into `destination` (R rows of W columns): row l gets its
        first U - l values; in modes 1 and 2 each becomes a similarity 1 - d. Entries beyond stay as they
        were. */
    void CopySimilarity (float* const* destination) const noexcept;

    /** The similarity 1 - d of units a and k (0 .. U - 1, in either order), as modes 1 and 2 hand it out,
        computed from the unit vectors. Does not allocate. */
    [[nodiscard]] float Similarity (int a, int k) const noexcept;

    /** Distance matrix entry (row = lag, column); for tests and diagnostics. */
    [[nodiscard]] float GetDistance (int lag, int column) const noexcept { return distances.channels[lag][column]; }

    /** Kernel entry (row j, column k). */
    [[nodiscard]] float GetKernel (int j, int k) const noexcept { return kernel.channels[j][k]; }

    /** The centred unit vectors with their times. */
    [[nodiscard]] const CTimeSeries<float>& GetUnitVectors() const noexcept { return unitVectors; }

    /** Cosine distance 1 - a.b / (|a| |b|) of two vectors of n values; 0.5 when |a| |b| is 0. */
    static float CosineDistance (const float* a, const float* b, int n) noexcept;

private:
    int mode;
    int kernelSize;
    float taper;
    int noveltyLength = 0;
    bool padded = false;
    int numUnits = 0;
    int rows = 0;
    int columns = 0;
    CTBuffer<float> unitTimes;   // 1 x U
    CTimeSeries<float> unitVectors;
    CTBuffer<float> mean;        // 1 x D
    CTBuffer<float> distances;   // R x W (nothing in mode 2)
    CTBuffer<float> norms;       // 1 x U, the unit vectors' lengths
    CTBuffer<float> kernel;      // K x K
};
} // namespace vmrOstinel
