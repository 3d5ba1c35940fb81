/*
 * Over-allocates with malloc and saves the original pointer just below the aligned block, where
 * the release finds it again.
 */
#include "dsp/vector/kernels/VklMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

void* vklMalloc (int bytes)
{
    if (bytes <= 0)
        return nullptr;

    // size_t arithmetic: bytes + 40 must not wrap for counts near INT_MAX.
    void* raw = std::malloc (static_cast<std::size_t> (bytes) + 40u);
    if (raw == nullptr)
        return nullptr;

    const auto rawAddress = reinterpret_cast<std::uintptr_t> (raw);
    // 39 is 8 bytes for the saved pointer plus 31 to round up: 0x1010 gives 0x1020, 0x1020 gives
    // 0x1040.
    const auto alignedAddress = (rawAddress + 39u) & ~static_cast<std::uintptr_t> (31);
    auto* block = reinterpret_cast<unsigned char*> (alignedAddress);
    std::memcpy (block - sizeof (void*), &raw, sizeof (void*));
    return block;
}

void vklFree (void* block)
{
    if (block == nullptr)
        return;

    void* raw = nullptr;
    // free accepts only malloc's own address, not the aligned one.
    std::memcpy (&raw, static_cast<unsigned char*> (block) - sizeof (void*), sizeof (void*));
    std::free (raw);
}
