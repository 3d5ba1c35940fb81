// Prints the processor feature mask and the largest data or unified cache as the kernel library detects
// them, and which of its instruction-set builds this processor can run.

#include "dsp/vector/kernels/VklCpu.h"

#include <cinttypes>
#include <cstdio>

namespace
{
struct FeatureName
{
    std::uint64_t bit;
    const char* name;
};

// A mask bit without an entry here shows up only in the hexadecimal mask.
constexpr FeatureName featureNames[] = {
    { vklFeatureMmx, "MMX" },         { vklFeatureSse, "SSE" },
    { vklFeatureSse2, "SSE2" },       { vklFeatureSse3, "SSE3" },
    { vklFeatureSsse3, "SSSE3" },     { vklFeatureMovbe, "MOVBE" },
    { vklFeatureSse41, "SSE4.1" },    { vklFeatureSse42, "SSE4.2" },
    { vklFeatureAvx, "AVX" },         { vklFeatureAvxEnabledByOs, "AVX state saved by the OS" },
    { vklFeatureAes, "AES" },         { vklFeaturePclmulqdq, "PCLMULQDQ" },
    { vklFeatureFamily11Extension, "family-11 extension" },
    { vklFeatureRdrand, "RDRAND" },   { vklFeatureF16c, "F16C" },
};

const char* describeCacheStatus (vklStatus status)
{
    // The default case keeps the result non-null for every status, as the %s in main requires.
    switch (status)
    {
        case vklStsOk: return "ok";
        case vklStsCpuNotSupported: return "cannot be queried on this processor (not GenuineIntel, or no leaf 2)";
        case vklStsNoCacheInfo: return "processor reports no data or unified cache";
        default: return "unexpected status";
    }
}
} // namespace

int main()
{
    std::uint64_t mask = 0;
    vklCpuidRegs leaf1;
    const vklStatus featureStatus = vklGetCpuFeatures (&mask, &leaf1);
    // Ends with exit code 1 before mask or leaf1 is printed; the cache status further down never
    // changes the exit code.
    if (featureStatus != vklStsOk)
    {
        std::printf ("feature query failed: status %d\n", featureStatus);
        return 1;
    }

    // Four digits is a minimum width: 0x3f prints as 0x003f, and a longer mask is not cut.
    std::printf ("feature mask: 0x%04" PRIx64 "\n", mask);
    for (const auto& feature : featureNames)
        std::printf ("  [%c] %s\n", (mask & feature.bit) != 0 ? 'x' : ' ', feature.name);

    std::printf ("CPUID leaf 1: eax=%08x ebx=%08x ecx=%08x edx=%08x\n", leaf1.eax, leaf1.ebx, leaf1.ecx, leaf1.edx);
    std::printf ("highest standard CPUID leaf: %d\n", vklCpuidMaxLeaf());
    std::printf ("GenuineIntel: %s\n", vklIsGenuineIntel() == 1 ? "yes" : "no");

    // Starts at 0 because the size is printed whatever the status. The KiB figure truncates: 1536
    // bytes show as 1 KiB.
    int cacheBytes = 0;
    const vklStatus cacheStatus = vklGetMaxCacheSize (&cacheBytes);
    std::printf ("largest data/unified cache: %d bytes (%d KiB), status %d: %s\n", cacheBytes, cacheBytes / 1024,
                 cacheStatus, describeCacheStatus (cacheStatus));

    // AVX code faults unless the operating system also saves the wider registers, so the
    // processor's own bit is not enough.
    const bool avxRunnable = (mask & vklFeatureAvx) != 0 && (mask & vklFeatureAvxEnabledByOs) != 0;
    // Each name depends on its own test, so the list can be empty; "SSE2/SSE3" hangs on the SSE3
    // bit.
    std::printf ("kernel builds this processor runs: %s%s%s\n", avxRunnable ? "AVX " : "",
                 (mask & vklFeatureSse41) != 0 ? "SSE4.1 " : "", (mask & vklFeatureSse3) != 0 ? "SSE2/SSE3" : "");
    return 0;
}
