/*
 * Over-allocates with malloc, rounds the address up and records the malloc pointer and size just
 * below the result. Resizing and freeing step back to that record, so they accept only null or
 * pointers obtained here.
 */
#include "dsp/vector/AlignedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velmora
{
namespace
{
struct BlockHeader
{
    void* rawBlock;
    std::size_t usableBytes;
};

constexpr bool isPowerOfTwo (std::size_t value) noexcept { return value != 0 && (value & (value - 1)) == 0; }

BlockHeader* headerOf (void* block) noexcept
{
    return reinterpret_cast<BlockHeader*> (static_cast<unsigned char*> (block) - sizeof (BlockHeader));
}
} // namespace

void* allocateAligned (std::size_t bytes, std::size_t alignment) noexcept
{
    if (! isPowerOfTwo (alignment))
        return nullptr;

    // The header sits directly below the block, so the block's address must suit BlockHeader as
    // well.
    if (alignment < alignof (BlockHeader))
        alignment = alignof (BlockHeader);

    const std::size_t overhead = sizeof (BlockHeader) + alignment - 1;
    // Otherwise the sum could wrap around and yield a block far too small.
    if (bytes > std::numeric_limits<std::size_t>::max() - overhead)
        return nullptr;

    void* raw = std::malloc (bytes + overhead);
    if (raw == nullptr)
        return nullptr;

    const auto firstFree = reinterpret_cast<std::uintptr_t> (raw) + sizeof (BlockHeader);
    // With a 16-byte header, alignment 32 and raw at 1024, firstFree is 1040 and rounds up to
    // 1056.
    const auto aligned = (firstFree + alignment - 1) & ~static_cast<std::uintptr_t> (alignment - 1);
    void* block = reinterpret_cast<void*> (aligned);
    *headerOf (block) = BlockHeader { raw, bytes };
    return block;
}

void* reallocateAligned (void* block, std::size_t bytes, std::size_t alignment) noexcept
{
    if (block == nullptr)
        return allocateAligned (bytes, alignment);

    void* resized = allocateAligned (bytes, alignment);
    if (resized == nullptr)
        return nullptr;

    // The copy is bounded by both sizes, and the old block is freed only after its contents have
    // moved.
    const auto oldBytes = headerOf (block)->usableBytes;
    std::memcpy (resized, block, oldBytes < bytes ? oldBytes : bytes);
    freeAligned (block);
    return resized;
}

void freeAligned (void* block) noexcept
{
    if (block != nullptr)
        std::free (headerOf (block)->rawBlock);
}
} // namespace velmora
