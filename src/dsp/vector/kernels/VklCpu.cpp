/*
 * Answers questions about the processor, its features and its largest cache, from CPUID and XGETBV
 * results. A probe reads the registers through a source object and decodes them, so the same
 * decoding works over the real processor or a substitute. The feature mask and the cache size are
 * each kept in a pair of atomics: the value is stored first, then a flag or state that publishes
 * it. The global functions at the end all forward to one shared probe and therefore share its
 * stored results.
 */
#include "dsp/vector/kernels/VklCpu.h"

#include <algorithm>
#include <climits>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VKL_HAS_X86_CPUID 1
#else
#define VKL_HAS_X86_CPUID 0
#endif

int vklLevel = 0;

// Sizes in KiB here, turned into bytes below; ordered from the largest cache down.
#define VKL_KIB(descriptor, kib) descriptor, (kib) * 1024
// The lookup returns the first entry that matches, so this order makes it pick the largest cache
// when several descriptors are present. The first pair, for example, becomes 0xEC, 24576 * 1024 =
// 25165824 bytes.
const int vklCacheDescriptorTable[] = {
    VKL_KIB (0xEC, 24576), VKL_KIB (0xEB, 18432), VKL_KIB (0x4D, 16384), VKL_KIB (0xEA, 12288),
    VKL_KIB (0x4C, 12288), VKL_KIB (0xE4, 8192),  VKL_KIB (0xDE, 8192),  VKL_KIB (0x4B, 8192),
    VKL_KIB (0x47, 8192),  VKL_KIB (0x4E, 6144),  VKL_KIB (0x4A, 6144),  VKL_KIB (0xE3, 4096),
    VKL_KIB (0xDD, 4096),  VKL_KIB (0xD8, 4096),  VKL_KIB (0x49, 4096),  VKL_KIB (0x29, 4096),
    VKL_KIB (0x46, 4096),  VKL_KIB (0x48, 3072),  VKL_KIB (0xE2, 2048),  VKL_KIB (0xDC, 2048),
    VKL_KIB (0xD7, 2048),  VKL_KIB (0xD2, 2048),  VKL_KIB (0x25, 2048),  VKL_KIB (0x7D, 2048),
    VKL_KIB (0x85, 2048),  VKL_KIB (0x45, 2048),  VKL_KIB (0xD6, 1024),  VKL_KIB (0xD1, 1024),
    VKL_KIB (0x23, 1024),  VKL_KIB (0x87, 1024),  VKL_KIB (0x7C, 1024),  VKL_KIB (0x78, 1024),
    VKL_KIB (0x84, 1024),  VKL_KIB (0x44, 1024),  VKL_KIB (0xD0, 512),   VKL_KIB (0x22, 512),
    VKL_KIB (0x7B, 512),   VKL_KIB (0x80, 512),   VKL_KIB (0x86, 512),   VKL_KIB (0x3E, 512),
    VKL_KIB (0x7F, 512),   VKL_KIB (0x83, 512),   VKL_KIB (0x43, 512),   VKL_KIB (0x3D, 384),
    VKL_KIB (0x21, 256),   VKL_KIB (0x7A, 256),   VKL_KIB (0x82, 256),   VKL_KIB (0x3C, 256),
    VKL_KIB (0x3F, 256),   VKL_KIB (0x42, 256),   VKL_KIB (0x3A, 192),   VKL_KIB (0x79, 128),
    VKL_KIB (0x39, 128),   VKL_KIB (0x3B, 128),   VKL_KIB (0x41, 128),   0, 0
};
#undef VKL_KIB

namespace vkl
{
namespace
{
class ProcessorCpuidSource final : public CpuidSource
{
public:
    bool hasCpuid() const noexcept override { return VKL_HAS_X86_CPUID != 0; }

    vklCpuidRegs cpuid (std::uint32_t leaf, std::uint32_t subleaf) const noexcept override
    {
        vklCpuidRegs regs;
#if VKL_HAS_X86_CPUID
        __cpuid_count (leaf, subleaf, regs.eax, regs.ebx, regs.ecx, regs.edx);
#else
        (void) leaf;
        (void) subleaf;
#endif
        return regs;
    }

    std::uint64_t readXcr0() const noexcept override
    {
#if VKL_HAS_X86_CPUID
        std::uint32_t low = 0, high = 0;
        // Raw opcode of XGETBV so that no target flag is needed for this one instruction.
        __asm__ volatile (".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
        // XGETBV leaves the upper half of the register in EDX and the lower half in EAX.
        return (static_cast<std::uint64_t> (high) << 32) | low;
#else
        return 0;
#endif
    }
};

constexpr bool bitSet (std::uint32_t word, int bit) noexcept { return ((word >> bit) & 1u) != 0; }
} // namespace

const CpuidSource& getProcessorCpuidSource() noexcept
{
    static const ProcessorCpuidSource source;
    return source;
}

CpuProbe& getProcessorProbe() noexcept
{
    // Initialization of a function-local static is thread-safe. The source is constructed while
    // this initializer runs, so it is finished first and destroyed after the probe that refers to
    // it.
    static CpuProbe probe (getProcessorCpuidSource());
    return probe;
}

CpuProbe::CpuProbe (const CpuidSource& cpuidSource) noexcept : source (cpuidSource) {}

int CpuProbe::hasCpuid() const noexcept { return source.hasCpuid() ? 1 : 0; }

int CpuProbe::cpuidMaxLeaf() const noexcept { return static_cast<int> (source.cpuid (0, 0).eax); }

int CpuProbe::osSupportsAvx() const noexcept
{
    const auto leaf1 = source.cpuid (1, 0);
    if (! bitSet (leaf1.ecx, 27) || ! bitSet (leaf1.ecx, 28))
        return 0;

    const auto xcr0 = source.readXcr0();
    // Both state bits are required: an XCR0 of 7 gives 1, while 3 has the SSE bit without the AVX
    // bit and gives 0.
    return (xcr0 & 0x6u) == 0x6u ? 1 : 0;
}

int CpuProbe::isGenuineIntel() const noexcept
{
    const auto leaf0 = source.cpuid (0, 0);
    char vendor[12];
    // The vendor text lies in EBX, EDX, ECX, in that order: "Genu", "ineI", "ntel". Copying in
    // register-name order would scramble it.
    std::memcpy (vendor, &leaf0.ebx, 4);
    std::memcpy (vendor + 4, &leaf0.edx, 4);
    std::memcpy (vendor + 8, &leaf0.ecx, 4);
    return std::memcmp (vendor, "GenuineIntel", 12) == 0 ? 1 : 0;
}

int CpuProbe::cacheSizeFromDescriptors (const int* table) const noexcept
{
    if (table == nullptr)
        return -1;

    const auto leaf2 = source.cpuid (2, 0);
    // The low byte of EAX says how often leaf 2 must be executed; only a count of 1 is handled
    // here.
    if ((leaf2.eax & 0xFFu) != 1u)
        return -1;

    // Room for the largest case: 3 bytes from EAX and 4 from each of the other three registers, 3
    // + 12 = 15.
    unsigned char descriptors[15];
    int numDescriptors = 0;
    const std::uint32_t registers[] = { leaf2.eax, leaf2.ebx, leaf2.ecx, leaf2.edx };
    for (int r = 0; r < 4; ++r)
    {
        // A set bit 31 means that the register holds no valid descriptors.
        if (bitSet (registers[r], 31))
            continue;

        // The low byte of EAX is the iteration count, not a descriptor.
        for (int byteIndex = (r == 0 ? 1 : 0); byteIndex < 4; ++byteIndex)
            descriptors[numDescriptors++] = static_cast<unsigned char> (registers[r] >> (8 * byteIndex));
    }

    if (numDescriptors == 0)
        return -1;

    // The table is the outer loop, so its order decides between several matches, not the order of
    // the registers. Null descriptor bytes are collected too, but the walk stops at descriptor 0
    // and does not look them up.
    for (const int* entry = table; entry[0] != 0; entry += 2)
    {
        const auto wanted = static_cast<unsigned char> (entry[0] & 0xFF);
        for (int i = 0; i < numDescriptors; ++i)
            if (descriptors[i] == wanted)
                return entry[1];
    }

    return -1;
}

void CpuProbe::cpuid (vklCpuidRegs* out, int leaf, int subleaf) const noexcept
{
    // Extended leaves such as 0x80000000 arrive as negative ints; the conversion to unsigned
    // restores their bit pattern.
    if (out != nullptr)
        *out = source.cpuid (static_cast<std::uint32_t> (leaf), static_cast<std::uint32_t> (subleaf));
}

std::uint64_t CpuProbe::computeFeatureMask() const noexcept
{
    const auto leaf1 = source.cpuid (1, 0);
    const auto ecx = leaf1.ecx;
    const auto edx = leaf1.edx;

    std::uint64_t mask = 0;
    const auto setIf = [&mask] (bool condition, std::uint64_t bit) {
        if (condition)
            mask |= bit;
    };

    setIf (bitSet (edx, 23), vklFeatureMmx);
    setIf (bitSet (edx, 25), vklFeatureSse);
    setIf (bitSet (edx, 26), vklFeatureSse2);
    setIf (bitSet (ecx, 0), vklFeatureSse3);
    setIf (bitSet (ecx, 9), vklFeatureSsse3);
    setIf (bitSet (ecx, 22), vklFeatureMovbe);
    setIf (bitSet (ecx, 19), vklFeatureSse41);
    setIf (bitSet (ecx, 20), vklFeatureSse42);
    // This bit reports only what the processor offers; whether the operating system also saves the
    // AVX state is recorded separately below.
    setIf (bitSet (ecx, 28), vklFeatureAvx);

    // XGETBV faults unless OSXSAVE is reported, so the OS test only runs behind both bits.
    if (bitSet (ecx, 27) && bitSet (ecx, 28))
        setIf (osSupportsAvx() == 1, vklFeatureAvxEnabledByOs);

    setIf (bitSet (ecx, 25), vklFeatureAes);
    setIf (bitSet (ecx, 1), vklFeaturePclmulqdq);

    // Bits 8 to 11 of EAX hold the base family. The extra leaf is queried only for family 11.
    const auto family = (leaf1.eax >> 8) & 0xFu;
    if (family == 11u)
        setIf (bitSet (source.cpuid (0x20000001u, 0).edx, 1), vklFeatureFamily11Extension);

    setIf (bitSet (ecx, 30), vklFeatureRdrand);
    setIf (bitSet (ecx, 29), vklFeatureF16c);
    return mask;
}

int CpuProbe::queryCpuFeatures (std::uint64_t* maskOut) noexcept
{
    // The acquire load pairs with the release store below: a thread that sees the flag set also
    // sees the mask, which is why the mask itself can be read relaxed.
    if (featuresKnown.load (std::memory_order_acquire))
    {
        if (maskOut != nullptr)
            *maskOut = featureMask.load (std::memory_order_relaxed);
        return 1;
    }

    // Nothing is stored on this path, so a later call tests for CPUID again.
    if (hasCpuid() == 0)
        return 0;

    const auto mask = computeFeatureMask();
    // The mask must be stored before the flag, or another thread could see the flag and read a
    // mask of 0.
    featureMask.store (mask, std::memory_order_relaxed);
    featuresKnown.store (true, std::memory_order_release);

    if (maskOut != nullptr)
        *maskOut = mask;
    return 1;
}

vklStatus CpuProbe::getCpuFeatures (std::uint64_t* maskOut, vklCpuidRegs* regsOut) noexcept
{
    if (maskOut == nullptr)
        return vklStsNullPtr;

    std::uint64_t mask = 0;
    if (queryCpuFeatures (&mask) == 0)
        return vklStsCpuNotSupported;

    static constexpr char requestTag[8] = { 'g', 'e', 't', 'i', 'n', 'f', 'o', 'a' };
    // *maskOut is input as well as output, so the tag has to be compared before the mask
    // overwrites it.
    const bool tagged = std::memcmp (maskOut, requestTag, sizeof (requestTag)) == 0;
    *maskOut = mask;

    if (regsOut != nullptr)
    {
        // The requested leaf and subleaf are read from regsOut before the assignment replaces them
        // with the answer.
        if (tagged)
            *regsOut = source.cpuid (regsOut->eax, regsOut->ecx);
        else
            *regsOut = source.cpuid (1, 0);
    }

    return vklStsOk;
}

int CpuProbe::computeCacheSize (vklStatus& state) const noexcept
{
    const int maxLeaf = cpuidMaxLeaf();
    if (maxLeaf < 2 || isGenuineIntel() == 0)
    {
        state = vklStsCpuNotSupported;
        return 0;
    }

    // Leaf 4 describes each cache directly and is preferred when it exists. If it reports no
    // usable cache, the result is vklStsNoCacheInfo, without falling back to the leaf 2
    // descriptors.
    if (maxLeaf > 3)
    {
        std::int64_t largest = 0;
        // Cache type 0 ends the list; the bound of 32 ends the loop even if a source never reports
        // that type.
        for (std::uint32_t subleaf = 0; subleaf < 32; ++subleaf)
        {
            const auto regs = source.cpuid (4, subleaf);
            const auto cacheType = regs.eax & 0x1Fu;
            if (cacheType == 0)
                break;
            if (cacheType == 2) // instruction cache
                continue;

            // Each field holds its value minus one. Fields 7, 0, 63 and 63 mean 8 ways * 1
            // partition * 64 bytes * 64 sets = 32768 bytes. The 64-bit factors allow products
            // above INT_MAX, which the return below clamps.
            const std::int64_t ways = ((regs.ebx >> 22) & 0x3FFu) + 1;
            const std::int64_t partitions = ((regs.ebx >> 12) & 0x3FFu) + 1;
            const std::int64_t lineSize = (regs.ebx & 0xFFFu) + 1;
            const std::int64_t sets = static_cast<std::int64_t> (regs.ecx) + 1;
            largest = std::max (largest, ways * partitions * lineSize * sets);
        }

        state = largest > 0 ? vklStsOk : vklStsNoCacheInfo;
        return static_cast<int> (std::min<std::int64_t> (largest, INT_MAX));
    }

    const int size = cacheSizeFromDescriptors (vklCacheDescriptorTable);
    if (size >= 0)
    {
        state = vklStsOk;
        return size;
    }

    state = vklStsNoCacheInfo;
    return 0;
}

vklStatus CpuProbe::getMaxCacheSize (int* sizeOut) noexcept
{
    if (sizeOut == nullptr)
        return vklStsNullPtr;

    // The initial state 1 means not yet computed. It differs from the states computeCacheSize sets
    // (0, 36 and 37), so failures are remembered as well as sizes.
    const int knownState = cacheState.load (std::memory_order_acquire);
    if (knownState != 1)
    {
        *sizeOut = cacheSizeInBytes.load (std::memory_order_relaxed);
        return knownState;
    }

    vklStatus state = vklStsOk;
    const int size = computeCacheSize (state);
    cacheSizeInBytes.store (size, std::memory_order_relaxed);
    // Publishes the size stored just before: a reader that acquires this state also sees that
    // size.
    cacheState.store (state, std::memory_order_release);
    *sizeOut = size;
    return state;
}
} // namespace vkl

vklStatus vklGetCpuFeatures (std::uint64_t* maskOut, vklCpuidRegs* regsOut)
{
    return vkl::getProcessorProbe().getCpuFeatures (maskOut, regsOut);
}

vklStatus vklGetMaxCacheSize (int* sizeOut) { return vkl::getProcessorProbe().getMaxCacheSize (sizeOut); }

int vklQueryCpuFeatures (std::uint64_t* maskOut) { return vkl::getProcessorProbe().queryCpuFeatures (maskOut); }

void vklCpuid (vklCpuidRegs* out, int leaf, int subleaf) { vkl::getProcessorProbe().cpuid (out, leaf, subleaf); }

int vklHasCpuid() { return vkl::getProcessorProbe().hasCpuid(); }

int vklCpuidMaxLeaf() { return vkl::getProcessorProbe().cpuidMaxLeaf(); }

int vklOsSupportsAvx() { return vkl::getProcessorProbe().osSupportsAvx(); }

int vklIsGenuineIntel() { return vkl::getProcessorProbe().isGenuineIntel(); }

int vklCacheSizeFromDescriptors (const int* table)
{
    return vkl::getProcessorProbe().cacheSizeFromDescriptors (table);
}
