/*
 * Fits the harmony library's peak analyser into the framework's Algorithm interface. reset sets
 * the analyser up from the stored parameters, after which the two requirements methods report its
 * sizes and processImpl can run; releaseResources undoes that set-up.
 */
#include "processors/PeakPicker.h"

#include <limits>

namespace velmora::Lirado
{
const Parameter<float> PeakPicker::sampleRateParameter ("sampleRate");
const Parameter<int> PeakPicker::blockSizeParameter ("blockSize");

PeakPicker::PeakPicker (const std::string& instanceName) : Algorithm ("PeakPicker", instanceName)
{
    addPrepareParameter (sampleRateParameter);
    addPrepareParameter (blockSizeParameter);
}

PeakPicker::~PeakPicker() = default;

NumElementsSpecification PeakPicker::getInputRequirements() const
{
    return NumElementsSpecification (analyser.GetBlockLength());
}

PeakSpectrumSpecification PeakPicker::getOutputRequirements() const
{
    return PeakSpectrumSpecification (analyser.GetMaxNumPeaks());
}

void PeakPicker::reset()
{
    const auto& parameters = getPrepareParameters();
    const float sampleRate = sampleRateParameter.getValue (parameters, this);
    const int blockSize = blockSizeParameter.getValue (parameters, this);

    // Window type 2 is Hann; the largest float as upper limit searches every bin below Nyquist.
    analyser.Init (sampleRate, blockSize, 1, 2, std::numeric_limits<float>::max());
}

void PeakPicker::releaseResources() { analyser.Exit(); }

void PeakPicker::processImpl (const Vector<float>& input, PeakSpectrum& output)
{
    // The analyser writes straight into the output's two buffers, so these need room for
    // GetMaxNumPeaks entries; how many it found is known only afterwards and is stored separately.
    const int numPeaks = analyser.Process (output.getFrequencyBuffer(), output.getMagnitudeBuffer(), input);
    output.setNumPeaks (numPeaks);
}
} // namespace velmora::Lirado
