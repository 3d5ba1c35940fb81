/*
 * Runs stereo blocks through a nested chain built in the constructor: overlap-add around an
 * FFT-domain wrapper around the separator. Requirements, latency and processing are handed to the
 * outermost wrapper, so this class adds no delay of its own. The default parameters derive block,
 * hop and FFT length from one sample rate, which keeps the stages in agreement.
 */
#include "dsp/framework/SpatialDemixAlgorithm.h"

#include "dsp/framework/FftNormalizationMethod.h"
#include "dsp/framework/SurroundChannelLayout.h"
#include "dsp/framework/WindowFunction.h"

namespace velmora
{
const Parameter<float> SpatialDemixAlgorithm::sampleRateParameter ("sampleRate");

SpatialDemixAlgorithm::SpatialDemixAlgorithm() : Algorithm ("SpatialDemixAlgorithm", ""), overlapAdd ("")
{
    // Ownership passes inwards through the true flags, so the raw separator pointer stays valid
    // only as long as overlapAdd keeps this chain.
    auto* fftDomain = new FftDomainAlgorithmWrapper ("");
    separator = new FrequencyAzimuthSeparator();
    fftDomain->setAlgorithm (separator, true);
    overlapAdd.setAlgorithm (fftDomain, true);
    addChild (overlapAdd, ChildOptions::all);
    addPrepareParameter (sampleRateParameter);
}

// Members are destroyed before the base class, so the child is unregistered while it still exists.
SpatialDemixAlgorithm::~SpatialDemixAlgorithm() { removeChild (overlapAdd); }

int SpatialDemixAlgorithm::getFftLengthFor (float sampleRate) noexcept
{
    // Doubling the length with the rate keeps a frame between 64 and 128 ms from 32 kHz up to 256
    // kHz; 44100 Hz gives 4096 samples, about 93 ms.
    if (sampleRate < 32000.0f)
        return 2048;
    if (sampleRate < 64000.0f)
        return 4096;
    if (sampleRate < 128000.0f)
        return 8192;
    if (sampleRate < 256000.0f)
        return 16384;
    return 32768;
}

Parameters SpatialDemixAlgorithm::getDefaultParameters (float sampleRate) const
{
    const int fftLength = getFftLengthFor (sampleRate);
    Parameters parameters;
    parameters.set ("channelLayout", ReferenceWrapper<const MultiChannelLayout> (SurroundChannelLayout::Stereo));
    parameters.set ("blockSize", fftLength);
    parameters.set ("hopSize", fftLength / 2);
    // Scoped by type, not by this composite's wrapper: a map made by one composite then frames with the
    // Hann window in every composite, while the plain key below keeps the FFT's own window rectangular.
    parameters.set (std::string ("WeightedOverlapAddWrapper") + Parameters::keySeparator + "analysisWindow",
                    WindowFunction (&hannWindow));
    parameters.set ("synthesisWindow", WindowFunction (&hannWindow));
    parameters.set ("zeroPadFactor", 1);
    parameters.set ("analysisWindow", WindowFunction (&rectangularWindow));
    parameters.set ("normalizationMethod", FftNormalizationMethod::Enum (FftNormalizationMethod::WindowSum));
    parameters.set ("sampleRate", sampleRate);
    parameters.set ("fftLength", fftLength);
    return parameters;
}

Specification<SpatialDemixAlgorithm::Block> SpatialDemixAlgorithm::getInputRequirements() const
{
    return overlapAdd.getInputRequirements();
}

Specification<SpatialDemixAlgorithm::Block> SpatialDemixAlgorithm::getOutputRequirements() const
{
    return overlapAdd.getOutputRequirements();
}

int SpatialDemixAlgorithm::getLatency() const { return overlapAdd.getLatency(); }

void SpatialDemixAlgorithm::processImpl (const Block& input, Block& output) { overlapAdd.process (input, output); }
} // namespace velmora
