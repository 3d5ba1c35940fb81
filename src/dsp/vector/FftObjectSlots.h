#pragma once

// Slots 36 to 39 of the vector-operation table: FFT and cross-correlation create/destroy. The table's
// per-level sets install them with installFftObjectSlots.

#include "dsp/vector/FftCrossCorrelation.h"
#include "dsp/vector/VectorOperations.h"

namespace vmrf
{
/** Creates the level's real FFT (see CvmrfFFT_If): 0 and out set, or 5000003 with out null when
    blockLength is not a power of two of at least 4, zeroPadFactor not a power of two of at least 1, the
    length N above 2^29 or above what the level's build transforms, or windowType not 0 .. 7. Throws
    std::bad_alloc (nothing is left allocated). [any thread] Allocates. */
int createFftGeneric (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType);
int createFftAvx (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType);
int createFftSse4 (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType);
/** The SSE3 and SSE2 levels share one set: it creates CvmrfFFTSSE3 when the table runs at the SSE3 level
    and CvmrfFFTSSE2 otherwise. */
int createFftSse2OrSse3 (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType);

/** Destroys an FFT of the level's class and sets fft to null: 0, or 5000003 (nothing destroyed) when fft
    is null or of another level's class. [any thread] */
int destroyFftGeneric (CvmrfFFT_If*& fft);
int destroyFftAvx (CvmrfFFT_If*& fft);
int destroyFftSse4 (CvmrfFFT_If*& fft);
/** Accepts both CvmrfFFTSSE3 and CvmrfFFTSSE2: they run the same build. */
int destroyFftSse2OrSse3 (CvmrfFFT_If*& fft);

/** Puts the FFT and cross-correlation functions of `level` (0, 3, 4, 5 or 6) into slots 36 to 39 of
    `table`; the cross-correlation slots are the same at every level. Other levels leave the table
    unchanged. [any thread] */
constexpr void installFftObjectSlots (vmrfOperationTable& table, int level) noexcept
{
    switch (level)
    {
        case vmrfLevelGeneric:
            table.vmrfFFTCreateInstance = createFftGeneric;
            table.vmrfFFTDestroyInstance = destroyFftGeneric;
            break;
        case vmrfLevelSse2:
        case vmrfLevelSse3:
            table.vmrfFFTCreateInstance = createFftSse2OrSse3;
            table.vmrfFFTDestroyInstance = destroyFftSse2OrSse3;
            break;
        case vmrfLevelSse4:
            table.vmrfFFTCreateInstance = createFftSse4;
            table.vmrfFFTDestroyInstance = destroyFftSse4;
            break;
        case vmrfLevelAvx:
            table.vmrfFFTCreateInstance = createFftAvx;
            table.vmrfFFTDestroyInstance = destroyFftAvx;
            break;
        default:
            return;
    }
    table.vmrfCcfCreateInstance = CvmrfCcf_If::CreateInstance;
    table.vmrfCcfDestroyInstance = CvmrfCcf_If::DestroyInstance;
}
} // namespace vmrf
