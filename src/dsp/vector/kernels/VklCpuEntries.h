#pragma once

#include "dsp/vector/kernels/VklTypes.h"

#include <cstdint>

/** Build level of the kernel library: index 0 to 5 into the six-slot tables of the dispatching entries.
    It starts at 0 and nothing changes it. [any thread] */
extern int vklLevel;

/** Data and unified cache descriptors of CPUID leaf 2 with their sizes in bytes, as pairs
    {descriptor, size}, largest size first, ended by a pair whose descriptor is 0. */
extern const int vklCacheDescriptorTable[];

/** Feature mask through the feature cache; see vkl::CpuProbe::getCpuFeatures. [any thread] */
vklStatus vklGetCpuFeatures (std::uint64_t* maskOut, vklCpuidRegs* regsOut);

/** Largest data or unified cache in bytes; see vkl::CpuProbe::getMaxCacheSize. [any thread] */
vklStatus vklGetMaxCacheSize (int* sizeOut);

/** 1 with the feature mask in *maskOut, or 0 when the processor has no CPUID. [any thread] */
int vklQueryCpuFeatures (std::uint64_t* maskOut);

/** Executes CPUID for `leaf` and `subleaf` and stores the registers in *out. [any thread] */
void vklCpuid (vklCpuidRegs* out, int leaf, int subleaf);

/** 1: the CPUID instruction is always available on x86-64 (0 on other processors). [any thread] */
int vklHasCpuid();

/** EAX of CPUID leaf 0, the highest standard leaf. [any thread] */
int vklCpuidMaxLeaf();

/** 1 when the processor reports AVX and the operating system saves the AVX state, else 0. [any thread] */
int vklOsSupportsAvx();

/** 1 when the processor's vendor string is "GenuineIntel", else 0. [any thread] */
int vklIsGenuineIntel();

/** Looks the CPUID leaf-2 cache descriptors up in `table`; -1 when nothing matches. [any thread] */
int vklCacheSizeFromDescriptors (const int* table);
