#pragma once

#include "dsp/vector/Fft.h"

#include <cstddef>

struct vklFFTSpec;

/** The entries of one build of the kernel library that a kernel-based FFT calls, and the alignment of
    its buffers. */
struct vmrfKernelFftEntries
{
    int (*lastOrder)() noexcept;
    int (*getSize) (int order, int flag, int hint, int* specSize, int* initBufferSize, int* workBufferSize) noexcept;
    int (*init) (vklFFTSpec** out, int order, int flag, int hint, void* specMemory, void* initBuffer) noexcept;
    int (*forward) (const float* src, float* dst, const vklFFTSpec* spec, void* workBuffer) noexcept;
    int (*inverse) (const float* src, float* dst, const vklFFTSpec* spec, void* workBuffer) noexcept;
    int (*multiply) (const float* src, float* srcDst, int n) noexcept;
    int (*zero) (float* dst, int n) noexcept;
    std::size_t alignment;
};

/** A real FFT over one build of the kernel library's real FFT (unscaled in both directions): the block
    is copied into a work array of N floats, zero-padded and windowed there, and transformed into the
    caller's array; the inverse goes through the work array and returns its first L samples. The
    specification, initialisation and work buffers and the arrays are aligned to the build's vector
    width. Lengths above the build's largest order cannot be created. One thread at a time; the
    transforms allocate nothing. */
class CvmrfFFTKernelBased : public CvmrfFFT_If
{
public:
    /** Frees the kernel buffers and the work array. [any thread] */
    ~CvmrfFFTKernelBased() override;

    /** Forward transform (see CvmrfFFT_If::DoFFT). Does not allocate. */
    void DoFFT (float* outPacked, const float* in) noexcept override;

    /** Inverse transform (see CvmrfFFT_If::DoIFFT). Does not allocate. */
    void DoIFFT (float* out, const float* inPacked) noexcept override;

    /** Allocates the kernel's three buffers and builds its specification (no scaling): 0, or 5000003
        when the build refuses the order. Throws std::bad_alloc. */
    int AllocSpec() override;

    /** Frees the kernel buffers and forgets the specification. */
    void FreeSpec() noexcept override;

    /** Window, work array (zeroed) and specification: 0, or 5000003 when the build cannot transform N.
        Throws std::bad_alloc. */
    int Init() override;

protected:
    CvmrfFFTKernelBased (const vmrfKernelFftEntries& entries, int blockLength, int zeroPadFactor, int windowType) noexcept;

private:
    const vmrfKernelFftEntries& kernel;
    vklFFTSpec* spec = nullptr;
    void* specMemory = nullptr;
    void* initBuffer = nullptr;
    void* workBuffer = nullptr;
    float* work = nullptr; ///< N floats
};

/** The FFT of the AVX level (kernel library AVX build, 32-byte buffers). */
class CvmrfFFTAVX final : public CvmrfFFTKernelBased
{
public:
    CvmrfFFTAVX (int blockLength, int zeroPadFactor, int windowType) noexcept;
};

/** The FFT of the SSE4 level (kernel library SSE4.1 build, 16-byte buffers). */
class CvmrfFFTSSE4 final : public CvmrfFFTKernelBased
{
public:
    CvmrfFFTSSE4 (int blockLength, int zeroPadFactor, int windowType) noexcept;
};

/** The FFT of the SSE3 level (kernel library SSE2/SSE3 build, 16-byte buffers). */
class CvmrfFFTSSE3 final : public CvmrfFFTKernelBased
{
public:
    CvmrfFFTSSE3 (int blockLength, int zeroPadFactor, int windowType) noexcept;
};

/** The FFT of the SSE2 level (kernel library SSE2/SSE3 build, 16-byte buffers). */
class CvmrfFFTSSE2 final : public CvmrfFFTKernelBased
{
public:
    CvmrfFFTSSE2 (int blockLength, int zeroPadFactor, int windowType) noexcept;
};
