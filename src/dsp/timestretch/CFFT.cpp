/*
 * Drives one transform instance obtained from the vector-operation table: the constructor sets up
 * dispatch before requesting it, both directions delegate to it, and the destructor gives it back.
 */
#include "dsp/timestretch/CFFT.h"

#include "dsp/vector/Fft.h"
#include "dsp/vector/VectorOperations.h"

#include <stdexcept>

CFFT::CFFT (int fftLength) : length (fftLength)
{
    vmrfInitDispatch (-1);
    if (vmrfFFTCreateInstance (fft, fftLength, 1, 0) != 0 || fft == nullptr)
        throw std::invalid_argument ("FFT length not supported");
}

CFFT::~CFFT()
{
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
}

void CFFT::Forward (float* outPacked, const float* in) noexcept
{
    fft->DoFFT (outPacked, in);
}

void CFFT::Inverse (float* out, const float* inPacked) noexcept
{
    fft->DoIFFT (out, inPacked);
}
