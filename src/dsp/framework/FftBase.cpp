/*
 * Owns one library FFT instance and runs it forward and backward through a packed spectrum buffer.
 * The constructor samples the window, scales it by the chosen normalisation and gives it to the
 * instance; inverse later divides that scale out again. Both directions overwrite the same buffer,
 * so their calls must not overlap.
 */
#include "dsp/framework/FftBase.h"

#include "dsp/framework/IsGreaterThan.h"
#include "dsp/framework/IsNotEqualTo.h"
#include "dsp/vector/ComplexVector.h"
#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <stdexcept>

namespace velmora
{
namespace
{
[[maybe_unused]] const bool dispatchFilled = (vmrfInitDispatch (-1), true);
} // namespace

const Parameter<int> FftBase::blockSizeParameter ("blockSize", std::make_unique<IsGreaterThan<int>> (0));
const OptionalParameter<int> FftBase::zeroPadFactorParameter ("zeroPadFactor", 1,
                                                              std::make_unique<IsGreaterThan<int>> (0));
const Parameter<WindowFunction> FftBase::analysisWindowParameter (
    "analysisWindow", std::make_unique<IsNotEqualTo<WindowFunction>> (nullptr));
const OptionalParameter<FftNormalizationMethod::Enum>
    FftBase::normalizationMethodParameter ("normalizationMethod", FftNormalizationMethod::None);

FftBase::FftBase (int blockSize, int zeroPadFactor, WindowFunction window, FftNormalizationMethod::Enum methodToUse)
    : windowFunction (window), method (methodToUse)
{
    // Repeated here because an FftBase built during another file's static initialisation may run
    // before dispatchFilled is set.
    vmrfInitDispatch (-1);
    if (vmrfFFTCreateInstance (fft, blockSize, zeroPadFactor, vmrfWindowUser) != vmrfStatusOk || fft == nullptr)
        throw std::runtime_error ("Could not instantiate FFT!");

    // A constructor that throws does not get its destructor run, so the instance must be destroyed
    // here before the exception passes on.
    try
    {
        blockLength = blockSize;
        fftLength = blockSize * zeroPadFactor;
        spectrum = Vector<float> (fftLength);

        Vector<float> windowValues (blockSize);
        if (windowFunction != nullptr)
            windowFunction (windowValues);

        float rms = 0.0f;
        vmrfRms (windowValues.data, &rms, blockSize);
        // Squaring the RMS and multiplying by the length recovers the sum of squares.
        const float sumOfSquares = rms * rms * static_cast<float> (blockSize);

        // For four window values of 1 without zero-padding, both methods give 0.5: 2 / 4 and 2 /
        // sqrt (4 * 1 * 4). A zero-pad factor of 4 leaves the first at 0.5 and lowers the second
        // to 0.25.
        if (method == FftNormalizationMethod::WindowSum)
            windowScale = 2.0f / windowValues.sum();
        else if (method == FftNormalizationMethod::WindowEnergy)
            windowScale = 2.0f / std::sqrt (static_cast<float> (blockSize) * static_cast<float> (zeroPadFactor) *
                                            sumOfSquares);

        if (method == FftNormalizationMethod::WindowSum || method == FftNormalizationMethod::WindowEnergy)
            vmrfMulC (windowValues.data, windowScale, blockSize);

        fft->SetUserWindow (windowValues.data);
    }
    catch (...)
    {
        vmrfFFTDestroyInstance (fft);
        throw;
    }
}

FftBase::~FftBase()
{
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
}

int FftBase::getNumBins() const noexcept { return fftLength % 2 == 0 ? fftLength / 2 + 1 : (fftLength + 1) / 2; }

void FftBase::forward (const float* input, ComplexVector& output) noexcept
{
    fft->DoFFT (spectrum.data, input);
    output.setFromPackedSpectrum (spectrum.data);
}

void FftBase::inverse (const ComplexVector& input, float* output) noexcept
{
    input.getPackedSpectrum (spectrum.data);
    // Undoes the transform length and the window scale in one factor: length 1024 and scale 0.5
    // give 1 / 512.
    const float scale = (1.0f / static_cast<float> (fftLength)) * (1.0f / windowScale);
    vmrfMulC (spectrum.data, scale, fftLength);
    fft->DoIFFT (output, spectrum.data);
}
} // namespace velmora
