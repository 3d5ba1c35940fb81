/*
 * Picks the instruction-set level for the process, copies that level's operations into the global
 * function pointers, and provides the aligned memory functions beside them. vmrfInitDispatch
 * controls the fill: the first call goes through a once flag, and a later call with a lower cap
 * refills under a mutex. fillTable asks the processor for its features, lets selectDispatchLevel
 * choose, installs the set and then publishes the level. The pointers themselves are plain
 * variables, so a caller must have the first fill behind it before using a slot.
 */
#include "dsp/vector/VectorOperations.h"

#include "dsp/vector/AlignedMemory.h"
#include "dsp/vector/VectorOperationLevels.h"
#include "dsp/vector/kernels/VklCpu.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

// Null is a constant initialiser, so it is in place before any dynamic initialiser runs. A fill
// requested early by another translation unit is therefore not overwritten later.
#define VMRF_DEFINE_GLOBAL_SLOT(index, name, result, parameters) result (*name) parameters = nullptr;
VMRF_OPERATION_SLOTS (VMRF_DEFINE_GLOBAL_SLOT)
#undef VMRF_DEFINE_GLOBAL_SLOT

namespace
{
std::once_flag firstFillFlag;
std::mutex refillMutex;
std::atomic<bool> tableInitialised { false };
std::atomic<int> dispatchLevel { vmrfLevelNotInitialised };

void installOperations (const vmrfOperationTable& operations) noexcept
{
// The leading :: selects the global pointer, while operations.name is the member of the same name
// in the set.
#define VMRF_INSTALL_SLOT(index, name, result, parameters) ::name = operations.name;
    VMRF_OPERATION_SLOTS (VMRF_INSTALL_SLOT)
#undef VMRF_INSTALL_SLOT
}

void fillTable (int cap) noexcept
{
    std::uint64_t featureMask = 0; // cleared: the kernel library reads it as a request tag first
    vklCpuidRegs scratch;
    // With an empty mask AVX is ruled out, but the CPUID bits can still select an SSE level.
    if (vklGetCpuFeatures (&featureMask, &scratch) != vklStsOk)
        featureMask = 0;

    const int level = vmrf::selectDispatchLevel (cap, featureMask, vkl::getProcessorCpuidSource());
    const vmrfOperationTable* operations = vmrf::getOperationsForLevel (level);
    installOperations (operations != nullptr ? *operations : vmrf::getGenericOperations());
    // Both release stores follow the pointer writes, so a thread that sees tableInitialised set
    // through an acquire load also sees the complete table.
    dispatchLevel.store (operations != nullptr ? level : vmrfLevelGeneric, std::memory_order_release);
    tableInitialised.store (true, std::memory_order_release);
}

// Every signal-processing translation unit that uses the table at static-initialisation time asks for
// the fill first; this one makes sure the table is complete before main() even if nobody else does.
const bool filledAtStartUp = [] {
    vmrfInitDispatch (-1);
    return true;
}();
} // namespace

void vmrfInitDispatch (int maxLevel)
{
    const int cap = maxLevel < 0 ? vmrfLevelAvx : maxLevel;

    // A level already at or below the cap needs no work: at level 3 a cap of 6 returns here, so
    // the level is never raised again. At level 6 a cap of 4 goes on to the refill.
    if (tableInitialised.load (std::memory_order_acquire) && dispatchLevel.load (std::memory_order_acquire) <= cap)
        return;

    bool filledNow = false;
    // Threads that arrive during the first fill wait here until it is complete. Their own cap may
    // be lower than the one used, hence the check that follows.
    std::call_once (firstFillFlag, [cap, &filledNow] {
        fillTable (cap);
        filledNow = true;
    });
    if (filledNow)
        return;

    const std::lock_guard<std::mutex> lock (refillMutex);
    // Tested again under the lock, because another thread may have lowered the level in the
    // meantime.
    if (dispatchLevel.load (std::memory_order_acquire) > cap)
        fillTable (cap);
}

int vmrfGetCpuLevel()
{
    return dispatchLevel.load (std::memory_order_acquire);
}

namespace
{
// The interface takes int sizes. A negative size or alignment could only come from an overflowed
// computation; it is refused like a failed allocation instead of being widened into a huge request.
void refuseNegative (int bytes, int alignment)
{
    if (bytes < 0 || alignment <= 0)
        throw std::bad_alloc();
}
} // namespace

void* vmrfMalloc (int bytes, int alignment)
{
    refuseNegative (bytes, alignment);
    void* block = velmora::allocateAligned (static_cast<std::size_t> (bytes), static_cast<std::size_t> (alignment));
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* vmrfRealloc (void* block, int bytes, int alignment)
{
    refuseNegative (bytes, alignment);
    void* resized = velmora::reallocateAligned (block, static_cast<std::size_t> (bytes), static_cast<std::size_t> (alignment));
    if (resized == nullptr)
        throw std::bad_alloc();
    return resized;
}

void vmrfFree (void* block)
{
    velmora::freeAligned (block);
}

int vmrfNextPowerOf2 (int n)
{
    int significantBits = 0;
    // Counts the bits up to the highest set one: 5 has three, so lowerPower is 4 and the result 8;
    // 8 has four, so lowerPower is 8 and is returned itself. The limit of 31 keeps the shift
    // within the width of int.
    while (significantBits < 31 && (n >> significantBits) != 0)
        ++significantBits;

    if (significantBits == 0)
        return 1;

    const int lowerPower = 1 << (significantBits - 1);
    return n == lowerPower ? lowerPower : lowerPower << 1;
}

namespace vmrf
{
std::size_t getAlignmentForLevel (int level) noexcept
{
    switch (level)
    {
        case vmrfLevelAvx:
            return 32;
        case vmrfLevelSse4:
        case vmrfLevelSse3:
        case vmrfLevelSse2:
            return 16;
        default:
            return 8;
    }
}

const vmrfOperationTable* getOperationsForLevel (int level) noexcept
{
    switch (level)
    {
        case vmrfLevelGeneric:
            return &getGenericOperations();
        case vmrfLevelSse2:
            return &getSse2Operations();
        case vmrfLevelSse3:
            return &getSse3Operations();
        case vmrfLevelSse4:
            return &getSse4Operations();
        case vmrfLevelAvx:
            return &getAvxOperations();
        default:
            return nullptr;
    }
}

int selectDispatchLevel (int cap, std::uint64_t featureMask, const vkl::CpuidSource& source) noexcept
{
    if (cap < 0)
        cap = vmrfLevelAvx;

    if (! source.hasCpuid())
        return vmrfLevelGeneric;

    const vklCpuidRegs leaf1 = source.cpuid (1, 0);
    const auto ecxBit = [&leaf1] (int bit) { return ((leaf1.ecx >> bit) & 1u) != 0; };
    const auto edxBit = [&leaf1] (int bit) { return ((leaf1.edx >> bit) & 1u) != 0; };

    // The order of the tests matters: reading XCR0 is an invalid instruction unless OSXSAVE (bit
    // 27) is set, and && stops before it.
    const bool avxOffered = (featureMask & (vklFeatureAvx | vklFeatureAvxEnabledByOs)) != 0 && ecxBit (28)
                            && ecxBit (27) && (source.readXcr0() & 0x6u) == 0x6u;

    // Tested from the highest level down, so a cap of 5 on an AVX processor with SSE4.2 gives 5,
    // and a cap of 2 gives 0.
    if (avxOffered && cap >= vmrfLevelAvx)
        return vmrfLevelAvx;
    if (ecxBit (20) && cap >= vmrfLevelSse4)
        return vmrfLevelSse4;
    if (ecxBit (0) && cap >= vmrfLevelSse3)
        return vmrfLevelSse3;
    if (edxBit (26) && cap >= vmrfLevelSse2)
        return vmrfLevelSse2;
    return vmrfLevelGeneric;
}

bool isLevelSupported (int level) noexcept
{
    if (level == vmrfLevelGeneric)
        return true;
    if (getOperationsForLevel (level) == nullptr)
        return false;

    std::uint64_t featureMask = 0;
    vklCpuidRegs scratch;
    if (vklGetCpuFeatures (&featureMask, &scratch) != vklStsOk)
        return false;
    // With the level as its own cap, the choice equals it exactly when the processor offers it:
    // asking for 4 where only SSE2 exists yields 3, hence false.
    return selectDispatchLevel (level, featureMask, vkl::getProcessorCpuidSource()) == level;
}

float* allocateFloats (int n, std::size_t alignment)
{
    // Must precede the cast, which would turn -1 into an enormous unsigned count.
    if (n < 0)
        throw std::bad_alloc();

    void* block = velmora::allocateAligned (static_cast<std::size_t> (n) * sizeof (float), alignment);
    if (block == nullptr)
        throw std::bad_alloc();
    return static_cast<float*> (block);
}

void freeFloats (float** block) noexcept
{
    if (block == nullptr)
        return;
    velmora::freeAligned (*block);
    *block = nullptr;
}
} // namespace vmrf
