/*
 * Flattens a spectrum by removing a smoothed local mean and dividing by a smoothed local
 * deviation. Init prepares one window and the work buffers, and smooth runs that window over any
 * array of numBins values. Process calls smooth twice, first on the input for the mean and then on
 * the squared differences for the variance, so the second pass depends on the first.
 */
#include "dsp/harmony/SpectralWhitening.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

bool SpectralWhitening::Init (int numBinsToUse, float widthOctaves, int binsPerSemitone)
{
    if (numBinsToUse <= 0)
        throw std::invalid_argument ("numBins");
    if (binsPerSemitone <= 0)
        throw std::invalid_argument ("binsPerSemitone");
    if (! (widthOctaves > 0.f) || ! std::isfinite (widthOctaves))
        throw std::invalid_argument ("widthOctaves");

    const float periodInBins = widthOctaves * 12.f * static_cast<float> (binsPerSemitone);
    // One octave at 3 bins per semitone gives a period of 36 bins, h = 18 and 37 weights, from
    // 0.08 at both ends to 1 in the centre.
    const int h = static_cast<int> (periodInBins * 0.5f + 0.5f);

    Vector<float> newWindow (2 * h + 1);
    float sum = 0.f;
    for (int j = 0; j <= 2 * h; ++j)
    {
        newWindow.data[j] = 0.54f + 0.46f * std::cos (2.0f * 3.14159265f * static_cast<float> (j - h) / periodInBins);
        sum += newWindow.data[j];
    }

    // All buffers are allocated before a member changes, so a failed allocation leaves the
    // previous setup usable.
    Vector<float> newMean (numBinsToUse), newDeviation (numBinsToUse), newScratch (numBinsToUse);
    window = std::move (newWindow);
    mean = std::move (newMean);
    deviation = std::move (newDeviation);
    scratch = std::move (newScratch);
    windowSum = sum;
    halfWidth = h;
    numBins = numBinsToUse;
    return true;
}

void SpectralWhitening::smooth (float* out, const float* in) const noexcept
{
    const int n = numBins;
    const int h = halfWidth;
    for (int i = 0; i < n; ++i)
    {
        // The window is clipped to the spectrum and its weights shifted to match: for bin 0 with h
        // = 18, bins 0 to 18 meet weights 18 to 36. Input and output must be different arrays,
        // because later bins read earlier input again.
        const int from = std::max (0, i - h);
        const int to = std::min (n - 1, i + h);
        float value = 0.f;
        vmrfDot (in + from, window.data + (from - i + h), &value, to - from + 1);
        // Divided by the full window's sum also at the edges, where only part of it was used.
        out[i] = value / windowSum;
    }
}

void SpectralWhitening::Process (Vector<float>& out, const Vector<float>& in)
{
    const int n = numBins;
    if (n == 0)
        return;
    const int h = halfWidth;
    constexpr float smallestNormal = std::numeric_limits<float>::min();

    // The input is read in full before out is written, which is what lets both be the same vector.
    smooth (mean.data, in.data);

    std::copy (in.data, in.data + n, scratch.data);
    vmrfSub (scratch.data, mean.data, n);
    vmrfMul (scratch.data, scratch.data, n);
    smooth (deviation.data, scratch.data);
    vmrfThresholdLT (deviation.data, smallestNormal, 0.f, n);
    vmrfSqrt (deviation.data, n);
    // After the root, zeros are raised to the smallest normal float, so the division below has no
    // zero divisor and a silent spectrum stays 0.
    vmrfThresholdLT (deviation.data, smallestNormal, smallestNormal, n);

    // Clipped windows give means that are too small, because smooth divides by the full window
    // sum. With h at or above n there is no bin h to borrow from, and the clipped values stay.
    if (h < n)
    {
        const float firstMean = mean.data[h], firstDeviation = deviation.data[h];
        const float lastMean = mean.data[n - h], lastDeviation = deviation.data[n - h];
        for (int i = 0; i < h; ++i)
        {
            mean.data[i] = firstMean;
            deviation.data[i] = firstDeviation;
            mean.data[n - 1 - i] = lastMean;
            deviation.data[n - 1 - i] = lastDeviation;
        }
    }

    if (out.data != in.data)
        std::copy (in.data, in.data + n, out.data);
    vmrfSub (out.data, mean.data, n);
    vmrfThresholdLT (out.data, 0.f, 0.f, n);
    vmrfDiv (out.data, deviation.data, n);
}
