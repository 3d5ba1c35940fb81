/*
 * Runs the real FFT with portable code, transforming forward directly in the caller's array and
 * backward in a private one. Init must come first: it allocates the window and tables that both
 * directions share and clears the integer table, whose zeros make the first transform build the
 * tables.
 */
#include "dsp/vector/FftGen.h"

#include "dsp/vector/PortableFft.h"
#include "dsp/vector/VectorOperationLevels.h"
#include "dsp/vector/VectorOperations.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr std::size_t kAlignment = 8;

int intTableLength (int fftLength) noexcept
{
    // For N = 1024 this is (int) sqrt (512) + 2 = 22 + 2 = 24 ints.
    return static_cast<int> (std::sqrt (static_cast<double> (fftLength / 2))) + 2;
}
} // namespace

CvmrfFFTGen::CvmrfFFTGen (int blockLengthToUse, int zeroPadFactor, int windowTypeToUse) noexcept
    : CvmrfFFT_If (blockLengthToUse, zeroPadFactor, windowTypeToUse)
{
}

CvmrfFFTGen::~CvmrfFFTGen()
{
    vmrfFree (intTable);
    vmrfFree (floatTable);
    vmrfFree (work);
}

int CvmrfFFTGen::Init()
{
    window = vmrf::allocateFloats (blockLength, kAlignment);
    const int ints = intTableLength (fftLength);
    intTable = static_cast<int*> (vmrfMalloc (ints * static_cast<int> (sizeof (int)), static_cast<int> (kAlignment)));
    std::memset (intTable, 0, static_cast<std::size_t> (ints) * sizeof (int));
    floatTable = vmrf::allocateFloats (fftLength / 4 * 5 + 1, kAlignment);
    work = vmrf::allocateFloats (fftLength, kAlignment);
    // SetWindow writes blockLength values, so the window array has to exist by now.
    SetWindow (windowType);
    return AllocSpec();
}

int CvmrfFFTGen::AllocSpec()
{
    return vmrfStatusOk;
}

void CvmrfFFTGen::FreeSpec() noexcept {}

void CvmrfFFTGen::DoFFT (float* outPacked, const float* in) noexcept
{
    const auto blockBytes = static_cast<std::size_t> (blockLength) * sizeof (float);
    // memmove, because the two ranges may overlap without starting at the same address.
    if (outPacked != in)
        std::memmove (outPacked, in, blockBytes);
    if (fftLength > blockLength)
        std::memset (outPacked + blockLength, 0, static_cast<std::size_t> (fftLength - blockLength) * sizeof (float));
    if (windowType != vmrfWindowRectangular)
        for (int i = 0; i < blockLength; ++i)
            outPacked[i] *= window[i];

    vmrfRealFft (fftLength, 1, outPacked, intTable, floatTable);
}

void CvmrfFFTGen::DoIFFT (float* out, const float* inPacked) noexcept
{
    // The transform works in place on N floats, while inPacked must stay unchanged and out need
    // only hold blockLength samples; hence the copy.
    std::memcpy (work, inPacked, static_cast<std::size_t> (fftLength) * sizeof (float));
    vmrfRealFft (fftLength, -1, work, intTable, floatTable);
    for (int i = 0; i < blockLength; ++i)
        out[i] = work[i] * 2.0f;
}
