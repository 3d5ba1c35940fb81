/*
 * Wraps the shared FFT machinery as a framework algorithm: prepare builds an Impl from the
 * registered parameters, the size requirements follow from it, and processing hands blocks to its
 * forward transform.
 */
#include "dsp/framework/Fft.h"

namespace velmora
{
class Fft::Impl : public FftBase
{
public:
    using FftBase::FftBase;
    ~Impl() override = default;
};

Fft::Fft (const std::string& instanceName) : Algorithm ("Fft", instanceName)
{
    FftBase::registerParameters ([this] (const ParameterBase& parameter) { addPrepareParameter (parameter); });
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Fft::~Fft() = default;

NumElementsSpecification Fft::getInputRequirements() const
{
    return impl != nullptr ? NumElementsSpecification (impl->getBlockSize()) : NumElementsSpecification::unbounded();
}

NumElementsSpecification Fft::getOutputRequirements() const
{
    return impl != nullptr ? NumElementsSpecification (impl->getNumBins()) : NumElementsSpecification::unbounded();
}

WindowFunction Fft::getAnalysisWindow() const
{
    if (impl == nullptr)
        throw AlgorithmExceptions::InvalidState (this, "was not prepared");
    return impl->getWindowFunction();
}

const FftBase* Fft::getFftBase() const noexcept { return impl.get(); }

void Fft::onPrepare (const Parameters& parameters)
{
    // Dropping the old transform first frees its memory before the new one is built, and leaves
    // the object unprepared if createFrom throws.
    impl.reset();
    impl = FftBase::createFrom<Impl> (parameters, this);
}

void Fft::reset() {}

void Fft::releaseResources() { impl.reset(); }

void Fft::processImpl (const Vector<float>& input, ComplexVector& output) { impl->forward (input.data, output); }
} // namespace velmora
