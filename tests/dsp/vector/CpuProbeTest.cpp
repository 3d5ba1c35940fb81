// Processor probes, feature mask and cache-size query against a scripted CPUID, plus a cross-check of
// the real processor's mask against the compiler's own CPU detection.

#include "dsp/vector/kernels/VklCpu.h"

#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstring>
#include <map>
#include <utility>

namespace
{
// Scripted processor for CpuProbe: a test fills in register answers by leaf and subleaf, and the
// probe reads them through the CpuidSource interface. The two counters let a test prove that
// something was cached or not executed at all.
class FakeCpuid final : public vkl::CpuidSource
{
public:
    bool hasCpuid() const noexcept override { return available; }

    vklCpuidRegs cpuid (std::uint32_t leaf, std::uint32_t subleaf) const noexcept override
    {
        ++cpuidCalls;
        // A leaf nobody scripted answers with a value-initialised record instead of failing, so a
        // test sets up just the leaves it cares about.
        const auto found = leaves.find ({ leaf, subleaf });
        return found != leaves.end() ? found->second : vklCpuidRegs {};
    }

    std::uint64_t readXcr0() const noexcept override
    {
        ++xcr0Reads;
        return xcr0;
    }

    // The array reference accepts a twelve-letter literal plus its terminator and rejects other
    // lengths at compile time.
    void setVendor (const char (&vendor)[13], std::uint32_t maxLeaf)
    {
        vklCpuidRegs regs;
        regs.eax = maxLeaf;
        // Leaf 0 spreads the name over EBX, EDX and ECX in that order, so "GenuineIntel" is stored
        // as "Genu", "ineI" and "ntel". Using ECX second would scramble it.
        std::memcpy (&regs.ebx, vendor, 4);
        std::memcpy (&regs.edx, vendor + 4, 4);
        std::memcpy (&regs.ecx, vendor + 8, 4);
        leaves[{ 0, 0 }] = regs;
    }

    void setLeaf (std::uint32_t leaf, std::uint32_t subleaf, vklCpuidRegs regs) { leaves[{ leaf, subleaf }] = regs; }

    /** A leaf-4 entry built from the cache's geometry. */
    void setDeterministicCache (std::uint32_t subleaf, std::uint32_t type, std::uint32_t ways,
                                std::uint32_t partitions, std::uint32_t lineSize, std::uint32_t sets)
    {
        vklCpuidRegs regs;
        regs.eax = type;
        // The fields hold each value minus one, so arguments must be at least 1. With 12 ways, 1
        // partition, 64-byte lines and 64 sets, EBX gets 11, 0 and 63, ECX gets 63, and the size
        // is 12 * 1 * 64 * 64 = 49152 bytes.
        regs.ebx = ((ways - 1) << 22) | ((partitions - 1) << 12) | (lineSize - 1);
        regs.ecx = sets - 1;
        setLeaf (4, subleaf, regs);
    }

    bool available = true;
    // Bits 1 and 2 say that the operating system saves the SSE and AVX registers. AVX is usable
    // when both are set.
    std::uint64_t xcr0 = 0;
    // Keyed by leaf and subleaf. Setting a pair again replaces the earlier answer, which is how
    // tests change the processor under a live probe.
    std::map<std::pair<std::uint32_t, std::uint32_t>, vklCpuidRegs> leaves;
    // Mutable because the interface's query methods are const, yet each call has to be counted.
    mutable int cpuidCalls = 0;
    mutable int xcr0Reads = 0;
};

vklCpuidRegs regsOf (std::uint32_t eax, std::uint32_t ebx, std::uint32_t ecx, std::uint32_t edx)
{
    vklCpuidRegs regs;
    regs.eax = eax;
    regs.ebx = ebx;
    regs.ecx = ecx;
    regs.edx = edx;
    return regs;
}

constexpr std::uint32_t bit (int index) { return 1u << index; }

// One row of the feature table: the leaf 1 registers, XCR0 and the extension leaf go in, and the
// exact mask is expected back, so an extra bit fails as much as a missing one.
struct FeatureCase
{
    const char* name;
    std::uint32_t eax, ecx, edx;
    std::uint64_t xcr0;
    std::uint32_t extensionEdx; // EDX of leaf 0x20000001
    std::uint64_t expectedMask;
};

TEST (VklCpuProbe, FeatureMaskFollowsTheLeafOneBits)
{
    // AVX takes two mask bits: 0x100 when the processor reports it and 0x200 more when its state
    // is also saved. That is why 0x7 in XCR0 gives 0x300, while 0x3, lacking bit 2, gives 0x100.
    // OSXSAVE alone adds nothing.
    const FeatureCase cases[] = {
        { "nothing", 0, 0, 0, 0, 0, 0 },
        { "mmx sse sse2", 0, 0, bit (23) | bit (25) | bit (26), 0, 0, 0x7 },
        { "sse3 ssse3 movbe sse4.1 sse4.2", 0, bit (0) | bit (9) | bit (22) | bit (19) | bit (20), 0, 0, 0, 0xF8 },
        { "avx without osxsave", 0, bit (28), 0, 0x7, 0, 0x100 },
        { "avx with its state saved", 0, bit (27) | bit (28), 0, 0x7, 0, 0x300 },
        { "avx whose state the os does not save", 0, bit (27) | bit (28), 0, 0x3, 0, 0x100 },
        { "osxsave without avx", 0, bit (27), 0, 0x7, 0, 0 },
        { "aes pclmulqdq rdrand f16c", 0, bit (25) | bit (1) | bit (30) | bit (29), 0, 0, 0, 0x6C00 },
        { "family 11 with the extension bit", 0xB00, 0, 0, 0, bit (1), 0x1000 },
        { "family 11 without the extension bit", 0xB00, 0, 0, 0, 0, 0 },
        { "family 6 ignores the extension leaf", 0x600, 0, 0, 0, bit (1), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each row needs its own fake and probe, because a probe keeps its first answer and would
        // repeat it for later rows.
        FakeCpuid fake;
        fake.setVendor ("GenuineIntel", 13);
        // The family sits in bits 8 to 11 of EAX: 0xB00 is family 11 and 0x600 is family 6.
        fake.setLeaf (1, 0, regsOf (c.eax, 0, c.ecx, c.edx));
        // The extension leaf is scripted for each row. The family 6 row has its bit set as well,
        // so the expected zero shows that the family decides whether it counts.
        fake.setLeaf (0x20000001u, 0, regsOf (0, 0, 0, c.extensionEdx));
        fake.xcr0 = c.xcr0;

        vkl::CpuProbe probe (fake);
        // A nonzero start value makes the row without features prove that a zero mask is really
        // written.
        std::uint64_t mask = 0xDEAD;
        EXPECT_EQ (probe.queryCpuFeatures (&mask), 1);
        EXPECT_EQ (mask, c.expectedMask);
        // XGETBV faults without OSXSAVE, so it may only run when both bits are reported.
        if ((c.ecx & (bit (27) | bit (28))) != (bit (27) | bit (28)))
        {
            EXPECT_EQ (fake.xcr0Reads, 0);
        }
    }
}

TEST (VklCpuProbe, FeatureQueryIsCachedAfterTheFirstCall)
{
    FakeCpuid fake;
    fake.setLeaf (1, 0, regsOf (0, 0, bit (0), bit (26)));
    vkl::CpuProbe probe (fake);

    std::uint64_t first = 0, second = 0;
    EXPECT_EQ (probe.queryCpuFeatures (&first), 1);
    // The count is compared with itself later and not with a fixed number, so the first query may
    // read as many leaves as it needs.
    const int callsAfterFirst = fake.cpuidCalls;
    fake.setLeaf (1, 0, regsOf (0, 0, 0, 0)); // a changed answer must not be seen again
    EXPECT_EQ (probe.queryCpuFeatures (&second), 1);
    EXPECT_EQ (fake.cpuidCalls, callsAfterFirst);
    // SSE2 is mask bit 2 and SSE3 is bit 3, so the two scripted features give 4 + 8 = 0xC.
    EXPECT_EQ (first, 0xCu);
    EXPECT_EQ (second, first);
}

TEST (VklCpuProbe, GetCpuFeaturesStatusesAndRegisters)
{
    FakeCpuid fake;
    // Leaf 1 and leaf 4 carry different marker values, so the registers returned below tell which
    // leaf was read.
    fake.setLeaf (1, 0, regsOf (0x11, 0x22, bit (0), bit (26)));
    fake.setLeaf (4, 1, regsOf (0xA1, 0xB2, 0xC3, 0xD4));
    vkl::CpuProbe probe (fake);

    vklCpuidRegs regs;
    // The mask pointer is required with or without a record. The record pointer is optional, as
    // the last call in this test shows.
    EXPECT_EQ (probe.getCpuFeatures (nullptr, &regs), vklStsNullPtr);
    EXPECT_EQ (probe.getCpuFeatures (nullptr, nullptr), vklStsNullPtr);

    // The request tag asks for the leaf and subleaf held in the record's EAX and ECX words.
    std::uint64_t maskWord = 0;
    // The mask word works in both directions: it carries the request on entry and the features on
    // return. The tag is exactly eight bytes, so it fills the word and its terminator is not
    // copied.
    std::memcpy (&maskWord, "getinfoa", 8);
    // EAX = 4 and ECX = 1 ask for leaf 4, subleaf 1. The same record is then overwritten with the
    // answer.
    regs = regsOf (4, 0, 1, 0);
    EXPECT_EQ (probe.getCpuFeatures (&maskWord, &regs), vklStsOk);
    EXPECT_EQ (maskWord, 0xCu);
    EXPECT_EQ (regs.eax, 0xA1u);
    EXPECT_EQ (regs.ebx, 0xB2u);
    EXPECT_EQ (regs.ecx, 0xC3u);
    EXPECT_EQ (regs.edx, 0xD4u);

    // Without the tag the record gets leaf 1, whatever it held.
    maskWord = 0;
    // The same request is in the record, but the word holds no tag, so EAX and ECX are ignored and
    // the leaf 1 markers come back.
    regs = regsOf (4, 0, 1, 0);
    EXPECT_EQ (probe.getCpuFeatures (&maskWord, &regs), vklStsOk);
    EXPECT_EQ (maskWord, 0xCu);
    EXPECT_EQ (regs.eax, 0x11u);
    EXPECT_EQ (regs.ebx, 0x22u);

    maskWord = 0;
    EXPECT_EQ (probe.getCpuFeatures (&maskWord, nullptr), vklStsOk);
    EXPECT_EQ (maskWord, 0xCu);
}

TEST (VklCpuProbe, NoCpuidMeansNotSupportedAndNothingWritten)
{
    FakeCpuid fake;
    fake.available = false;
    vkl::CpuProbe probe (fake);

    // Both outputs start with recognisable values. With no CPUID the caller must find them
    // unchanged, so the status has to be checked before either is used.
    std::uint64_t mask = 0x1234;
    vklCpuidRegs regs = regsOf (7, 7, 7, 7);
    EXPECT_EQ (probe.queryCpuFeatures (&mask), 0);
    EXPECT_EQ (probe.getCpuFeatures (&mask, &regs), vklStsCpuNotSupported);
    EXPECT_EQ (mask, 0x1234u);
    EXPECT_EQ (regs.eax, 7u);
    // On a processor without the instruction, executing it would fault, so the probe has to ask
    // hasCpuid first and stop there.
    EXPECT_EQ (fake.cpuidCalls, 0);
}

TEST (VklCpuProbe, VendorAndOsProbes)
{
    FakeCpuid fake;
    fake.setVendor ("GenuineIntel", 0x16);
    fake.setLeaf (1, 0, regsOf (0, 0, bit (27) | bit (28), 0));
    fake.xcr0 = 0x7;
    vkl::CpuProbe probe (fake);
    EXPECT_EQ (probe.hasCpuid(), 1);
    EXPECT_EQ (probe.cpuidMaxLeaf(), 0x16);
    EXPECT_EQ (probe.isGenuineIntel(), 1);
    EXPECT_EQ (probe.osSupportsAvx(), 1);

    // 0x5 keeps the AVX bit but drops bit 1. The same probe must answer differently now, so this
    // check reads the source afresh, unlike the cached feature query.
    fake.xcr0 = 0x5; // SSE state not saved
    EXPECT_EQ (probe.osSupportsAvx(), 0);

    fake.setVendor ("AuthenticAMD", 0x10);
    EXPECT_EQ (probe.isGenuineIntel(), 0);
}

// One row of the cache table: a script that sets up the fake, then the status and size expected
// from the probe. Script is a plain function pointer, so its lambdas cannot capture anything.
struct CacheCase
{
    const char* name;
    void (*script) (FakeCpuid&);
    vklStatus expectedStatus;
    // Failing rows expect 0, because the size is written on those failures too.
    int expectedBytes;
};

TEST (VklCpuProbe, MaxCacheSizeFollowsVendorAndLeaves)
{
    const CacheCase cases[] = {
        { "not an Intel processor", [] (FakeCpuid& f) {
              f.setVendor ("AuthenticAMD", 16);
              // A valid 32 KiB data cache is listed, so the refusal comes from the vendor and not
              // from a lack of cache data.
              f.setDeterministicCache (0, 1, 8, 1, 64, 64);
              f.setDeterministicCache (1, 0, 1, 1, 1, 1);
          }, vklStsCpuNotSupported, 0 },
        { "Intel without leaf 2", [] (FakeCpuid& f) { f.setVendor ("GenuineIntel", 1); }, vklStsCpuNotSupported, 0 },
        { "Intel with leaf 4: largest data or unified cache, instruction cache skipped", [] (FakeCpuid& f) {
              f.setVendor ("GenuineIntel", 0x16);
              f.setDeterministicCache (0, 1, 12, 1, 64, 64);      // 48 KiB L1 data
              f.setDeterministicCache (1, 2, 64, 1, 64, 16384);   // 64 MiB instruction cache: skipped
              f.setDeterministicCache (2, 3, 20, 1, 64, 1024);    // 1.25 MiB L2
              f.setDeterministicCache (3, 3, 12, 1, 64, 49152);   // 36 MiB L3
              f.setDeterministicCache (4, 0, 1, 1, 1, 1);         // end of the list
              // 16 * 4 * 64 * 2^20 is 4 GiB, which would be the largest entry and would not fit an
              // int. Reading past the type 0 entry would therefore spoil the result.
              f.setDeterministicCache (5, 3, 16, 4, 64, 1 << 20); // beyond the end: never read
          }, vklStsOk, 12 * 64 * 49152 },
        { "Intel with leaf 4 reporting only an instruction cache", [] (FakeCpuid& f) {
              // The highest leaf is exactly 4, the smallest value with which the cache list can be
              // read. Its one cache is of type 2 and does not count, so no size remains.
              f.setVendor ("GenuineIntel", 4);
              f.setDeterministicCache (0, 2, 8, 1, 64, 64);
          }, vklStsNoCacheInfo, 0 },
        { "Intel with leaf 2 only", [] (FakeCpuid& f) {
              f.setVendor ("GenuineIntel", 2);
              // With no leaf 4 the size comes from descriptor bytes. The lowest byte of EAX, 01,
              // is the iteration count; the next are 0x49, 0x2C and 0x00. Unknown bytes are passed
              // over without ending the search.
              f.setLeaf (2, 0, regsOf (0x002C4901u, 0x30, 0, 0)); // 0x49: 4 MiB; 0x2C and 0x30 unknown
          }, vklStsOk, 4096 * 1024 },
        { "Intel with leaf 2 and unknown descriptors", [] (FakeCpuid& f) {
              // A highest leaf of 3 is still below 4, so the descriptors are used, and neither
              // 0x2C nor 0xFF yields a size.
              f.setVendor ("GenuineIntel", 3);
              f.setLeaf (2, 0, regsOf (0x00FF2C01u, 0, 0, 0));
          }, vklStsNoCacheInfo, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeCpuid fake;
        c.script (fake);
        vkl::CpuProbe probe (fake);

        // Neither outcome leaves -1 behind, so the comparison also proves that the size was
        // written.
        int size = -1;
        EXPECT_EQ (probe.getMaxCacheSize (&size), c.expectedStatus);
        EXPECT_EQ (size, c.expectedBytes);

        // Failures are remembered as well: the rows with an error status must repeat it without
        // another CPUID call.
        const int callsAfterFirst = fake.cpuidCalls;
        size = -1;
        EXPECT_EQ (probe.getMaxCacheSize (&size), c.expectedStatus);
        EXPECT_EQ (size, c.expectedBytes);
        EXPECT_EQ (fake.cpuidCalls, callsAfterFirst) << "the second query must only read the record back";

        // The result is already cached here, and the null check must still come before it is
        // copied out.
        EXPECT_EQ (probe.getMaxCacheSize (nullptr), vklStsNullPtr);
    }
}

TEST (VklCpuProbe, DescriptorLookup)
{
    // Pairs of descriptor and size, closed by a zero descriptor. The 0x01 entry is there to catch
    // a lookup that mistakes the iteration count for a descriptor.
    const int table[] = { 0x10, 111, 0x20, 222, 0x30, 333, 0x01, 444, 0, 0 };
    struct Case
    {
        const char* name;
        vklCpuidRegs leaf2;
        int expected;
    };
    // In the first row 0x20 comes first in EAX and 0x10 sits in EDX, yet 111 wins because the
    // table is searched in its own order. In the row for EAX with bit 31 set, that register's 0x10
    // is ignored and ECX's 0x20 gives 222.
    const Case cases[] = {
        { "earlier table entry wins, whatever the byte order", regsOf (0x00002001u, 0, 0, 0x10), 111 },
        { "match in EBX", regsOf (0x00000001u, 0x00300000, 0, 0), 333 },
        { "iteration count other than 1", regsOf (0x00001002u, 0, 0, 0), -1 },
        { "register with bit 31 set carries no descriptors", regsOf (0x00000001u, 0x80000010u, 0, 0), -1 },
        { "EAX with bit 31 set is skipped too", regsOf (0x80100001u, 0, 0x20, 0), 222 },
        { "the iteration-count byte is not a descriptor", regsOf (0x00000001u, 0, 0, 0), -1 },
        { "no descriptor matches", regsOf (0x00414201u, 0x43, 0, 0), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeCpuid fake;
        // No vendor or highest leaf is scripted: this lookup works from leaf 2 alone, and the
        // checks around it belong to getMaxCacheSize.
        fake.setLeaf (2, 0, c.leaf2);
        vkl::CpuProbe probe (fake);
        EXPECT_EQ (probe.cacheSizeFromDescriptors (table), c.expected);
    }

    // The library's own table: every descriptor is known, and it is ordered from the largest size down.
    int previous = 1 << 30;
    int entries = 0;
    for (const int* entry = vklCacheDescriptorTable; entry[0] != 0; entry += 2, ++entries)
    {
        // Equal neighbours are allowed. As the lookup takes the first table entry that matches,
        // this descending order is what makes it return the largest cache; an entry added out of
        // order would break that.
        EXPECT_LE (entry[1], previous);
        previous = entry[1];
    }
    EXPECT_EQ (entries, 55);
}

TEST (VklCpuProbe, ProcessorMaskAgreesWithTheCompilersDetection)
{
    std::uint64_t mask = 0;
    vklCpuidRegs leaf1;
    ASSERT_EQ (vklGetCpuFeatures (&mask, &leaf1), vklStsOk);

    // The compiler's "avx" answer includes operating system support, so it is paired with the
    // enabled-by-OS bit and not with the bare processor bit.
    const struct
    {
        std::uint64_t bit;
        bool reported;
        const char* name;
    } checks[] = {
        { vklFeatureMmx, __builtin_cpu_supports ("mmx") != 0, "mmx" },
        { vklFeatureSse, __builtin_cpu_supports ("sse") != 0, "sse" },
        { vklFeatureSse2, __builtin_cpu_supports ("sse2") != 0, "sse2" },
        { vklFeatureSse3, __builtin_cpu_supports ("sse3") != 0, "sse3" },
        { vklFeatureSsse3, __builtin_cpu_supports ("ssse3") != 0, "ssse3" },
        { vklFeatureSse41, __builtin_cpu_supports ("sse4.1") != 0, "sse4.1" },
        { vklFeatureSse42, __builtin_cpu_supports ("sse4.2") != 0, "sse4.2" },
        { vklFeatureAvxEnabledByOs, __builtin_cpu_supports ("avx") != 0, "avx usable" },
        { vklFeatureAes, __builtin_cpu_supports ("aes") != 0, "aes" },
        { vklFeaturePclmulqdq, __builtin_cpu_supports ("pclmul") != 0, "pclmul" },
    };
    for (const auto& check : checks)
        EXPECT_EQ ((mask & check.bit) != 0, check.reported) << check.name;

    EXPECT_EQ (mask & ~std::uint64_t { 0x7FFF }, 0u) << "only bits 0 to 14 are used";

    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid (1, &eax, &ebx, &ecx, &edx);
    // EBX is left out because leaf 1 puts the executing core's APIC ID there, and the thread may
    // change cores between the two reads.
    EXPECT_EQ (leaf1.eax, eax);
    EXPECT_EQ (leaf1.ecx, ecx);
    EXPECT_EQ (leaf1.edx, edx);
}

TEST (VklCpuProbe, ProcessorCacheQueryMatchesItsVendor)
{
    unsigned int maxLeaf = 0, ebx = 0, ecx = 0, edx = 0;
    __get_cpuid (0, &maxLeaf, &ebx, &ecx, &edx);
    // Twelve letters are copied into thirteen zeroed bytes, so the last one ends the string for
    // strcmp.
    char vendor[13] = {};
    std::memcpy (vendor, &ebx, 4);
    std::memcpy (vendor + 4, &edx, 4);
    std::memcpy (vendor + 8, &ecx, 4);
    const bool intel = std::strcmp (vendor, "GenuineIntel") == 0;
    EXPECT_EQ (vklIsGenuineIntel(), intel ? 1 : 0);
    EXPECT_EQ (vklCpuidMaxLeaf(), static_cast<int> (maxLeaf));
    EXPECT_EQ (vklHasCpuid(), 1);

    int size = -1;
    const vklStatus status = vklGetMaxCacheSize (&size);
    // The test has to pass on whatever machine runs it, so the vendor selects what can be
    // expected. An Intel processor may either report a size or have no cache information.
    if (! intel)
    {
        EXPECT_EQ (status, vklStsCpuNotSupported);
        EXPECT_EQ (size, 0);
    }
    else if (status == vklStsOk)
    {
        // The real size is unknown here, so the check is just a plausible lower bound of 32 KiB.
        EXPECT_GE (size, 32 * 1024);
    }
    else
    {
        EXPECT_EQ (status, vklStsNoCacheInfo);
        EXPECT_EQ (size, 0);
    }
    int again = -1;
    EXPECT_EQ (vklGetMaxCacheSize (&again), status);
    EXPECT_EQ (again, size);
    EXPECT_EQ (vklLevel, 0);
}
} // namespace
