#pragma once

#include "dsp/vector/kernels/VklTypes.h"

/** The three instruction-set builds of the kernel library, each a complete set of entries with the same
    names, arguments, checks and status codes:
    - vkl::avx: eight-lane AVX vectors (needs a processor with AVX and an OS that saves its state),
    - vkl::sse41: four-lane SSE4.1 vectors,
    - vkl::sse2: four-lane vectors, the SSE2/SSE3 build, compiled for SSE2 only so that every x86-64
      processor runs it.
    Each namespace is compiled from the same sources with only its own instruction-set flags. Callers pick
    a build the processor can run (see vklGetCpuFeatures); element-wise entries give bit-identical results
    in every build, sums may differ in the last bits. The real-vector, sine/cosine and second-level entries
    are declared in VklBuildEntries.inl. */
namespace vkl::avx
{
#include "dsp/vector/kernels/VklBuildEntries.inl"
}

namespace vkl::sse41
{
#include "dsp/vector/kernels/VklBuildEntries.inl"
}

namespace vkl::sse2
{
#include "dsp/vector/kernels/VklBuildEntries.inl"
}
