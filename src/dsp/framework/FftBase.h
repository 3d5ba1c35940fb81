#pragma once

#include "dsp/framework/FftNormalizationMethod.h"
#include "dsp/framework/OptionalParameter.h"
#include "dsp/framework/Parameter.h"
#include "dsp/framework/WindowFunction.h"

#include <memory>
#include "dsp/vector/ComplexVector.h"
#include "dsp/vector/Fft.h"
#include "dsp/vector/Vector.h"

namespace velmora
{
/** The FFT machinery shared by Fft and Ifft: one real-FFT instance of the vector library (with the caller's
    window, scaled by the normalisation), the packed spectrum buffer of fftLength floats, the window
    function, the normalisation method and the scale folded into the window. Also holds the prepare
    parameter declarations that both algorithms register (the very same objects).

    fftLength = blockSize · zeroPadFactor; the one-sided spectrum has fftLength / 2 + 1 bins.
    [one thread at a time] Construction allocates; nothing else does. */
class FftBase
{
public:
    /** "blockSize": samples per block, required, > 0 (the FFT needs a power of two of at least 4). */
    static const Parameter<int> blockSizeParameter;
    /** "zeroPadFactor": fftLength / blockSize, optional (1), > 0 (the FFT needs a power of two). */
    static const OptionalParameter<int> zeroPadFactorParameter;
    /** "analysisWindow": the window the forward FFT applies, required, not null. */
    static const Parameter<WindowFunction> analysisWindowParameter;
    /** "normalizationMethod": how the window is scaled, optional (None). */
    static const OptionalParameter<FftNormalizationMethod::Enum> normalizationMethodParameter;

    /** Creates the FFT instance and the buffers and hands the (scaled) window to the instance. Throws
        std::runtime_error "Could not instantiate FFT!" when the vector library refuses the lengths (block
        size not a power of two of at least 4, zero-pad factor not a power of two); std::bad_alloc.
        [prepare time] Allocates. */
    FftBase (int blockSize, int zeroPadFactor, WindowFunction window, FftNormalizationMethod::Enum method);

    /** Destroys the FFT instance and frees the buffer. */
    virtual ~FftBase();

    FftBase (const FftBase&) = delete;
    FftBase& operator= (const FftBase&) = delete;

    /** fftLength / 2 + 1 for an even length, (fftLength + 1) / 2 for an odd one. [any thread] */
    [[nodiscard]] int getNumBins() const noexcept;

    /** Samples per block taken from the caller. [any thread] */
    [[nodiscard]] int getBlockSize() const noexcept { return blockLength; }
    /** blockSize · zeroPadFactor. [any thread] */
    [[nodiscard]] int getFftLength() const noexcept { return fftLength; }
    /** The window function as given (before any scaling). [any thread] */
    [[nodiscard]] WindowFunction getWindowFunction() const noexcept { return windowFunction; }
    /** The normalisation method as given. [any thread] */
    [[nodiscard]] FftNormalizationMethod::Enum getNormalizationMethod() const noexcept { return method; }

    /** The factor the window was multiplied by (1 unless a normalisation scaled it). [any thread] */
    [[nodiscard]] float getWindowScale() const noexcept { return windowScale; }

    /** The packed spectrum of the windowed, zero-padded block `input` (blockSize samples) into `output`
        (getNumBins bins, zero imaginary parts at bin 0 and fftLength / 2). [audio thread] No allocation. */
    void forward (const float* input, ComplexVector& output) noexcept;

    /** The first blockSize samples of the inverse of `input` (getNumBins bins; the imaginary parts of bin 0
        and fftLength / 2 are ignored), divided by fftLength and by the window scale. [audio thread] No
        allocation. */
    void inverse (const ComplexVector& input, float* output) noexcept;

    /** The four parameters read with `scope` (typed scoped reads; the exceptions of TypedParameterBase)
        and an FftBase built from them. [prepare time] Allocates. */
    template <typename Holder>
    static std::unique_ptr<Holder> createFrom (const Parameters& parameters, const AlgorithmBase* scope)
    {
        const int blockSize = blockSizeParameter.getValue (parameters, scope);
        const int zeroPadFactor = zeroPadFactorParameter.getValue (parameters, scope);
        const WindowFunction window = analysisWindowParameter.getValue (parameters, scope);
        const auto method = normalizationMethodParameter.getValue (parameters, scope);
        return std::make_unique<Holder> (blockSize, zeroPadFactor, window, method);
    }

    /** Hands the four parameters, in their fixed order, to `addPrepareParameter` (the registering
        algorithm's own). [message thread] */
    template <typename Registrar>
    static void registerParameters (Registrar&& addPrepareParameter)
    {
        addPrepareParameter (blockSizeParameter);
        addPrepareParameter (zeroPadFactorParameter);
        addPrepareParameter (analysisWindowParameter);
        addPrepareParameter (normalizationMethodParameter);
    }

private:
    CvmrfFFT_If* fft = nullptr;
    Vector<float> spectrum;
    WindowFunction windowFunction = nullptr;
    FftNormalizationMethod::Enum method = FftNormalizationMethod::None;
    float windowScale = 1.0f;
    int blockLength = 0;
    int fftLength = 0;
};
} // namespace velmora
