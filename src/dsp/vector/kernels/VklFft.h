#pragma once

#include "dsp/vector/kernels/VklFftTypes.h"

/** Real FFT of the kernel library, 1 to 2^29 points, in each instruction-set build (vkl::avx, vkl::sse41,
    vkl::sse2). Algorithm: orders 0-4 evaluate the real DFT directly; from order 5 the N samples are taken
    as N/2 complex points, transformed by a complex FFT (straight-line for the smallest sizes, otherwise a
    table-driven radix-16/8/4 decimation-in-time transform whose first pass reads the input in
    bit-reversed order, and, for the largest orders, a blocked decomposition: a tiled bit reversal,
    table-driven transforms of the blocks, and column stages across the blocks, recursive once for the
    largest blocks), and a split step turns the result into the packed real spectrum; the inverse runs
    the same way backwards. A record belongs to the build that built it. Latency: none. */
namespace vkl::avx
{
#include "dsp/vector/kernels/VklFftEntries.inl"
}

namespace vkl::sse41
{
#include "dsp/vector/kernels/VklFftEntries.inl"
}

namespace vkl::sse2
{
#include "dsp/vector/kernels/VklFftEntries.inl"
}
