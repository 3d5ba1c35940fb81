#pragma once

#include <cstddef>

class CvmrfFFT_If;

/** Full linear cross-correlation of two real signals of up to maxLength samples each, by FFT: both are
    zero-padded to N = the power of two at least 2 maxLength, transformed with the table's real FFT
    (rectangular window), multiplied with the second spectrum conjugated, scaled by 1/N, transformed back
    and, when asked at creation, divided by min (lenA, lenB) times both signals' standard deviations
    (divisor n - 1). Create and destroy instances through the table's vmrfCcfCreateInstance and
    vmrfCcfDestroyInstance; objects live in vmrfMalloc memory.

    One thread at a time. Process allocates nothing and takes no lock. */
class CvmrfCcf_If
{
public:
    CvmrfCcf_If (const CvmrfCcf_If&) = delete;
    CvmrfCcf_If& operator= (const CvmrfCcf_If&) = delete;

    /** Destroys the FFT through the table and frees both buffers. [any thread] */
    virtual ~CvmrfCcf_If();

    /** Correlates lengths[0] samples of a with lengths[1] samples of b: r[k] = sum over j of
        a[j + k] b[j]. Writes lenA + lenB - 1 values ordered by lag, from -(m - 1) to lenA + lenB - m - 1
        with m = min (lenA, lenB), so lag 0 is at out[m - 1]; out may be null (nothing is written).
        Writes nothing when a length is below 1 (below 2 when normalising) or above maxLength. With
        normalisation, a signal without variance gives all zeros. [one thread at a time] Does not
        allocate. */
    void Process (float* out, const float* a, const float* b, const int lengths[2]) noexcept;

    /** Creates a correlation for signals of up to maxLength samples (2 .. 2^28); normalise not 0 asks for
        normalised results. Returns 0 and sets out, or leaves out null and returns 5000003 for a
        maxLength out of range or the status of a failed FFT creation. Throws std::bad_alloc (nothing is
        left allocated). [any thread] Allocates. Slot 38 of the vector-operation table. */
    static int CreateInstance (CvmrfCcf_If*& out, int maxLength, int normalise);

    /** Deletes an instance and sets ccf to null: 0, or 5000003 when ccf is null. [any thread]
        Slot 39 of the vector-operation table. */
    static int DestroyInstance (CvmrfCcf_If*& ccf);

    static void* operator new (std::size_t bytes);
    static void operator delete (void* block) noexcept;

private:
    CvmrfCcf_If (int maxLength, int normalise) noexcept;

    int fftLength = 0;
    int maxLength = 0;
    float* buffers[2] = { nullptr, nullptr };
    CvmrfFFT_If* fft = nullptr;
    int normalise = 0;
};
