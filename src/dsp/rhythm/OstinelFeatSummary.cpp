/*
 * Turns feature frames sampled at unit times into cosine distances between units, and those into a
 * novelty curve or similarities. The constructor fixes the mode and builds the kernel. Summarise
 * then fills the state that the other methods read: centred unit vectors, their norms and, unless
 * the mode is on demand, distance rows indexed by lag. Novelty slides the kernel along the band
 * rows, while CopySimilarity and Similarity hand out values for pairs, so Summarise has to run
 * before them.
 */
#include "dsp/rhythm/OstinelFeatSummary.h"

#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace vmrOstinel
{
OstinelFeatSummary::OstinelFeatSummary (int modeValue, int kernelSizeValue, float taperValue)
    : mode (modeValue), kernelSize (kernelSizeValue), taper (taperValue)
{
    if (mode != modeBand && mode != modeFull && mode != modeOnDemand)
        throw std::invalid_argument ("iMode");
    // An even size splits the checkerboard into two equal halves, K/2 units before the centre and
    // K/2 after it.
    if (kernelSize < 2 || kernelSize % 2 != 0)
        throw std::invalid_argument ("iKernelSize");
    vmrfInitDispatch (-1);

    const int k = kernelSize;
    const int half = k / 2;
    CTBuffer<float> gauss;
    gauss.Allocate (1, k);
    float* g = gauss.channels[0];
    for (int i = 0; i < half; ++i)
    {
        // x runs from -taper at the edge to -taper / half beside the centre, and the next loop
        // mirrors the result. For K = 4 and taper 1, x is -1 and -0.5, so g is about 0.61, 0.88,
        // 0.88, 0.61.
        const float x = static_cast<float> (i - half) * taper / static_cast<float> (half);
        g[i] = std::exp (-0.5f * x * x);
    }
    for (int i = half; i < k; ++i)
        g[i] = g[k - 1 - i];

    kernel.Allocate (k, k);
    for (int j = 0; j < k; ++j)
        for (int c = 0; c < k; ++c)
        {
            const bool jLow = static_cast<float> (j) / static_cast<float> (k) < 0.5f;
            const bool cLow = static_cast<float> (c) / static_cast<float> (k) < 0.5f;
            kernel.channels[j][c] = g[j] * g[c] * (jLow == cLow ? 1.0f : -1.0f);
        }
}

float OstinelFeatSummary::CosineDistance (const float* a, const float* b, int n) noexcept
{
    float ab = 0.0f, aa = 0.0f, bb = 0.0f;
    vmrfDot (a, b, &ab, n);
    vmrfDot (a, a, &aa, n);
    vmrfDot (b, b, &bb, n);
    const float norms = std::sqrt (aa) * std::sqrt (bb);
    return norms == 0.0f ? 0.5f : 1.0f - ab / norms;
}

void OstinelFeatSummary::Summarise (const CTimeSeries<float>& frames, const float* times, int unitCount, bool isPadded)
{
    padded = isPadded;
    numUnits = unitCount < 0 ? 0 : unitCount;
    const int padding = padded ? kernelSize / 2 : 0;
    const int d = frames.GetDimension() > 0 ? frames.GetDimension() : 1;
    const int u = numUnits;

    unitTimes.Allocate (1, u);
    if (u > 0)
        std::memcpy (unitTimes.channels[0], times, sizeof (float) * static_cast<std::size_t> (u));
    mean.Allocate (1, d);
    unitVectors.Init (200, 200, d);

    CTBuffer<float> zeros;
    zeros.Allocate (1, d);
    for (int i = 0; i < u; ++i)
    {
        const int nearest = frames.FindNearest (unitTimes.channels[0][i]);
        // Without a frame to sample, a zero vector stands in, so unit i still has an entry at
        // index i and its norm can be taken like the others.
        unitVectors.Append (nearest >= 0 ? frames.GetFrame (nearest) : zeros.channels[0], unitTimes.channels[0][i]);
        vmrfAdd (mean.channels[0], unitVectors.GetFrame (i), d);
    }
    if (u > 0)
    {
        // Subtracting the mean removes what the units have in common; left in, it would tend to
        // pull the cosines towards 1 and hide the differences.
        vmrfMulC (mean.channels[0], 1.0f / static_cast<float> (u), d);
        for (int i = 0; i < u; ++i)
            vmrfSub (unitVectors.GetFrame (i), mean.channels[0], d);
    }

    columns = u + padding;
    rows = mode == modeBand ? kernelSize : columns;

    // Norms once per unit: the distance of a pair then costs one dot product.
    norms.Allocate (1, u);
    for (int i = 0; i < u; ++i)
    {
        float squares = 0.0f;
        vmrfDot (unitVectors.GetFrame (i), unitVectors.GetFrame (i), &squares, d);
        norms.channels[0][i] = std::sqrt (squares);
    }

    // The sizes and norms are set before this return, because GetMatrixSize and Similarity need
    // them in this mode too; only the distance buffer is left out.
    if (mode == modeOnDemand)
        return;
    distances.Allocate (rows, columns);

    const int lagSpan = mode == modeBand ? kernelSize : 0;
    const int offset = padded ? lagSpan / 2 : 0;
    // In band mode i stops before U - K, so i + l stays inside the units: with U = 20 and K = 4, i
    // ends at 15 and i + l at 18.
    for (int i = 0; i < u - lagSpan; ++i)
    {
        const int lastLag = mode == modeBand ? kernelSize - 1 : u - i - 1;
        for (int l = 0; l <= lastLag; ++l)
        {
            float ab = 0.0f;
            vmrfDot (unitVectors.GetFrame (i), unitVectors.GetFrame (i + l), &ab, d);
            const float product = norms.channels[0][i] * norms.channels[0][i + l];
            distances.channels[l][i + offset] = product == 0.0f ? 0.5f : 1.0f - ab / product;
        }
    }
}

int OstinelFeatSummary::NoveltyLength() noexcept
{
    // Both layouts give the same length: U = 20 and K = 4 give 22 - 4 - 1 = 17 padded and 20 + 2 -
    // 4 - 1 = 17 unpadded. Novelty then takes off K/2 in the unpadded case, leaving 15 values.
    noveltyLength = columns + (padded ? 0 : kernelSize / 2) - kernelSize - 1;
    return noveltyLength;
}

void OstinelFeatSummary::Novelty (CTimeSeries<float>& out)
{
    if (mode != modeBand)
        return;
    NoveltyLength();
    const int start = padded ? 0 : kernelSize / 2;
    const int k = kernelSize;
    for (int i = 0; i < noveltyLength - start; ++i)
    {
        float sum = 0.0f;
        for (int j = 0; j < k; ++j)
        {
            const float* kernelRow = kernel.channels[j];
            // The rows hold only lags from 0 up, so the sum covers the kernel's diagonal and upper
            // triangle; with K = 4 and j = 1 it takes lags 0 to 2 against kernel columns 1 to 3.
            for (int l = 0; l < k - j; ++l)
                sum += distances.channels[l][i + j] * kernelRow[j + l];
        }
        // Pairs across the centre carry negative kernel weights, so the sign is turned to make
        // large distances between the two sides raise the novelty.
        const float value = -sum;
        out.Append (&value, unitTimes.channels[0][i]);
    }
}

void OstinelFeatSummary::GetMatrixSize (int& rowCount, int& columnCount) const noexcept
{
    rowCount = rows;
    columnCount = columns;
}

float OstinelFeatSummary::Similarity (int a, int k) const noexcept
{
    // The operations of the full matrix, in its order: the lower unit first, then 1 - d.
    const int i = a < k ? a : k;
    const int j = a < k ? k : a;
    float ab = 0.0f;
    vmrfDot (unitVectors.GetFrame (i), unitVectors.GetFrame (j), &ab, unitVectors.GetDimension());
    const float product = norms.channels[0][i] * norms.channels[0][j];
    const float distance = product == 0.0f ? 0.5f : 1.0f - ab / product;
    return 1.0f - distance;
}

void OstinelFeatSummary::CopySimilarity (float* const* destination) const noexcept
{
    for (int l = 0; l < rows; ++l)
    {
        // Row l has U - l pairs. Rows from U on have none, as with the extra K/2 rows of a padded
        // full matrix, and are skipped.
        const int n = numUnits - l;
        if (n <= 0)
            continue;
        float* target = destination[l];
        if (mode == modeOnDemand)
        {
            for (int i = 0; i < n; ++i)
                target[i] = Similarity (i, i + l);
            continue;
        }
        std::memcpy (target, distances.channels[l], sizeof (float) * static_cast<std::size_t> (n));
        if (mode == modeFull)
        {
            // Negating and then adding 1 rounds just as 1 - d does, which keeps these values equal
            // to those of Similarity; band rows stay distances.
            vmrfMulC (target, -1.0f, n);
            vmrfAddC (target, 1.0f, n);
        }
    }
}
} // namespace vmrOstinel
