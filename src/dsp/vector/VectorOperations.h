#pragma once

// The vector-operation table: one process-wide set of 40 function pointers through which every
// signal-processing library reaches vector operations, filled once per process for the best
// instruction-set level the processor offers (AVX, SSE4, SSE3, SSE2, or portable generic code).
//
// Conventions of every slot: arrays of 32-bit floats, counts are int, the destination comes first and the
// count last, and in-place use (destination equal to source) is allowed. A count of n complex values is
// 2n interleaved floats (real, imaginary).
//
// Packed real spectrum of an N-point real FFT (N a power of two, at least 4), N floats:
//     [R0, R(N/2), R1, I1, R2, I2, ..., R(N/2-1), I(N/2-1)]
// Slots that take it treat the first pair as two real numbers (bin 0 and bin N/2) and every later pair as
// a complex bin.
//
// Threads: the table is written by its first fill and then only read, so every slot may be called from
// any thread, the audio thread included. No slot allocates except vmrfAllocFloat.

class CvmrfFFT_If;
class CvmrfCcf_If;

// X-macro of the 40 slots in table order: X (index, name, return type, parameter list).
#define VMRF_OPERATION_SLOTS(X)                                                                            \
    X (0, vmrfAllocFloat, float*, (int n))                                                                 \
    X (1, vmrfFreeFloat, void, (float** block))                                                            \
    X (2, vmrfZero, void, (float* p, int n))                                                               \
    X (3, vmrfMaxIndex, void, (const float* src, float* maxOut, int* indexOut, int n))                     \
    X (4, vmrfMinIndex, void, (const float* src, float* minOut, int* indexOut, int n))                     \
    X (5, vmrfMean, void, (const float* src, float* out, int n))                                           \
    X (6, vmrfStdDev, void, (const float* src, float* out, int n))                                         \
    X (7, vmrfRms, void, (const float* src, float* out, int n))                                            \
    X (8, vmrfMaxElementwise, void, (float* dst, const float* src, int n))                                 \
    X (9, vmrfAdd, void, (float* dst, const float* src, int n))                                            \
    X (10, vmrfAddC, void, (float* dst, float c, int n))                                                   \
    X (11, vmrfSub, void, (float* dst, const float* src, int n))                                           \
    X (12, vmrfMul, void, (float* dst, const float* src, int n))                                           \
    X (13, vmrfMulC, void, (float* dst, float c, int n))                                                   \
    X (14, vmrfDiv, void, (float* dst, const float* src, int n))                                           \
    X (15, vmrfMulAdd, void, (float* dst, const float* a, const float* b, int n))                          \
    X (16, vmrfAbs, void, (float* p, int n))                                                               \
    X (17, vmrfExp, void, (float* p, int n))                                                               \
    X (18, vmrfSqrt, void, (float* p, int n))                                                              \
    X (19, vmrfLogFloor, void, (float* p, float floor, float replacement, int n))                          \
    X (20, vmrfDot, void, (const float* a, const float* b, float* out, int n))                             \
    X (21, vmrfThresholdLT, void, (float* p, float level, float value, int n))                             \
    X (22, vmrfThresholdGT, void, (float* p, float level, float value, int n))                             \
    X (23, vmrfPackSpectrum, void, (float* packed, const float* re, const float* im, int fftLength))       \
    X (24, vmrfUnpackSpectrum, void, (float* re, float* im, const float* packed, int fftLength))           \
    X (25, vmrfComplexAdd, void, (float* dst, const float* src, int n))                                    \
    X (26, vmrfComplexMul, void, (float* dst, const float* src, int n))                                    \
    X (27, vmrfNoOp, void, ())                                                                             \
    X (28, vmrfPhase, void, (float* out, const float* packed, int n))                                      \
    X (29, vmrfComplexMulAdd, void, (float* acc, const float* a, const float* b, int n))                   \
    X (30, vmrfMagnitude, void, (float* out, const float* packed, int n))                                  \
    X (31, vmrfConjugateSpectrum, void, (float* packed, int fftLength))                                    \
    X (32, vmrfWrapPhase, void, (float* dst, const float* src, int n))                                     \
    X (33, vmrfSinCos, void, (float* sinOut, float* cosOut, const float* x, int n))                        \
    X (34, vmrfRealIndex, int, (int k, int halfLength))                                                    \
    X (35, vmrfImagIndex, int, (int k, int halfLength))                                                    \
    X (36, vmrfFFTCreateInstance, int, (CvmrfFFT_If*& out, int blockLength, int zeroPadFactor, int windowType))   \
    X (37, vmrfFFTDestroyInstance, int, (CvmrfFFT_If*& fft))                                                \
    X (38, vmrfCcfCreateInstance, int, (CvmrfCcf_If*& out, int maxLength, int normalise))                   \
    X (39, vmrfCcfDestroyInstance, int, (CvmrfCcf_If*& ccf))

/** One complete set of the 40 vector operations, in slot order. Null slots are not filled (yet).

    What each slot computes (n counts elements, or complex values where said; N is an FFT length):
    -  0 vmrfAllocFloat: an uninitialised block of n floats aligned for the level (32 bytes AVX, 16 SSE, 8
         generic); throws std::bad_alloc when n is negative or memory runs out; n = 0 gives a valid block.
         Free it with vmrfFreeFloat or vmrfFree.
    -  1 vmrfFreeFloat: frees *block (when not null) and sets *block to null.
    -  2 vmrfZero: p[i] = +0.
    -  3 vmrfMaxIndex / 4 vmrfMinIndex: the largest (smallest) value and the lowest index where it occurs;
         indexOut may be null. n < 1 writes nothing.
    -  5 vmrfMean: sum / n.  6 vmrfStdDev: sample standard deviation, divisor n - 1 (n >= 2).
    -  7 vmrfRms: sqrt (sum of x^2 / n). Reductions with too small an n write nothing.
    -  8 vmrfMaxElementwise: dst[i] = larger of dst[i], src[i].
    -  9..15: dst += src, dst += c, dst -= src, dst *= src, dst *= c, dst /= src, dst += a * b.
    - 16..18: absolute value (sign bit cleared), e^x, square root, in place.
    - 19 vmrfLogFloor: values below floor become replacement, then the natural logarithm in place.
    - 20 vmrfDot: *out = sum of a[i] * b[i].
    - 21 vmrfThresholdLT / 22 vmrfThresholdGT: values below (above) level become value.
    - 23 vmrfPackSpectrum: re[0 .. N/2] and im[0 .. N/2-2] (bins 1 .. N/2-1) to the packed spectrum;
         24 vmrfUnpackSpectrum is its exact inverse.
    - 25 vmrfComplexAdd: vmrfAdd over 2n floats.
    - 26 vmrfComplexMul: dst *= src as packed spectra of n pairs (first pair two real products).
    - 27 vmrfNoOp: nothing.
    - 28 vmrfPhase: out[0] = pi, out[k] = atan2 (Ik, Rk) of the packed spectrum for k = 1 .. n-1.
    - 29 vmrfComplexMulAdd: acc += a * b as packed spectra of n pairs.
    - 30 vmrfMagnitude: out[0] = |R0|, out[k] = sqrt (Rk^2 + Ik^2) for k = 1 .. n-1; out may equal packed.
    - 31 vmrfConjugateSpectrum: negates I1 .. I(N/2-1) by flipping their sign bits.
    - 32 vmrfWrapPhase: each phase wrapped into (-pi, pi]; dst may equal src.
    - 33 vmrfSinCos: sinOut[i] = sin (x[i]), cosOut[i] = cos (x[i]); the outputs must not overlap x or
         each other.
    - 34 vmrfRealIndex: 2k. 35 vmrfImagIndex: 2k + 1 (position of bin k's parts in the packed layout).
    - 36..39: FFT and cross-correlation create/destroy (filled by the FFT objects). */
struct vmrfOperationTable
{
#define VMRF_DECLARE_TABLE_SLOT(index, name, result, parameters) result (*name) parameters = nullptr;
    VMRF_OPERATION_SLOTS (VMRF_DECLARE_TABLE_SLOT)
#undef VMRF_DECLARE_TABLE_SLOT
};

/** The process-wide table, one pointer per slot, named after the slot: call `vmrfAdd (dst, src, n)`.
    Null until the first vmrfInitDispatch. [any thread after the first fill] */
#define VMRF_DECLARE_GLOBAL_SLOT(index, name, result, parameters) extern result (*name) parameters;
VMRF_OPERATION_SLOTS (VMRF_DECLARE_GLOBAL_SLOT)
#undef VMRF_DECLARE_GLOBAL_SLOT

/** Dispatch levels of the table. */
enum : int
{
    vmrfLevelNotInitialised = -1,
    vmrfLevelGeneric = 0,
    vmrfLevelSse2 = 3,
    vmrfLevelSse3 = 4,
    vmrfLevelSse4 = 5,
    vmrfLevelAvx = 6
};

/** Fills the table for the best level the processor offers that is not above maxLevel (a negative
    maxLevel means AVX). Only the first call does the work; later calls return at once unless their cap is
    below the current level, in which case the table is filled again at the capped level (tests only: a
    refill while other threads call through the table is not safe). The first fill is thread-safe.
    [any thread] Does not allocate. */
void vmrfInitDispatch (int maxLevel);

/** The current dispatch level: -1 before the first fill, else 0 (generic), 3 (SSE2), 4 (SSE3), 5 (SSE4)
    or 6 (AVX). [any thread] */
int vmrfGetCpuLevel();

/** A block of at least `bytes` bytes aligned to `alignment` (a power of two; 8, 16 or 32 in this
    system), not cleared. Throws std::bad_alloc when the memory cannot be had, when bytes is negative or
    when alignment is not a power of two. Free it with vmrfFree only. [any thread] Allocates. */
void* vmrfMalloc (int bytes, int alignment);

/** The block resized to `bytes` bytes aligned to `alignment`, contents kept up to the smaller size; a
    null block allocates. Throws std::bad_alloc as vmrfMalloc (the old block then stays valid).
    [any thread] Allocates. */
void* vmrfRealloc (void* block, int bytes, int alignment);

/** Frees a block of vmrfMalloc, vmrfRealloc or vmrfAllocFloat; null does nothing. [any thread] */
void vmrfFree (void* block);

/** The smallest power of two that is at least n, for n from 1 to 2^30 (1 gives 1, 3 gives 4, 1025 gives
    2048). [any thread] */
int vmrfNextPowerOf2 (int n);
