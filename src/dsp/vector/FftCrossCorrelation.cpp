/*
 * Correlates two signals by multiplying their spectra, with the whole computation done in two
 * N-float buffers that the instance owns. CreateInstance hands the object out once its FFT and
 * both buffers exist; Process then refills both buffers on each accepted call, so no signal data
 * carries over. The FFT is created with zero-pad factor 1, which makes its block length equal to
 * N, so DoIFFT returns the complete circular result, including the negative lags at its end.
 */
#include "dsp/vector/FftCrossCorrelation.h"

#include "dsp/vector/Fft.h"
#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr int kLargestMaxLength = 1 << 28;
}

CvmrfCcf_If::CvmrfCcf_If (int maxLengthToUse, int normaliseToUse) noexcept
    : fftLength (vmrfNextPowerOf2 (2 * maxLengthToUse)), maxLength (maxLengthToUse), normalise (normaliseToUse)
{
}

CvmrfCcf_If::~CvmrfCcf_If()
{
    if (fft != nullptr)
        vmrfFFTDestroyInstance (fft);
    for (float*& buffer : buffers)
        vmrfFree (std::exchange (buffer, nullptr));
}

int CvmrfCcf_If::CreateInstance (CvmrfCcf_If*& out, int maxLength, int normalise)
{
    out = nullptr;
    // The lower limit of 2 gives N = 4, the shortest block the FFT accepts; the upper one gives N
    // = 2^29, the longest.
    if (maxLength < 2 || maxLength > kLargestMaxLength)
        return vmrfStatusInvalidArgument;

    vmrfInitDispatch (-1);
    auto* ccf = new CvmrfCcf_If (maxLength, normalise);
    try
    {
        const int status = vmrfFFTCreateInstance (ccf->fft, ccf->fftLength, 1, vmrfWindowRectangular);
        if (status != vmrfStatusOk || ccf->fft == nullptr)
        {
            delete ccf;
            // A success status with a null FFT is turned into an error, so 0 is not returned with
            // out still null.
            return status != vmrfStatusOk ? status : vmrfStatusInvalidArgument;
        }
        ccf->buffers[0] = vmrfAllocFloat (ccf->fftLength);
        ccf->buffers[1] = vmrfAllocFloat (ccf->fftLength);
    }
    catch (...)
    {
        delete ccf;
        throw;
    }
    out = ccf;
    return vmrfStatusOk;
}

int CvmrfCcf_If::DestroyInstance (CvmrfCcf_If*& ccf)
{
    if (ccf == nullptr)
        return vmrfStatusInvalidArgument;
    delete ccf;
    ccf = nullptr;
    return vmrfStatusOk;
}

void CvmrfCcf_If::Process (float* out, const float* a, const float* b, const int lengths[2]) noexcept
{
    const int lengthA = lengths[0];
    const int lengthB = lengths[1];
    const int shortest = normalise != 0 ? 2 : 1;
    if (lengthA < shortest || lengthB < shortest || lengthA > maxLength || lengthB > maxLength)
        return;

    const int n = fftLength;
    const int m = std::min (lengthA, lengthB);
    const int outputLength = lengthA + lengthB - 1;
    float* first = buffers[0];
    float* second = buffers[1];

    vmrfZero (first, n);
    vmrfZero (second, n);
    std::memcpy (first, a, static_cast<std::size_t> (lengthA) * sizeof (float));
    std::memcpy (second, b, static_cast<std::size_t> (lengthB) * sizeof (float));

    float deviationA = 0.0f, deviationB = 0.0f;
    if (normalise != 0)
    {
        // Measured here because the in-place transforms below overwrite the samples.
        vmrfStdDev (first, &deviationA, lengthA);
        vmrfStdDev (second, &deviationB, lengthB);
    }

    fft->DoFFT (first, first);
    fft->DoFFT (second, second);
    vmrfConjugateSpectrum (second, n);
    vmrfComplexMul (first, second, n / 2);
    vmrfMulC (first, 1.0f / static_cast<float> (n), n);

    if (normalise != 0)
    {
        // The divisor n - 1 keeps the peak below 1: for a = b = {1, -1} both deviations are sqrt
        // (2), scale is 2 * 2 = 4 and lag 0 gives 2 / 4 = 0.5. The means are not subtracted from
        // the signals.
        const float scale = static_cast<float> (m) * deviationA * deviationB;
        if (scale == 0.0f)
        {
            // A signal without variance correlates with nothing; dividing would give infinities.
            if (out != nullptr)
                vmrfZero (out, outputLength);
            return;
        }
        vmrfMulC (first, 1.0f / scale, n);
    }

    fft->DoIFFT (first, first);

    if (out == nullptr)
        return;
    const int negativeLags = m - 1;
    // Negative lags wrap to the end of the circular result. With lengths 5 and 3 and n = 16, m is
    // 3: first[14 .. 15] supply lags -2 and -1, then first[0 .. 4] supply lags 0 to 4, seven
    // values in all.
    std::memcpy (out, first + n - negativeLags, static_cast<std::size_t> (negativeLags) * sizeof (float));
    std::memcpy (out + negativeLags, first, static_cast<std::size_t> (outputLength - negativeLags) * sizeof (float));
}

void* CvmrfCcf_If::operator new (std::size_t bytes)
{
    return vmrfMalloc (static_cast<int> (bytes), 8);
}

void CvmrfCcf_If::operator delete (void* block) noexcept
{
    vmrfFree (block);
}
