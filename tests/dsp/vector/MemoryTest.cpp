// The kernel library's own aligned blocks and the aligned allocate/reallocate/free layer.

#include "dsp/vector/AlignedMemory.h"
#include "dsp/vector/kernels/VklMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <malloc.h>

namespace
{
std::uintptr_t addressOf (const void* p) { return reinterpret_cast<std::uintptr_t> (p); }

TEST (VklMemory, RejectsNonPositiveSizes)
{
    // Zero and negative sizes must come back as null, not as a tiny block, so a caller can treat
    // null as the single failure signal.
    EXPECT_EQ (vklMalloc (0), nullptr);
    EXPECT_EQ (vklMalloc (-5), nullptr);
    vklFree (nullptr); // does nothing
}

TEST (VklMemory, BlocksAre32ByteAlignedAndReleaseTheRuntimeBlock)
{
    // 31, 32 and 33 straddle the alignment itself, and the odd sizes show that a request needs no
    // rounding by the caller.
    for (int bytes : { 1, 3, 31, 32, 33, 1000, 4096, 65537 })
    {
        SCOPED_TRACE (bytes);
        auto* block = static_cast<unsigned char*> (vklMalloc (bytes));
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (addressOf (block) % 32, 0u);

        // The runtime block lies 8 to 39 bytes below and is large enough for bytes + 40.
        void* raw = nullptr;
        // The pointer the runtime allocator returned sits in the 8 bytes just below the aligned
        // block. It is copied out with memcpy, and all checks on it must run before vklFree
        // releases that memory.
        std::memcpy (&raw, block - 8, sizeof (raw));
        const auto distance = addressOf (block) - addressOf (raw);
        EXPECT_GE (distance, 8u);
        EXPECT_LE (distance, 39u);
        // malloc_usable_size needs the exact start of a malloc block and may report more than was
        // requested, hence the lower bound. At the largest distance of 39, bytes + 40 still covers
        // the whole user area.
        EXPECT_GE (malloc_usable_size (raw), static_cast<std::size_t> (bytes) + 40u);

        std::memset (block, 0xAB, static_cast<std::size_t> (bytes)); // every byte is usable
        vklFree (block);
    }
}

TEST (VklAlignedMemory, AllocatesAtEveryPowerOfTwoAlignment)
{
    for (std::size_t alignment : { 1u, 2u, 4u, 8u, 16u, 32u, 64u, 4096u })
    {
        SCOPED_TRACE (alignment);
        // 100 is not a multiple of 8 or of any larger alignment listed, so the size need not be a
        // multiple of the alignment.
        void* block = velmora::allocateAligned (100, alignment);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (addressOf (block) % alignment, 0u);
        std::memset (block, 1, 100);
        velmora::freeAligned (block);
    }
    velmora::freeAligned (nullptr);
}

TEST (VklAlignedMemory, RejectsAlignmentsThatAreNotPowersOfTwo)
{
    EXPECT_EQ (velmora::allocateAligned (16, 0), nullptr);
    EXPECT_EQ (velmora::allocateAligned (16, 24), nullptr);
    // This size is 2^64 - 8 where size_t has 64 bits. Adding even the 32 for alignment would wrap
    // to 24, so the request must be refused before any such sum is used.
    EXPECT_EQ (velmora::allocateAligned (static_cast<std::size_t> (-8), 32), nullptr);
}

TEST (VklAlignedMemory, ReallocationKeepsContentsAndAlignment)
{
    struct Step
    {
        std::size_t bytes;
        std::size_t alignment;
    };
    // The steps grow, shrink and change alignment. The bytes checked at each step are 16, 40, 12,
    // 12 and 64, the smaller of the old and new sizes.
    const Step steps[] = { { 40, 32 }, { 4000, 32 }, { 12, 16 }, { 100000, 8 }, { 64, 32 } };

    auto* block = static_cast<unsigned char*> (velmora::reallocateAligned (nullptr, 16, 32));
    ASSERT_NE (block, nullptr);
    for (std::size_t i = 0; i < 16; ++i)
        block[i] = static_cast<unsigned char> (i + 1);
    std::size_t filled = 16;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.bytes);
        auto* resized = static_cast<unsigned char*> (velmora::reallocateAligned (block, step.bytes, step.alignment));
        ASSERT_NE (resized, nullptr);
        EXPECT_EQ (addressOf (resized) % step.alignment, 0u);

        const std::size_t kept = std::min (filled, step.bytes);
        for (std::size_t i = 0; i < kept; ++i)
            ASSERT_EQ (resized[i], static_cast<unsigned char> (i + 1)) << "byte " << i;
        for (std::size_t i = kept; i < step.bytes; ++i)
            resized[i] = static_cast<unsigned char> (i + 1);
        filled = step.bytes;
        // After a successful resize the old pointer must not be used again, so the loop carries on
        // with the new one.
        block = resized;
    }

    // A failed resize leaves the old block alone.
    EXPECT_EQ (velmora::reallocateAligned (block, 64, 3), nullptr);
    // The old block still belongs to the caller after the failure, which is why it is read here
    // and then freed.
    EXPECT_EQ (block[0], 1u);
    velmora::freeAligned (block);
}
} // namespace
