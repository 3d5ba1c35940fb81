/*
 * Turns magnitudes into a mirrored log spectrum, alternates a liftered FFT round trip with an
 * elementwise maximum, and goes back to linear values at the end. SetOrder builds the lifter that
 * every pass multiplies in. Compute starts from a zeroed `previous`, so its calls are independent
 * and the order may change between them.
 */
#include "dsp/timestretch/SpectralEnvelopeV3.h"

#include "dsp/vector/VectorOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

int CSpectralEnvelopeV3::CreateInstance (CSpectralEnvelopeV3*& out, int fftLength)
{
    out = nullptr;
    vmrfInitDispatch (-1);
    if (fftLength < 8 || fftLength > (1 << 20) || (fftLength & (fftLength - 1)) != 0)
        return 5000003;
    // The vectors and the FFT object are allocated in the constructor, which can only report
    // failure by throwing; here that becomes a return code.
    try
    {
        out = new CSpectralEnvelopeV3 (fftLength);
    }
    catch (...)
    {
        return 1000001;
    }
    return 0;
}

int CSpectralEnvelopeV3::DestroyInstance (CSpectralEnvelopeV3*& p)
{
    if (p == nullptr)
        return 5000003;
    delete p;
    p = nullptr;
    return 0;
}

CSpectralEnvelopeV3::CSpectralEnvelopeV3 (int fftLength)
    : length (fftLength),
      work (static_cast<std::size_t> (fftLength), 0.0f),
      previous (static_cast<std::size_t> (fftLength), 0.0f),
      lifter (static_cast<std::size_t> (fftLength), 0.0f),
      smoothed (static_cast<std::size_t> (fftLength), 0.0f),
      fft (std::make_unique<CFFT> (fftLength))
{
    SetOrder (fftLength / 8);
}

CSpectralEnvelopeV3::~CSpectralEnvelopeV3() = default;

void CSpectralEnvelopeV3::SetOrder (int newOrder) noexcept
{
    order = std::clamp (newOrder, 0, length / 2);
    std::fill (lifter.begin(), lifter.end(), 0.0f);
    const double denominator = 2.0 * order - 1.0;
    for (int k = 0; k < order; ++k)
    {
        // The taper falls from 1 at k = 0 to nearly 0: with order 8 the denominator is 15, and k =
        // 7 gives cos (84 degrees) squared, about 0.011. Odd entries stay 0.
        const double c = denominator > 0.0 ? std::cos (k * M_PI / denominator) : 1.0;
        lifter[static_cast<std::size_t> (2 * k)] = static_cast<float> (c * c);
    }
}

int CSpectralEnvelopeV3::Compute (float* magnitudes, float* envelope) noexcept
{
    const int half = length / 2;
    float* a = magnitudes;
    vmrfLogFloor (a, 1e-24f, 1e-24f, half);
    // Mirroring makes the sequence even, so its transform is real. With length 8, a[7], a[6] and
    // a[5] take a[1], a[2] and a[3]; a[4] then copies a[3], because the input ends at bin 3.
    for (int k = 1; k < half; ++k)
        a[length - k] = a[k];
    a[half] = a[half - 1];

    float* v = smoothed.data();
    vmrfZero (previous.data(), length);
    const float inverseLength = 1.0f / static_cast<float> (length);
    int passes = 0;
    float largest = 0.0f;
    do
    {
        // q = previous + lifter (FFT (a) - previous), kept in `previous` for the next pass.
        fft->Forward (work.data(), a);
        vmrfSub (work.data(), previous.data(), length);
        vmrfMul (work.data(), lifter.data(), length);
        vmrfAdd (previous.data(), work.data(), length);
        fft->Inverse (v, previous.data());
        vmrfMulC (v, inverseLength, length);
        // Once a is raised to v, a - v cannot be negative, so `largest` tells how far the spectrum
        // still stands above the smoothed curve.
        vmrfMaxElementwise (a, v, length);
        std::memcpy (work.data(), a, static_cast<std::size_t> (length) * sizeof (float));
        vmrfSub (work.data(), v, length);
        int index = 0;
        vmrfMaxIndex (work.data(), &largest, &index, length);
        ++passes;
    } while (largest > stopThreshold && passes < maxPasses);

    for (int k = 0; k < half; ++k)
        envelope[2 * k] = envelope[2 * k + 1] = v[k];
    vmrfExp (envelope, length);
    return passes;
}
