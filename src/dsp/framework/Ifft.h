#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/FftBase.h"

#include <memory>

namespace velmora
{
/** Inverse of Fft: turns a one-sided spectrum of fftLength / 2 + 1 bins back into blockSize samples,
    dividing by fftLength and by the window scale of the normalisation, so that an Fft and an Ifft prepared
    with the same parameters return the input block times the window as its function produced it. Applies
    no window; keeps nothing from one block to the next. Type identifier "Ifft".

    Prepare parameters: the same four declarations as Fft. Prepare allocates; process and reset do not.
    [one thread at a time] */
class Ifft : public Algorithm<ComplexVector, Vector<float>>
{
public:
    class Impl;

    /** Unprepared. [message thread] Allocates. */
    explicit Ifft (const std::string& instanceName);

    ~Ifft() override;

    /** Exactly fftLength / 2 + 1 bins once prepared; unbounded before. [any thread] */
    [[nodiscard]] NumElementsSpecification getInputRequirements() const override;

    /** Exactly blockSize samples once prepared; unbounded before. [any thread] */
    [[nodiscard]] NumElementsSpecification getOutputRequirements() const override;

    /** The transform machinery, or null while unprepared. [any thread] */
    [[nodiscard]] const FftBase* getFftBase() const noexcept;

protected:
    void onPrepare (const Parameters& parameters) override;
    /** Nothing to clear: the transform keeps no history. [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const ComplexVector& input, Vector<float>& output) override;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora
