/*
 * Runs the real FFT through a table of kernel functions, so one implementation serves every SIMD
 * level and the derived classes differ just in the table they pass. Init allocates the arrays and
 * lets AllocSpec build the specification, which both transforms then read. Forward and inverse
 * share the work array and the kernel's work buffer, so each call overwrites what the previous one
 * left there.
 */
#include "dsp/vector/FftKernelClasses.h"

#include "dsp/vector/VectorOperationLevels.h"
#include "dsp/vector/VectorOperations.h"
#include "dsp/vector/kernels/VklFft.h"
#include "dsp/vector/kernels/VklKernels.h"

#include <cstring>

namespace
{
// No scaling in either direction is what makes the inverse return N times the signal, the scale
// common to all levels.
constexpr int kUnscaled = vklFFTScaleNone;
constexpr int kHint = 1;

// These tables have static storage, so the reference each instance keeps stays valid for its whole
// life. The last entry is the buffer alignment in bytes.
constexpr vmrfKernelFftEntries avxEntries { vkl::avx::vklFFTLastOrder, vkl::avx::vklFFTGetSize, vkl::avx::vklFFTInit,
                                            vkl::avx::vklFFTForward,   vkl::avx::vklFFTInverse, vkl::avx::vklMul,
                                            vkl::avx::vklZero,         32 };
constexpr vmrfKernelFftEntries sse41Entries { vkl::sse41::vklFFTLastOrder, vkl::sse41::vklFFTGetSize, vkl::sse41::vklFFTInit,
                                              vkl::sse41::vklFFTForward,   vkl::sse41::vklFFTInverse, vkl::sse41::vklMul,
                                              vkl::sse41::vklZero,         16 };
constexpr vmrfKernelFftEntries sse2Entries { vkl::sse2::vklFFTLastOrder, vkl::sse2::vklFFTGetSize, vkl::sse2::vklFFTInit,
                                             vkl::sse2::vklFFTForward,   vkl::sse2::vklFFTInverse, vkl::sse2::vklMul,
                                             vkl::sse2::vklZero,         16 };
} // namespace

CvmrfFFTKernelBased::CvmrfFFTKernelBased (const vmrfKernelFftEntries& entries, int blockLengthToUse, int zeroPadFactor,
                                          int windowTypeToUse) noexcept
    : CvmrfFFT_If (blockLengthToUse, zeroPadFactor, windowTypeToUse), kernel (entries)
{
}

CvmrfFFTKernelBased::~CvmrfFFTKernelBased()
{
    // Inside a destructor this call resolves to this class's own FreeSpec. It also covers an
    // instance whose Init failed or threw halfway, since the pointers start out null.
    FreeSpec();
    vmrfFree (work);
    work = nullptr;
}

int CvmrfFFTKernelBased::Init()
{
    window = vmrf::allocateFloats (blockLength, kernel.alignment);
    work = vmrf::allocateFloats (fftLength, kernel.alignment);
    SetWindow (windowType);
    kernel.zero (work, fftLength);
    return AllocSpec();
}

int CvmrfFFTKernelBased::AllocSpec()
{
    const int order = GetOrder (fftLength);
    int specSize = 0, initSize = 0, workSize = 0;
    // The order is compared first, so getSize is not asked about a length the build cannot handle.
    // N = 1024 has order 10.
    if (order > kernel.lastOrder() || kernel.getSize (order, kUnscaled, kHint, &specSize, &initSize, &workSize) != vklStsOk)
        return vmrfStatusInvalidArgument;

    const int alignment = static_cast<int> (kernel.alignment);
    // The three pointers are overwritten here, so FreeSpec has to run before a repeated call. If
    // init fails, the buffers stay allocated until FreeSpec or the destructor releases them.
    specMemory = vmrfMalloc (specSize, alignment);
    initBuffer = vmrfMalloc (initSize, alignment);
    workBuffer = vmrfMalloc (workSize, alignment);
    if (kernel.init (&spec, order, kUnscaled, kHint, specMemory, initBuffer) != vklStsOk)
    {
        spec = nullptr;
        return vmrfStatusInvalidArgument;
    }
    return vmrfStatusOk;
}

void CvmrfFFTKernelBased::FreeSpec() noexcept
{
    vmrfFree (specMemory);
    vmrfFree (initBuffer);
    vmrfFree (workBuffer);
    specMemory = initBuffer = workBuffer = nullptr;
    // The specification was built with specMemory, so its pointer is dropped with that block and
    // not freed separately.
    spec = nullptr;
}

void CvmrfFFTKernelBased::DoFFT (float* outPacked, const float* in) noexcept
{
    // Working on a copy leaves in unchanged and allows outPacked to be the same array.
    std::memcpy (work, in, static_cast<std::size_t> (blockLength) * sizeof (float));
    // Needed on every call, because the last transform left old data in the tail. With L = 256 and
    // N = 1024, 768 floats are cleared.
    if (fftLength > blockLength)
        kernel.zero (work + blockLength, fftLength - blockLength);
    if (windowType != vmrfWindowRectangular)
        kernel.multiply (window, work, blockLength);
    kernel.forward (work, outPacked, spec, workBuffer);
}

void CvmrfFFTKernelBased::DoIFFT (float* out, const float* inPacked) noexcept
{
    // The inverse produces N samples but out is only promised room for blockLength, so the full
    // result lands in work first.
    kernel.inverse (inPacked, work, spec, workBuffer);
    std::memcpy (out, work, static_cast<std::size_t> (blockLength) * sizeof (float));
}

CvmrfFFTAVX::CvmrfFFTAVX (int blockLengthToUse, int zeroPadFactor, int windowTypeToUse) noexcept
    : CvmrfFFTKernelBased (avxEntries, blockLengthToUse, zeroPadFactor, windowTypeToUse)
{
}

CvmrfFFTSSE4::CvmrfFFTSSE4 (int blockLengthToUse, int zeroPadFactor, int windowTypeToUse) noexcept
    : CvmrfFFTKernelBased (sse41Entries, blockLengthToUse, zeroPadFactor, windowTypeToUse)
{
}

CvmrfFFTSSE3::CvmrfFFTSSE3 (int blockLengthToUse, int zeroPadFactor, int windowTypeToUse) noexcept
    : CvmrfFFTKernelBased (sse2Entries, blockLengthToUse, zeroPadFactor, windowTypeToUse)
{
}

// Uses the same kernel table as the SSE3 class; the separate type lets typeid tell the two apart.
CvmrfFFTSSE2::CvmrfFFTSSE2 (int blockLengthToUse, int zeroPadFactor, int windowTypeToUse) noexcept
    : CvmrfFFTKernelBased (sse2Entries, blockLengthToUse, zeroPadFactor, windowTypeToUse)
{
}
