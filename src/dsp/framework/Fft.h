#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/FftBase.h"

#include <memory>

namespace velmora
{
/** Forward real FFT of one block: multiplies blockSize samples by the analysis window (scaled by the
    normalisation method), zero-pads them to fftLength = blockSize · zeroPadFactor and gives the one-sided
    spectrum, fftLength / 2 + 1 bins, unnormalised apart from the window scale. Keeps nothing from one block
    to the next. Type identifier "Fft".

    Prepare parameters (shared with Ifft): "blockSize", "zeroPadFactor", "analysisWindow",
    "normalizationMethod" (see FftBase). Prepare allocates; process and reset do not.
    [one thread at a time] */
class Fft : public Algorithm<Vector<float>, ComplexVector>, public AlgorithmExtensions::AppliesAnalysisWindow
{
public:
    class Impl;

    /** Unprepared. [message thread] Allocates. */
    explicit Fft (const std::string& instanceName);

    ~Fft() override;

    /** Exactly blockSize samples once prepared; unbounded before. [any thread] */
    [[nodiscard]] NumElementsSpecification getInputRequirements() const override;

    /** Exactly fftLength / 2 + 1 bins once prepared; unbounded before. [any thread] */
    [[nodiscard]] NumElementsSpecification getOutputRequirements() const override;

    /** The window function the transform was prepared with. Throws AlgorithmExceptions::InvalidState
        "was not prepared" before. [any thread] */
    [[nodiscard]] WindowFunction getAnalysisWindow() const override;

    /** The transform machinery, or null while unprepared. [any thread] */
    [[nodiscard]] const FftBase* getFftBase() const noexcept;

protected:
    void onPrepare (const Parameters& parameters) override;
    /** Nothing to clear: the transform keeps no history. [audio thread] No allocation. */
    void reset() override;
    void releaseResources() override;
    void processImpl (const Vector<float>& input, ComplexVector& output) override;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora
