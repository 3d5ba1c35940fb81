#pragma once

#include "dsp/vector/kernels/VklCpuEntries.h"

#include <atomic>
#include <cstdint>

namespace vkl
{
/** Where the processor probes get their CPUID and XGETBV answers: the processor itself in the library,
    a scripted processor in tests. */
class CpuidSource
{
public:
    virtual ~CpuidSource() = default;

    /** True when the CPUID instruction can be executed. */
    [[nodiscard]] virtual bool hasCpuid() const noexcept = 0;

    /** The registers that CPUID leaves for `leaf` and `subleaf`. */
    [[nodiscard]] virtual vklCpuidRegs cpuid (std::uint32_t leaf, std::uint32_t subleaf) const noexcept = 0;

    /** XCR0 as XGETBV(0) reads it; only called when CPUID leaf 1 reports OSXSAVE. */
    [[nodiscard]] virtual std::uint64_t readXcr0() const noexcept = 0;
};

/** The CPUID source of the processor the program runs on. [any thread] */
const CpuidSource& getProcessorCpuidSource() noexcept;

/** Processor probes, the feature query with its cache and the largest-cache query with its record, over
    one CPUID source.

    The caches are filled by the first query that needs them and only read afterwards. They are atomics
    without a lock: concurrent first queries compute the same values and store them twice.
    [any thread] Nothing allocates. */
class CpuProbe
{
public:
    /** `source` must outlive the probe. */
    explicit CpuProbe (const CpuidSource& source) noexcept;

    /** 1 when CPUID can be executed (always on x86-64), else 0. */
    [[nodiscard]] int hasCpuid() const noexcept;

    /** EAX of CPUID leaf 0: the highest standard leaf. */
    [[nodiscard]] int cpuidMaxLeaf() const noexcept;

    /** 1 when CPUID leaf 1 reports OSXSAVE and AVX and XCR0 has its SSE and AVX state bits (1, 2) set. */
    [[nodiscard]] int osSupportsAvx() const noexcept;

    /** 1 when the leaf-0 vendor registers read "GenuineIntel". */
    [[nodiscard]] int isGenuineIntel() const noexcept;

    /** The value of the first entry of `table` (pairs {descriptor, value} ended by descriptor 0) whose
        descriptor is among the CPUID leaf-2 descriptor bytes, or -1 when none is or leaf 2 needs more than
        one iteration. */
    [[nodiscard]] int cacheSizeFromDescriptors (const int* table) const noexcept;

    /** Executes CPUID through the source and stores the four registers in `out` (must not be null). */
    void cpuid (vklCpuidRegs* out, int leaf, int subleaf) const noexcept;

    /** 1 with the feature mask in *maskOut (if not null), or 0 when the processor has no CPUID. */
    int queryCpuFeatures (std::uint64_t* maskOut) noexcept;

    /** Feature mask into *maskOut; fills *regsOut (if not null) with CPUID of the leaf and subleaf it
        holds in its EAX and ECX words when *maskOut held the tag "getinfoa", else with leaf 1.
        -8 for a null maskOut, 36 without CPUID (nothing written), else 0. */
    vklStatus getCpuFeatures (std::uint64_t* maskOut, vklCpuidRegs* regsOut) noexcept;

    /** Size in bytes of the largest data or unified cache into *sizeOut: 0 (found), 36 (not an Intel
        processor, or leaf 2 missing) or 37 (no data or unified cache reported) with size 0; -8 for a null
        sizeOut. Computed on the first call only. */
    vklStatus getMaxCacheSize (int* sizeOut) noexcept;

private:
    [[nodiscard]] std::uint64_t computeFeatureMask() const noexcept;
    [[nodiscard]] int computeCacheSize (vklStatus& state) const noexcept;

    const CpuidSource& source;
    std::atomic<bool> featuresKnown { false };
    std::atomic<std::uint64_t> featureMask { 0 };
    std::atomic<int> cacheState { 1 };
    std::atomic<int> cacheSizeInBytes { 0 };
};

/** The probe over the running processor behind the library's global entries. [any thread] */
CpuProbe& getProcessorProbe() noexcept;
} // namespace vkl

