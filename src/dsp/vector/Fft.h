#pragma once

#include <cstddef>

/** Status codes of the vector layer's create and destroy functions. */
enum : int
{
    vmrfStatusOk = 0,
    vmrfStatusInvalidArgument = 5000003
};

/** Analysis windows of the real FFT (L = block length, i = 0 .. L-1, float arithmetic):
    0 rectangular 1 (the forward transform then skips the multiplication); 1 sine sin (pi (i+1) / (L+1));
    2 Hann 0.5 (1 - cos (2 pi (i+1) / (L+1))); 3 Hamming 0.54 - 0.46 cos (2 pi i / (L-1));
    4 Blackman 0.42 - 0.5 cos (2 pi i / (L-1)) + 0.08 cos (4 pi i / (L-1)); 5 triangular i / a for
    i < L/2 with a = (L-1)/2, mirrored; 6 the triangular window squared; 7 user values (zeros until
    SetUserWindow). Sine and Hann never reach 0 inside the block; the triangular ones start at 0. */
enum : int
{
    vmrfWindowRectangular = 0,
    vmrfWindowSine = 1,
    vmrfWindowHann = 2,
    vmrfWindowHamming = 3,
    vmrfWindowBlackman = 4,
    vmrfWindowTriangular = 5,
    vmrfWindowSquaredTriangular = 6,
    vmrfWindowUser = 7
};

/** A real FFT of fixed size: takes blocks of L = blockLength samples, multiplies them by an analysis
    window, zero-pads them to N = L * zeroPadFactor and gives the packed real spectrum
        [R0, R(N/2), R1, I1, ..., R(N/2-1), I(N/2-1)],  X[k] = sum of x[n] e^(-2 pi i k n / N), unscaled.
    The inverse returns the first L samples of N times the time signal (neither divided by N nor by the
    window).

    One class per level of the vector-operation table (CvmrfFFTAVX, CvmrfFFTSSE4, CvmrfFFTSSE3,
    CvmrfFFTSSE2 over the kernel library's real FFT, CvmrfFFTGen over the portable transform); all give
    the same results up to rounding. Create and destroy instances through the table's
    vmrfFFTCreateInstance and vmrfFFTDestroyInstance. Objects live in vmrfMalloc memory.

    An instance holds its work arrays: one thread at a time. The transforms allocate nothing, take no
    lock and add no latency. */
class CvmrfFFT_If
{
public:
    CvmrfFFT_If (const CvmrfFFT_If&) = delete;
    CvmrfFFT_If& operator= (const CvmrfFFT_If&) = delete;

    /** Frees the window and whatever the build holds. [any thread] */
    virtual ~CvmrfFFT_If();

    /** Packed spectrum (N floats) of the windowed, zero-padded block in[0 .. L-1]. outPacked may be in
        itself (which must then hold N floats); otherwise in is not changed. [one thread at a time]
        Does not allocate. */
    virtual void DoFFT (float* outPacked, const float* in) noexcept = 0;

    /** The first L samples of N times the signal whose packed spectrum (N floats) is inPacked, which is
        not changed. [one thread at a time] Does not allocate. */
    virtual void DoIFFT (float* out, const float* inPacked) noexcept = 0;

    /** Builds the transform's tables: 0 on success, else 5000003. Throws std::bad_alloc. */
    virtual int AllocSpec() = 0;

    /** Frees the transform's tables. */
    virtual void FreeSpec() noexcept = 0;

    /** Allocates the window and the work arrays and builds the tables; 0 when the instance is ready,
        5000003 when this build cannot transform its length. Throws std::bad_alloc (the caller then
        deletes the instance, which frees what was allocated). */
    virtual int Init() = 0;

    /** Fills the window for a type 0 .. 7 and makes it the current type; other values change nothing.
        [one thread at a time] Does not allocate. */
    void SetWindow (int windowType) noexcept;

    /** Copies L values into the window (null: zeros) and makes the user window current (type 7).
        [one thread at a time] Does not allocate. */
    void SetUserWindow (const float* values) noexcept;

    /** Copies the L window values to buffer when it is not null; returns L. [any thread] */
    int GetWindow (float* buffer) const noexcept;

    /** log2 of a power of two n (the number of significant bits minus one). [any thread] */
    static int GetOrder (int n) noexcept;

    /** Instances live in vmrfMalloc memory (alignment 8); std::bad_alloc when it cannot be had. */
    static void* operator new (std::size_t bytes);
    static void operator delete (void* block) noexcept;

protected:
    CvmrfFFT_If (int blockLength, int zeroPadFactor, int windowType) noexcept;

    int fftLength = 0;        ///< N = blockLength * zeroPadFactor
    int blockLength = 0;      ///< L, samples taken from the caller
    float* window = nullptr;  ///< L window values, allocated by Init
    int windowType = 0;       ///< 0 .. 7
};

/** The largest FFT length any level accepts, 2^29. */
inline constexpr int vmrfMaxFftLength = 1 << 29;

namespace vmrf
{
/** True when (blockLength, zeroPadFactor, windowType) describe an FFT that the table may create:
    blockLength a power of two of at least 4, zeroPadFactor a power of two of at least 1, a product of at
    most 2^29, and windowType 0 .. 7. [any thread] */
bool areFftArgumentsValid (int blockLength, int zeroPadFactor, int windowType) noexcept;
} // namespace vmrf
