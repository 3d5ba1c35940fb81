/*
 * Lets an algorithm that works on spectra sit in a chain that carries audio blocks. Preparation
 * hands each transform stage one pointer per channel to the same transform object, then sizes the
 * spectra buffer next to that stage from the stage's own requirements. Processing moves a block
 * through forwardSpectra and processedSpectra in a fixed order: forward stage, wrapped algorithm,
 * inverse stage. The outer requirements are those of the two stages, so they can be queried only
 * after both have been prepared.
 */
#include "dsp/framework/FftDomainAlgorithmWrapper.h"

namespace velmora
{
namespace
{
template <typename Requirement>
void allocateFrom (MultiChannel<ComplexVector>& spectra, const Requirement& requirement)
{
    // The requirement is known only once its stage is prepared, so both callers prepare the stage
    // first.
    spectra.allocate (requirement.getLayout(), NumElementsSpecification (requirement.elements.getFixedNumElements()));
}
} // namespace

const Parameter<ReferenceWrapper<const MultiChannelLayout>> FftDomainAlgorithmWrapper::channelLayoutParameter (
    "channelLayout");

FftDomainAlgorithmWrapper::FftDomainAlgorithmWrapper (const std::string& instanceName)
    : Algorithm ("FftDomainAlgorithmWrapper", instanceName),
      AlgorithmWrapper (static_cast<AlgorithmBase&> (*this)),
      fft (""),
      ifft (""),
      fftStage ("FFT"),
      ifftStage ("IFFT")
{
    addPrepareParameter (channelLayoutParameter);
    addChild (fftStage);
    addChild (ifftStage);
}

FftDomainAlgorithmWrapper::~FftDomainAlgorithmWrapper()
{
    removeChild (fftStage);
    removeChild (ifftStage);
    // The stages must let go of the transforms before the transforms (declared earlier) are destroyed.
    fftStage.clearAlgorithms();
    ifftStage.clearAlgorithms();
}

Specification<FftDomainAlgorithmWrapper::Block> FftDomainAlgorithmWrapper::getInputRequirements() const
{
    return fftStage.getInputRequirements();
}

Specification<FftDomainAlgorithmWrapper::Block> FftDomainAlgorithmWrapper::getOutputRequirements() const
{
    return ifftStage.getOutputRequirements();
}

WindowFunction FftDomainAlgorithmWrapper::getAnalysisWindow() const { return fft.getAnalysisWindow(); }

int FftDomainAlgorithmWrapper::getLatency() const
{
    checkAlgorithmSet();
    return AlgorithmExtensions::getLatencyOf (*getAlgorithm());
}

ValidationResult FftDomainAlgorithmWrapper::validatePrepareParameters (const Parameters&)
{
    if (getAlgorithm() == nullptr)
        return ValidationResult (false, "no algorithm was set");
    return ValidationResult (true);
}

ValidationResult FftDomainAlgorithmWrapper::validateChildPrepareParameters (const Parameters& parameters,
                                                                            AlgorithmBase& child)
{
    // Before the first prepare the stages hold no transforms, so the check goes to the transform
    // that the stage will be given.
    if (&child == &fftStage)
        return fft.checkPrepareParameters (parameters);
    if (&child == &ifftStage)
        return ifft.checkPrepareParameters (parameters);
    return Algorithm::validateChildPrepareParameters (parameters, child);
}

void FftDomainAlgorithmWrapper::prepareChild (const Parameters& parameters, AlgorithmBase& child)
{
    if (&child != &fftStage && &child != &ifftStage)
    {
        Algorithm::prepareChild (parameters, child);
        return;
    }

    const auto numChannels = static_cast<std::size_t> (channelLayoutParameter.getValue (parameters, this).get().getNumChannels());
    if (&child == &fftStage)
    {
        // Six channels, for example, give six pointers to the one fft member, so whatever the
        // transform stores is shared by the channels, not held per channel.
        fftStage.setAlgorithms (std::vector<Algorithm<Vector<float>, ComplexVector>*> (numChannels, &fft), false);
        fftStage.prepare (parameters, true);
        allocateFrom (forwardSpectra, fftStage.getOutputRequirements());
    }
    else
    {
        ifftStage.setAlgorithms (std::vector<Algorithm<ComplexVector, Vector<float>>*> (numChannels, &ifft), false);
        ifftStage.prepare (parameters, true);
        // Sized by what the inverse stage reads, so the wrapped algorithm has to produce this
        // layout and element count.
        allocateFrom (processedSpectra, ifftStage.getInputRequirements());
    }
}

void FftDomainAlgorithmWrapper::processImpl (const Block& input, Block& output)
{
    fftStage.process (input, forwardSpectra);
    checkAlgorithmSet();
    getAlgorithm()->process (forwardSpectra, processedSpectra);
    ifftStage.process (processedSpectra, output);
}
} // namespace velmora
