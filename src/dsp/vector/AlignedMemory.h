#pragma once

#include <cstddef>

namespace velmora
{
/** Aligned allocate, reallocate and free over the standard malloc, for the vector layer's allocation
    functions. glibc offers aligned allocation but no aligned reallocation, so every block carries a small
    header (the malloc pointer and the usable size) just below its aligned address.

    `alignment` must be a power of two; anything else, and a failed malloc, gives null. Alignments below
    that of malloc's header are raised to it. [any thread] Allocates. */
void* allocateAligned (std::size_t bytes, std::size_t alignment) noexcept;

/** Resizes a block of allocateAligned or reallocateAligned: a new block aligned to `alignment` with the
    contents up to the smaller of the two sizes; the old block is freed. A null `block` allocates. Returns
    null, leaving the old block untouched, when the allocation fails or `alignment` is not a power of two.
    [any thread] Allocates. */
void* reallocateAligned (void* block, std::size_t bytes, std::size_t alignment) noexcept;

/** Frees a block of allocateAligned or reallocateAligned; null does nothing. [any thread] */
void freeAligned (void* block) noexcept;
} // namespace velmora
