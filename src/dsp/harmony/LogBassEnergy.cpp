/*
 * Reduces each magnitude spectrum to one logarithmic bass value. The constructor fixes the last
 * bin to sum, Process stores the value of the latest frame, and GetResult reads it back until the
 * next frame replaces it.
 */
#include "dsp/harmony/LogBassEnergy.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
constexpr double bassBandTopHz = 80.0;
}

LogBassEnergy::LogBassEnergy (int numBins, float sampleRateHz) : CvmrFeatureBase (numBins, sampleRateHz)
{
    vmrfInitDispatch (-1);

    if (numBins < 1)
        throw std::invalid_argument ("numBins < 1");
    // NaN compares false with 0, so the isfinite test is what rejects it.
    if (! std::isfinite (sampleRateHz) || sampleRateHz <= 0.f)
        throw std::invalid_argument ("sampleRate must be positive");

    // Bounded by numBins: the band never reaches past a spectrum of the size this feature was built for.
    lastBassBin = static_cast<int> (std::min (static_cast<double> (numBins),
                                              numBins * bassBandTopHz / static_cast<double> (sampleRateHz)));
}

int LogBassEnergy::Process (const float* in, int count)
{
    if (count < 0)
        throw std::invalid_argument ("count < 0");
    if (in == nullptr && count > 0)
        throw std::invalid_argument ("in is null");

    // An empty frame gives -1 here, so the loop is skipped, `in` is not read and the value becomes
    // 0.
    const int lastBin = std::min (lastBassBin, count - 1);
    float sum = 0.f;
    for (int k = 0; k <= lastBin; ++k)
        sum += in[k];

    // Doubling the logarithm equals squaring the sum: a sum of 10 gives 2.
    value = sum != 0.f ? 2.f * std::log10 (sum) : 0.f;
    return vmrFeatureStatusOk;
}

int LogBassEnergy::GetNumOfResults()
{
    return 1;
}

int LogBassEnergy::GetResult (float* out)
{
    if (out == nullptr)
        throw std::invalid_argument ("out is null");
    out[0] = value;
    return vmrFeatureStatusOk;
}
