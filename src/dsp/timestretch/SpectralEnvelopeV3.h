#pragma once

#include "dsp/timestretch/CFFT.h"

#include <memory>
#include <vector>

/** Spectral envelope by iterative cepstral smoothing ("true envelope"): the log magnitude spectrum is
    smoothed by a cepstral lifter of `order` coefficients (cos^2 taper) and raised to the smoothed curve
    wherever it lies below, until the smoothed curve lies within 1.0 (natural-log units) of the spectrum
    everywhere or 64 passes have run. One thread at a time; only creation allocates. */
class CSpectralEnvelopeV3
{
public:
    /** Creates an estimator for FFT length N (a power of two, 8 .. 2^20) with order N / 8; out is null
        first. 0, 5000003 for an invalid N, or 1000001 when memory cannot be had. [any thread] Allocates. */
    static int CreateInstance (CSpectralEnvelopeV3*& out, int fftLength);
    /** Deletes p and sets it to null: 0, or 5000003 for null. [any thread] */
    static int DestroyInstance (CSpectralEnvelopeV3*& p);

    ~CSpectralEnvelopeV3();
    CSpectralEnvelopeV3 (const CSpectralEnvelopeV3&) = delete;
    CSpectralEnvelopeV3& operator= (const CSpectralEnvelopeV3&) = delete;

    /** Sets the lifter for `order` cepstral coefficients (clamped to 0 .. N/2). [owner thread] Does not
        allocate. */
    void SetOrder (int order) noexcept;
    /** Order in effect. */
    [[nodiscard]] int GetOrder() const noexcept { return order; }

    /** Envelope of the magnitudes of bins 0 .. N/2 - 1 (the first half of an N-float array, which is
        overwritten with the raised log spectrum). envelope (N floats) receives each bin's envelope value
        (linear magnitude) twice, for both floats of the bin's pair in the packed spectrum layout. Returns
        the number of smoothing passes. [owner thread] Does not allocate. */
    int Compute (float* magnitudes, float* envelope) noexcept;

    /** Largest number of smoothing passes per Compute. */
    static constexpr int maxPasses = 64;
    /** Stop threshold in natural-log units. */
    static constexpr float stopThreshold = 1.0f;

private:
    explicit CSpectralEnvelopeV3 (int fftLength);

    int length;
    int order = 0;
    std::vector<float> work, previous, lifter, smoothed;
    std::unique_ptr<CFFT> fft;
};
