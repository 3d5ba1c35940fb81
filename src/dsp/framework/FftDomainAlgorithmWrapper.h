#pragma once

#include "dsp/framework/Algorithm.h"
#include "dsp/framework/AlgorithmExtensions.h"
#include "dsp/framework/AlgorithmWrapper.h"
#include "dsp/framework/Fft.h"
#include "dsp/framework/Ifft.h"
#include "dsp/framework/MultiMonoAlgorithmWrapper.h"

namespace velmora
{
/** Runs an algorithm on spectra inside a chain that carries audio: every channel of a block goes through
    the forward FFT (the "FFT" stage), the wrapped algorithm turns the multichannel spectrum into another one,
    and the inverse FFT (the "IFFT" stage) turns that back into audio. One Fft and one Ifft serve all
    channels. Adds no latency of its own. Type identifier "FftDomainAlgorithmWrapper".

    Prepare parameters: "channelLayout" (required) and the transform parameters of Fft ("blockSize",
    "zeroPadFactor", "analysisWindow", "normalizationMethod"). Children: the FFT stage, the wrapped
    algorithm, the IFFT stage. Prepare allocates both spectra buffers; process and reset do not.
    [one thread at a time] */
class FftDomainAlgorithmWrapper : public Algorithm<MultiChannel<Vector<float>>, MultiChannel<Vector<float>>>,
                                  public AlgorithmWrapper<MultiChannel<ComplexVector>, MultiChannel<ComplexVector>>,
                                  public AlgorithmExtensions::AppliesAnalysisWindow,
                                  public AlgorithmExtensions::IntroducesLatency
{
public:
    using Block = MultiChannel<Vector<float>>;
    using Spectra = MultiChannel<ComplexVector>;

    /** "channelLayout": the layout of the blocks, required. */
    static const Parameter<ReferenceWrapper<const MultiChannelLayout>> channelLayoutParameter;

    /** Without a wrapped algorithm, unprepared. [message thread] Allocates. */
    explicit FftDomainAlgorithmWrapper (const std::string& instanceName);

    ~FftDomainAlgorithmWrapper() override;

    /** The FFT stage's input requirements (throws InvalidState "no algorithms were set" before the first
        prepare). [any thread] */
    [[nodiscard]] Specification<Block> getInputRequirements() const override;

    /** The IFFT stage's output requirements (throws as getInputRequirements). [any thread] */
    [[nodiscard]] Specification<Block> getOutputRequirements() const override;

    /** The forward transform's window function; InvalidState "was not prepared" before. [any thread] */
    [[nodiscard]] WindowFunction getAnalysisWindow() const override;

    /** The wrapped algorithm's latency; InvalidState "no algorithm was set" without one. [any thread] */
    [[nodiscard]] int getLatency() const override;

    /** The "FFT" stage: the Fft member once per channel after prepare. [any thread] */
    [[nodiscard]] const MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector>& getFftStage() const noexcept
    {
        return fftStage;
    }
    /** The "IFFT" stage: the Ifft member once per channel after prepare. [any thread] */
    [[nodiscard]] const MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>>& getIfftStage() const noexcept
    {
        return ifftStage;
    }

    /** The spectra the wrapped algorithm reads (allocated by prepare). [any thread] */
    [[nodiscard]] const Spectra& getForwardSpectra() const noexcept { return forwardSpectra; }

protected:
    /** "no algorithm was set" without a wrapped algorithm. */
    [[nodiscard]] ValidationResult validatePrepareParameters (const Parameters& parameters) override;
    /** The stages are answered by their transforms' own checks. */
    [[nodiscard]] ValidationResult validateChildPrepareParameters (const Parameters& parameters,
                                                                   AlgorithmBase& child) override;
    void prepareChild (const Parameters& parameters, AlgorithmBase& child) override;
    void processImpl (const Block& input, Block& output) override;

private:
    Fft fft;
    Ifft ifft;
    MultiMonoAlgorithmWrapper<Vector<float>, ComplexVector> fftStage;
    MultiMonoAlgorithmWrapper<ComplexVector, Vector<float>> ifftStage;
    Spectra forwardSpectra;
    Spectra processedSpectra;
};
} // namespace velmora
