#pragma once

#include "dsp/vector/kernels/VklTypes.h"

#include <cstdint>

/** Scaling flags of the kernel real FFT: exactly one value, not a bit set. */
enum : int
{
    vklFFTScaleForward = 1, ///< forward result times 1/N, inverse unscaled
    vklFFTScaleInverse = 2, ///< forward unscaled, inverse result times 1/N
    vklFFTScaleSqrt = 4,    ///< both directions times 1/sqrt(N)
    vklFFTScaleNone = 8     ///< neither direction scaled (an inverse after a forward gives N times the input)
};

/** Identifier of a usable FFT specification record. */
constexpr std::int32_t vklFFTSpecIdentifier = 6;

/** Specification record of one real FFT length and scaling, built by vklFFTInit at the first 32-byte
    aligned address of the caller's spec block and followed there by its tables. It holds absolute
    pointers into that block, so it may be neither copied nor moved, and the block must outlive every
    use. The transforms only read it; it belongs to the build whose vklFFTInit made it. */
struct vklFFTSpec
{
    std::int32_t identifier;    ///< 6 for a usable record, 0 after a refused flag
    std::int32_t order;         ///< log2 of the length N, 0..29
    std::int32_t scaleForward;  ///< 1 when the forward result is multiplied by `scale`
    std::int32_t scaleInverse;  ///< 1 when the inverse result is multiplied by `scale`
    float scale;                ///< 1/N, 1/sqrt(N), or 0 for vklFFTScaleNone
    std::int32_t hint;          ///< the caller's hint, stored only
    std::int32_t workSize;      ///< bytes of work buffer a transform needs (0 when none)
    std::int32_t reserved0;
    const std::int32_t* bitReversal; ///< bit-reversal table of the table-driven orders
    const float* twiddles;           ///< stage twiddles of the complex transform
    const float* forwardSplit;       ///< coefficients of the forward split step (orders 5 and up)
    const float* inverseSplit;       ///< coefficients of the inverse split step (orders 5 and up)
    const float* outerTwiddles[3];   ///< column-stage twiddles of the blocked orders
    std::uint8_t reserved1[48];
};

static_assert (sizeof (vklFFTSpec) == 136, "the record header is 136 bytes");
