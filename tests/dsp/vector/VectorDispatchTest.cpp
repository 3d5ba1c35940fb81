// The vector-operation table's level choice, fill and refill, and the aligned allocation under it.

#include "VectorOperationsTestSupport.h"

#include "dsp/vector/kernels/VklCpu.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
using vmrftest::isAlignedTo;

/** A processor described by its CPUID leaf 1 and XCR0, counting how often XCR0 is read. */
class FakeProcessor final : public vkl::CpuidSource
{
public:
    // Left at these defaults, the fake answers CPUID but reports no SSE or AVX bits, so a test
    // sets just the registers it needs.
    bool cpuidAvailable = true;
    std::uint32_t leaf1Ecx = 0;
    std::uint32_t leaf1Edx = 0;
    std::uint64_t xcr0 = 0;
    // Mutable because readXcr0 is a const override. The count matters because XGETBV, the
    // instruction that reads XCR0, raises an invalid-opcode fault on a real processor unless
    // OSXSAVE is set.
    mutable int xcr0Reads = 0;

    bool hasCpuid() const noexcept override { return cpuidAvailable; }

    vklCpuidRegs cpuid (std::uint32_t leaf, std::uint32_t) const noexcept override
    {
        // Leaves other than 1 return the registers as constructed, and the sub-leaf argument is
        // ignored.
        vklCpuidRegs regs;
        if (leaf == 1)
        {
            regs.ecx = leaf1Ecx;
            regs.edx = leaf1Edx;
        }
        return regs;
    }

    std::uint64_t readXcr0() const noexcept override
    {
        ++xcr0Reads;
        return xcr0;
    }
};

// SSE2 is reported in EDX and the other features in ECX, so a case needs both words to describe a
// full processor.
constexpr std::uint32_t kEdxSse2 = 1u << 26;
constexpr std::uint32_t kEcxSse3 = 1u << 0;
constexpr std::uint32_t kEcxSse42 = 1u << 20;
constexpr std::uint32_t kEcxOsxsave = 1u << 27;
constexpr std::uint32_t kEcxAvx = 1u << 28;
constexpr std::uint32_t kEcxAll = kEcxSse3 | kEcxSse42 | kEcxOsxsave | kEcxAvx;

struct LevelCase
{
    // The text goes to SCOPED_TRACE, so a failing row is named in the output.
    const char* what;
    int cap;
    // This mask gates AVX on top of CPUID: with 0 here, a processor with all the bits still stops
    // at level 5.
    std::uint64_t featureMask;
    std::uint32_t ecx;
    std::uint32_t edx;
    std::uint64_t xcr0;
    int expectedLevel;
    // Compared with a count above zero, so repeated reads are accepted.
    bool expectXcr0Read;
};

TEST (VectorDispatch, LevelChoiceFollowsTheProcessorAndTheCap)
{
    // Level 6 needs the AVX and OSXSAVE bits, an AVX bit in the mask, and both the SSE and AVX
    // state bits in XCR0. So 0x6 and 0x7 give 6, while 0x3 and 0x4 each lack one bit and give 5. A
    // cap only lowers the result: 9 still gives 6, and 2 falls to 0 because levels 1 and 2 have no
    // operation set. XCR0 is expected to be read even at cap 0.
    const LevelCase cases[] = {
        { "everything, no cap", -1, vklFeatureAvx | vklFeatureAvxEnabledByOs, kEcxAll, kEdxSse2, 0x7, 6, true },
        { "cap 6", 6, vklFeatureAvx, kEcxAll, kEdxSse2, 0x6, 6, true },
        { "cap above 6", 9, vklFeatureAvx, kEcxAll, kEdxSse2, 0x6, 6, true },
        { "cap 5", 5, vklFeatureAvx, kEcxAll, kEdxSse2, 0x7, 5, true },
        { "cap 4", 4, vklFeatureAvx, kEcxAll, kEdxSse2, 0x7, 4, true },
        { "cap 3", 3, vklFeatureAvx, kEcxAll, kEdxSse2, 0x7, 3, true },
        { "cap 2 gives generic", 2, vklFeatureAvx, kEcxAll, kEdxSse2, 0x7, 0, true },
        { "cap 0", 0, vklFeatureAvx, kEcxAll, kEdxSse2, 0x7, 0, true },
        { "OS does not save AVX state", -1, vklFeatureAvx, kEcxAll, kEdxSse2, 0x3, 5, true },
        { "OS saves only AVX bit", -1, vklFeatureAvx, kEcxAll, kEdxSse2, 0x4, 5, true },
        { "no OSXSAVE: XCR0 not read", -1, vklFeatureAvx, kEcxAll & ~kEcxOsxsave, kEdxSse2, 0x7, 5, false },
        { "no AVX in leaf 1", -1, vklFeatureAvx, kEcxAll & ~kEcxAvx, kEdxSse2, 0x7, 5, false },
        { "mask without AVX bits", -1, 0, kEcxAll, kEdxSse2, 0x7, 5, false },
        { "SSE3 without SSE4.2", -1, 0, kEcxSse3, kEdxSse2, 0, 4, false },
        { "SSE2 only", -1, 0, 0, kEdxSse2, 0, 3, false },
        { "nothing", -1, 0, 0, 0, 0, 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh processor per row starts the XCR0 read count at zero.
        FakeProcessor processor;
        processor.leaf1Ecx = c.ecx;
        processor.leaf1Edx = c.edx;
        processor.xcr0 = c.xcr0;
        EXPECT_EQ (vmrf::selectDispatchLevel (c.cap, c.featureMask, processor), c.expectedLevel);
        EXPECT_EQ (processor.xcr0Reads > 0, c.expectXcr0Read);
    }

    // Without CPUID, neither a full mask nor the absence of a cap may lift the choice above
    // generic.
    FakeProcessor noCpuid;
    noCpuid.cpuidAvailable = false;
    EXPECT_EQ (vmrf::selectDispatchLevel (-1, ~0ull, noCpuid), vmrfLevelGeneric);
}

// Expands the slot list into one comparison per operation, between the process-wide function
// pointer and the member of the same name. A single differing slot makes the result false, so a
// half-finished refill is noticed.
bool tableHolds (const vmrfOperationTable& operations)
{
    bool same = true;
#define VMRF_COMPARE_SLOT(index, name, result, parameters) \
    if (::name != operations.name)                         \
        same = false;
    VMRF_OPERATION_SLOTS (VMRF_COMPARE_SLOT)
#undef VMRF_COMPARE_SLOT
    return same;
}

TEST (VectorDispatch, StartUpFillChoosesTheBestLevelAndRepeatedCallsChangeNothing)
{
    // Taken before this test calls vmrfInitDispatch, so the comparison below shows that two
    // further uncapped calls leave the level alone.
    const int levelAfterStartUp = vmrfGetCpuLevel();
    vmrfInitDispatch (-1);
    vmrfInitDispatch (-1);

    EXPECT_EQ (vmrfGetCpuLevel(), levelAfterStartUp);

    // The expected level is worked out again from the real processor. ASSERT stops the test if the
    // mask could not be read, since the comparison would then mean nothing.
    std::uint64_t mask = 0;
    vklCpuidRegs scratch;
    ASSERT_EQ (vklGetCpuFeatures (&mask, &scratch), vklStsOk);
    EXPECT_EQ (levelAfterStartUp, vmrf::selectDispatchLevel (-1, mask, vkl::getProcessorCpuidSource()));
#if defined(__x86_64__)
    // SSE2 belongs to the x86-64 baseline, so the generic level would be wrong here. The
    // compiler's own AVX check then serves as a second opinion, and must agree in both directions.
    EXPECT_GE (levelAfterStartUp, vmrfLevelSse2);
    EXPECT_EQ (levelAfterStartUp == vmrfLevelAvx, __builtin_cpu_supports ("avx") != 0);
#endif
    EXPECT_TRUE (tableHolds (*vmrf::getOperationsForLevel (levelAfterStartUp)));
}

TEST (VectorDispatch, PerLevelSetsAreComplete)
{
    for (const int level : vmrftest::allLevels())
    {
        SCOPED_TRACE (vmrftest::levelName (level));
        const auto* operations = vmrf::getOperationsForLevel (level);
        // ASSERT rather than EXPECT, because the slot checks below dereference the pointer.
        ASSERT_NE (operations, nullptr);
#define VMRF_CHECK_FILLED(index, name, result, parameters) \
    EXPECT_NE (operations->name, nullptr) << #name;
        VMRF_OPERATION_SLOTS (VMRF_CHECK_FILLED)
#undef VMRF_CHECK_FILLED
    }
    // Level numbers have gaps: 1 and 2 lie between generic and SSE2, and 7 is past AVX. They must
    // give null, not a neighbouring set.
    EXPECT_EQ (vmrf::getOperationsForLevel (1), nullptr);
    EXPECT_EQ (vmrf::getOperationsForLevel (2), nullptr);
    EXPECT_EQ (vmrf::getOperationsForLevel (7), nullptr);
}

// Lowering the level changes the process-wide table for good, so it runs in a child process.
TEST (VectorDispatchDeathTest, LowerCapRefillsAndNothingRaisesTheLevelAgain)
{
    // The threadsafe style starts the test binary afresh for the child, which therefore begins
    // with its own start-up fill.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const auto fail = [] (const char* what) {
                // Assertions inside the child would not reach the parent, so a failure is reported
                // as text on stderr and exit code 1, which ExitedWithCode (0) rejects.
                std::fprintf (stderr, "failed: %s\n", what);
                std::exit (1);
            };
            vmrfInitDispatch (-1);
            const int best = vmrfGetCpuLevel();
            if (best >= vmrfLevelSse2)
            {
                // A processor without SSE2 has no level between its best and generic, so this part
                // is skipped there.
                vmrfInitDispatch (3);
                if (vmrfGetCpuLevel() != vmrfLevelSse2 || ! tableHolds (vmrf::getSse2Operations()))
                    fail ("cap 3 refills at SSE2");
                // Both calls would permit a higher level on a better processor, yet the level must
                // stay at SSE2: a refill only goes downwards.
                vmrfInitDispatch (-1);
                vmrfInitDispatch (6);
                if (vmrfGetCpuLevel() != vmrfLevelSse2)
                    fail ("a higher cap leaves the level alone");
            }
            vmrfInitDispatch (0);
            if (vmrfGetCpuLevel() != vmrfLevelGeneric || ! tableHolds (vmrf::getGenericOperations()))
                fail ("cap 0 refills with the generic operations");
            std::exit (0);
        },
        ::testing::ExitedWithCode (0),
        "");
}

TEST (VectorDispatch, NextPowerOfTwo)
{
    // Pairs of input and result. Powers of two map to themselves, others round up, and 1 << 30 is
    // the largest power of two a 32-bit int can hold.
    const int cases[][2] = { { 1, 1 }, { 2, 2 }, { 3, 4 }, { 4, 4 }, { 5, 8 }, { 7, 8 }, { 1024, 1024 }, { 1025, 2048 }, { 65535, 65536 }, { (1 << 29) + 1, 1 << 30 }, { 1 << 30, 1 << 30 } };
    for (const auto& c : cases)
        EXPECT_EQ (vmrfNextPowerOf2 (c[0]), c[1]) << c[0];
}

TEST (VectorAllocation, BlocksHonourEveryAlignmentAndAreWritable)
{
    for (const int alignment : { 8, 16, 32, 64 })
    {
        for (const int bytes : { 0, 1, 4, 31, 32, 33, 4096, 100003 })
        {
            // A request for 0 bytes must also return a real, aligned block that can be freed.
            auto* block = static_cast<unsigned char*> (vmrfMalloc (bytes, alignment));
            ASSERT_NE (block, nullptr);
            EXPECT_TRUE (isAlignedTo (block, static_cast<std::size_t> (alignment))) << alignment << " " << bytes;
            std::memset (block, 0xAB, static_cast<std::size_t> (bytes));
            vmrfFree (block);
        }
    }
}

TEST (VectorAllocation, ReallocationKeepsContentsAndAlignment)
{
    for (const int alignment : { 8, 16, 32 })
    {
        auto* block = static_cast<unsigned char*> (vmrfMalloc (100, alignment));
        for (int i = 0; i < 100; ++i)
            block[i] = static_cast<unsigned char> (i);

        // The returned pointer replaces the old one, since the block may have moved. Growing from
        // 100 to 5000 bytes must keep the first 100.
        block = static_cast<unsigned char*> (vmrfRealloc (block, 5000, alignment));
        ASSERT_TRUE (isAlignedTo (block, static_cast<std::size_t> (alignment)));
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (block[i], i);
        std::memset (block + 100, 0, 4900);

        // After shrinking, only the first 40 bytes still belong to the block, so only those are
        // compared.
        block = static_cast<unsigned char*> (vmrfRealloc (block, 40, alignment));
        ASSERT_TRUE (isAlignedTo (block, static_cast<std::size_t> (alignment)));
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ (block[i], i);
        vmrfFree (block);
    }

    // Reallocating null acts as a plain allocation.
    void* fresh = vmrfRealloc (nullptr, 64, 32);
    EXPECT_TRUE (isAlignedTo (fresh, 32));
    vmrfFree (fresh);
}

TEST (VectorAllocation, ImpossibleRequestsThrowAndLeaveBlocksAlone)
{
    // Freeing null must do nothing.
    vmrfFree (nullptr);

    // Negative sizes throw, and so do alignments that are not positive powers of two: 24, 0 and
    // -16.
    EXPECT_THROW (vmrfMalloc (-1, 32), std::bad_alloc);
    EXPECT_THROW (vmrfMalloc (INT_MIN, 8), std::bad_alloc);
    EXPECT_THROW (vmrfMalloc (64, 24), std::bad_alloc);
    EXPECT_THROW (vmrfMalloc (64, 0), std::bad_alloc);
    EXPECT_THROW (vmrfMalloc (64, -16), std::bad_alloc);

    auto* block = static_cast<unsigned char*> (vmrfMalloc (16, 16));
    std::memset (block, 7, 16);
    // A failed reallocation must neither free nor alter the old block, so the caller still owns it
    // and has to free it.
    EXPECT_THROW (vmrfRealloc (block, -5, 16), std::bad_alloc);
    EXPECT_EQ (block[15], 7); // the old block is still ours
    vmrfFree (block);
}
} // namespace
