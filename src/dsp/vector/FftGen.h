#pragma once

#include "dsp/vector/Fft.h"

/** The real FFT of the generic level of the vector-operation table, over the portable radix-4 transform
    (vmrfRealFft). Its tables are built by the first transform and reused by every later one; its arrays
    come from vmrfMalloc with alignment 8. Create it through the table (vmrfFFTCreateInstance at the
    generic level). One thread at a time; the transforms allocate nothing. */
class CvmrfFFTGen final : public CvmrfFFT_If
{
public:
    /** Stores the sizes and the window type; allocates nothing (Init does). [any thread] */
    CvmrfFFTGen (int blockLength, int zeroPadFactor, int windowType) noexcept;

    /** Frees the tables and the work array. [any thread] */
    ~CvmrfFFTGen() override;

    /** Forward transform in outPacked itself (see CvmrfFFT_If::DoFFT). Does not allocate. */
    void DoFFT (float* outPacked, const float* in) noexcept override;

    /** Inverse transform; the portable inverse gives N/2 times the signal, so the result is doubled to
        the common scale of N times the signal. Does not allocate. */
    void DoIFFT (float* out, const float* inPacked) noexcept override;

    /** Nothing to build ahead: the first transform builds the tables. Returns 0. */
    int AllocSpec() override;

    /** Nothing to free. */
    void FreeSpec() noexcept override;

    /** Allocates the window, the two tables (marked empty) and the work array, and fills the window.
        Returns 0. Throws std::bad_alloc. */
    int Init() override;

private:
    int* intTable = nullptr;     ///< (int) sqrt (N/2) + 2 ints: table lengths and bit-reversal work area
    float* floatTable = nullptr; ///< 5N/4 + 1 floats: twiddle and cosine tables
    float* work = nullptr;       ///< N floats for the inverse
};
