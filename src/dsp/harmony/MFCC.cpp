/*
 * Computes cepstral coefficients from magnitude spectra. The constructor tabulates a triangular
 * filter bank and a cosine transform, both stored row by row, so that Process is just dot products
 * with a logarithm between the two stages. GetResult copies out the coefficients of the latest
 * frame, which stay in place until Process runs again.
 */
#include "dsp/harmony/MFCC.h"

#include "dsp/vector/VectorOperations.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace
{
constexpr int numEdges = MFCC::numFilters + 2;
constexpr int numLinearEdges = 13;

bool isPositiveFinite (float value) noexcept
{
    return std::isfinite (value) && value > 0.f;
}
} // namespace

MFCC::MFCC (int numBins, float frequencyDivisorValue, float sampleRateHz)
    : CvmrFeatureBase (numBins, sampleRateHz), frequencyDivisor (frequencyDivisorValue)
{
    vmrfInitDispatch (-1);

    // The arguments are checked before the tables are allocated, because numBins sets the size of
    // the filter bank and the other two values are divisors or scale factors below.
    if (numBins < 1)
        throw std::invalid_argument ("numBins < 1");
    if (! isPositiveFinite (frequencyDivisorValue))
        throw std::invalid_argument ("frequencyDivisor must be positive");
    if (! isPositiveFinite (sampleRateHz))
        throw std::invalid_argument ("sampleRate must be positive");

    filterWeights = Vector<float> (numFilters * numBins);
    dct = Vector<float> (numCoefficients * numFilters);
    energies = Vector<float> (numFilters);
    coefficients = Vector<float> (numCoefficients);

    // Linear spacing below 1 kHz (at a divisor of 1), logarithmic above. The start is divided by the
    // divisor here and all edges once more below, which the feature's stored results depend on.
    std::array<double, numEdges> edges {};
    edges[0] = 133.3333 / static_cast<double> (frequencyDivisorValue);
    // At a divisor of 1 these edges run from 133.3 Hz to about 933.3 Hz.
    for (int i = 1; i < numLinearEdges; ++i)
        edges[static_cast<std::size_t> (i)] = edges[0] + 66.666664 * i;
    // Continues from the last linear edge, so the first logarithmic one is about 933.3 x 1.0711703
    // = 999.8 Hz at a divisor of 1.
    for (int j = 1; j < numEdges - numLinearEdges + 1; ++j)
        edges[static_cast<std::size_t> (numLinearEdges - 1 + j)]
            = edges[numLinearEdges - 1] * std::pow (1.0711703, j);

    const double binSpacingHz = (static_cast<double> (sampleRateHz) / 2.0) / numBins;
    for (int j = 0; j < numFilters; ++j)
    {
        // Neighbouring filters overlap: each one peaks where the next begins, which is why there
        // are two more edges than filters.
        const double lower = edges[static_cast<std::size_t> (j)] / frequencyDivisorValue;
        const double centre = edges[static_cast<std::size_t> (j + 1)] / frequencyDivisorValue;
        const double upper = edges[static_cast<std::size_t> (j + 2)] / frequencyDivisorValue;
        const double height = 2.0 / (upper - lower);
        float* row = filterWeights.data + static_cast<std::ptrdiff_t> (j) * numBins;

        for (int k = 0; k < numBins; ++k)
        {
            const double frequencyHz = k * binSpacingHz;
            double weight = 0.0;
            // The centre belongs to the rising side, where the weight equals the full height. Bins
            // on the outer edges get 0, so a filter narrower than the bin spacing may hold no
            // weight at all.
            if (frequencyHz > lower && frequencyHz <= centre)
                weight = height * (frequencyHz - lower) / (centre - lower);
            else if (frequencyHz > centre && frequencyHz < upper)
                weight = height * (upper - frequencyHz) / (upper - centre);
            row[k] = static_cast<float> (weight);
        }
    }

    // 1 / sqrt (20) is sqrt (2 / 40) for 40 inputs. With the extra factor on row 0, the rows have
    // unit length.
    const double dctScale = 1.0 / std::sqrt (20.0);
    for (int r = 0; r < numCoefficients; ++r)
        for (int k = 0; k < numFilters; ++k)
        {
            double value = std::cos (r * (2.0 * k + 1.0) * std::numbers::pi / 80.0) * dctScale;
            if (r == 0)
                value *= std::sqrt (2.0) / 2.0;
            dct.data[r * numFilters + k] = static_cast<float> (value);
        }
}

int MFCC::Process (const float* in, int count)
{
    // A longer frame would run past its filter row into the weights of the next one.
    if (count < 0 || count > inputLength)
        throw std::invalid_argument ("count exceeds numBins");
    if (in == nullptr && count > 0)
        throw std::invalid_argument ("in is null");

    for (int j = 0; j < numFilters; ++j)
    {
        float energy = 0.f;
        // An empty frame may come with a null pointer, so the dot product is skipped and the
        // energy stays 0.
        if (count > 0)
            vmrfDot (in, filterWeights.data + static_cast<std::ptrdiff_t> (j) * inputLength, &energy, count);
        // Zero has no finite logarithm and would spread through every coefficient. An energy of
        // exactly 1 gives 0 as well, so the two cases look the same afterwards.
        energies.data[j] = energy > 0.f ? std::log10 (energy) : energy;
    }

    for (int r = 0; r < numCoefficients; ++r)
        vmrfDot (energies.data, dct.data + r * numFilters, coefficients.data + r, numFilters);

    return vmrFeatureStatusOk;
}

int MFCC::GetNumOfResults()
{
    return numCoefficients;
}

int MFCC::GetResult (float* out)
{
    if (out == nullptr)
        throw std::invalid_argument ("out is null");
    // The caller's buffer must have room for numCoefficients floats; its size is not passed in.
    std::memcpy (out, coefficients.data, sizeof (float) * numCoefficients);
    return vmrFeatureStatusOk;
}
