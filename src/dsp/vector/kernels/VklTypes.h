#pragma once

#include <cstdint>

/** Status of every kernel-library entry: 0 success, negative errors after which nothing was written,
    positive warnings after which every result was written (the offending elements included). */
using vklStatus = int;

/** Status values of the kernel library. */
enum : vklStatus
{
    vklStsOk = 0,                   ///< success
    vklStsBadLength = -6,           ///< a count is below 1 (below 2 for the standard deviation)
    vklStsNullPtr = -8,             ///< a required pointer is null
    vklStsNoMemory = -9,            ///< the FFT could not allocate its work buffer
    vklStsBadFFTOrder = -15,        ///< FFT order out of range
    vklStsBadFFTFlag = -16,         ///< FFT scaling flag not one of 1, 2, 4, 8
    vklStsSpecMismatch = -17,       ///< FFT specification record without its identifier
    vklStsSqrtOfNegative = 3,       ///< square root met an input below zero
    vklStsDivByZero = 6,            ///< division met a zero divisor
    vklStsLnOfZero = 7,             ///< logarithm: the first special input met was +0.0
    vklStsLnOfNegative = 8,         ///< logarithm: the first special input met had its sign bit set
    vklStsDomainWarning = 19,       ///< sine/cosine met an infinite argument
    vklStsCpuNotSupported = 36,     ///< the processor cannot be queried
    vklStsNoCacheInfo = 37          ///< the processor reports no data or unified cache
};

/** The four registers that one CPUID execution leaves, in the order EAX, EBX, ECX, EDX. */
struct vklCpuidRegs
{
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

/** Bits of the processor feature mask (only bits 0 to 14 are used). */
enum : std::uint64_t
{
    vklFeatureMmx = 0x1,
    vklFeatureSse = 0x2,
    vklFeatureSse2 = 0x4,
    vklFeatureSse3 = 0x8,
    vklFeatureSsse3 = 0x10,
    vklFeatureMovbe = 0x20,
    vklFeatureSse41 = 0x40,
    vklFeatureSse42 = 0x80,
    vklFeatureAvx = 0x100,
    vklFeatureAvxEnabledByOs = 0x200,
    vklFeatureAes = 0x400,
    vklFeaturePclmulqdq = 0x800,
    vklFeatureFamily11Extension = 0x1000,
    vklFeatureRdrand = 0x2000,
    vklFeatureF16c = 0x4000
};
