/*
 * Wraps the shared FftBase machinery as an inverse-transform algorithm. A non-null impl is what
 * marks it as prepared: onPrepare builds it, releaseResources drops it, and the size requirements
 * follow it.
 */
#include "dsp/framework/Ifft.h"

namespace velmora
{
class Ifft::Impl : public FftBase
{
public:
    using FftBase::FftBase;
    ~Impl() override = default;
};

Ifft::Ifft (const std::string& instanceName) : Algorithm ("Ifft", instanceName)
{
    FftBase::registerParameters ([this] (const ParameterBase& parameter) { addPrepareParameter (parameter); });
}

Ifft::~Ifft() = default;

NumElementsSpecification Ifft::getInputRequirements() const
{
    return impl != nullptr ? NumElementsSpecification (impl->getNumBins()) : NumElementsSpecification::unbounded();
}

NumElementsSpecification Ifft::getOutputRequirements() const
{
    return impl != nullptr ? NumElementsSpecification (impl->getBlockSize()) : NumElementsSpecification::unbounded();
}

const FftBase* Ifft::getFftBase() const noexcept { return impl.get(); }

void Ifft::onPrepare (const Parameters& parameters)
{
    // Dropping the old transform first means that two never exist together, and a throw from
    // createFrom leaves the object unprepared.
    impl.reset();
    impl = FftBase::createFrom<Impl> (parameters, this);
}

void Ifft::reset() {}

void Ifft::releaseResources() { impl.reset(); }

// Dereferences impl unchecked, so it must run only between prepare and release.
void Ifft::processImpl (const ComplexVector& input, Vector<float>& output) { impl->inverse (input, output.data); }
} // namespace velmora
