/*
 * Scores each peak of a frame as a possible fundamental, as a thin layer between the Algorithm
 * framework and HarmonicSumPeaks. Preparing turns the parameters into one Params set and hands it
 * to the harmonic sum, which must happen before processing. Each process call then copies the
 * frequencies across and has the harmonic sum fill in the magnitudes. processImpl does not check
 * the output's capacity itself; that test is in validateProcessArguments.
 */
#include "processors/HarmonicSumSpectrumCalculator.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace velmora::Lirado
{
const OptionalParameter<float> HarmonicSumSpectrumCalculator::maxF0Parameter ("maxF0FrequencyInHz", 5000.0f);
const OptionalParameter<float> HarmonicSumSpectrumCalculator::minF0Parameter ("minF0FrequencyInHz", 20.0f);
const OptionalParameter<int> HarmonicSumSpectrumCalculator::numIterationsParameter ("numIterations", 30);
const OptionalParameter<float> HarmonicSumSpectrumCalculator::partialReductionParameter ("partialReduction", 0.5f);

HarmonicSumSpectrumCalculator::HarmonicSumSpectrumCalculator (const std::string& instanceName)
    : Algorithm ("HarmonicSumSpectrumCalculator", instanceName), harmonicSum (std::make_unique<HarmonicSumPeaks>())
{
    addPrepareParameter (maxF0Parameter);
    addPrepareParameter (minF0Parameter);
    addPrepareParameter (numIterationsParameter);
    addPrepareParameter (partialReductionParameter);
}

HarmonicSumSpectrumCalculator::~HarmonicSumSpectrumCalculator() = default;

ValidationResult HarmonicSumSpectrumCalculator::validateProcessArguments (const PeakSpectrum& input,
                                                                          const PeakSpectrum& output) const
{
    auto result = Algorithm::validateProcessArguments (input, output);
    // Equal sizes pass: 40 input peaks fit a maximum of 40 but not one of 32. The error joins
    // those the base class found.
    if (output.getMaxNumPeaks() < input.getNumPeaks())
        result.addError ("maximum number of output peaks is less than the number of input peaks. number of input peaks: " +
                         std::to_string (input.getNumPeaks()) +
                         ", maximum number of output peaks: " + std::to_string (output.getMaxNumPeaks()));
    return result;
}

void HarmonicSumSpectrumCalculator::onPrepare (const Parameters& parameters)
{
    HarmonicSumPeaks::Params newParams;
    const float partialReduction = partialReductionParameter.getValue (parameters, this);
    const float maxF0 = maxF0Parameter.getValue (parameters, this);
    const float minF0 = minF0Parameter.getValue (parameters, this);
    const int numIterations = numIterationsParameter.getValue (parameters, this);

    newParams.subtractFraction = partialReduction;
    newParams.maxF0 = std::max (maxF0, 0.0f);
    // Needs the maximum already clamped above: a maximum of -10 with a minimum of 20 gives 0 for
    // both. A negative minimum stays negative.
    newParams.minF0 = std::min (minF0, newParams.maxF0);
    newParams.maxIterations = numIterations;

    harmonicSum->Init (newParams);
    // Stored after Init, so getParams keeps the former values if Init throws.
    params = newParams;
}

void HarmonicSumSpectrumCalculator::processImpl (const PeakSpectrum& input, PeakSpectrum& output)
{
    const int numPeaks = input.getNumPeaks();
    // Set before the early return, so that an empty input also empties the output.
    output.setNumPeaks (numPeaks);
    if (numPeaks == 0)
        return;

    // memcpy requires that input and output do not share storage.
    std::memcpy (output.getFrequencies().data, input.getFrequencies().data,
                 static_cast<std::size_t> (numPeaks) * sizeof (float));
    // Without this, a magnitude that Process leaves unwritten would keep a value from an earlier
    // frame.
    std::fill (output.getMagnitudes().data, output.getMagnitudes().data + numPeaks, 0.0f);
    harmonicSum->Process (input.getFrequencies(), input.getMagnitudes(), output.getMagnitudes());
}
} // namespace velmora::Lirado
