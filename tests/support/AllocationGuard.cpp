/*
 * Replaces the global allocation functions of the program: each form of operator new shown here
 * adds to a thread-local counter and takes its memory from malloc or aligned_alloc, and each
 * operator delete gives it back with free. A guard only remembers the counter's value at its start
 * and later subtracts it, so nothing is reset and guards do not disturb each other. The count must
 * be read on the thread that made the guard, since any other thread has a counter of its own.
 */
#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
// Plain thread-local counter: constant-initialised, so counting works during static initialisation.
thread_local std::size_t allocationsOnThisThread = 0;

void* allocateCounted (std::size_t sizeInBytes)
{
    // Counted before the memory is requested, so a request that ends in bad_alloc counts as well.
    ++allocationsOnThisThread;
    // malloc (0) may return null, which would be taken for a lack of memory below.
    if (sizeInBytes == 0)
        sizeInBytes = 1;
    if (void* p = std::malloc (sizeInBytes))
        return p;
    throw std::bad_alloc();
}

void* allocateCountedAligned (std::size_t sizeInBytes, std::align_val_t alignment)
{
    ++allocationsOnThisThread;
    auto align = static_cast<std::size_t> (alignment);
    if (align < sizeof (void*))
        align = sizeof (void*);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const auto rounded = ((sizeInBytes + align - 1) / align) * align;
    // 100 bytes at alignment 64 become (163 / 64) * 64 = 128; 0 bytes round to 0 and take one
    // whole alignment instead.
    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace lirado::test
{
std::size_t getThreadAllocationCount() noexcept { return allocationsOnThisThread; }

AllocationGuard::AllocationGuard() noexcept : countAtStart (allocationsOnThisThread) {}

AllocationGuard::~AllocationGuard() = default;

std::size_t AllocationGuard::getAllocationCount() const noexcept
{
    return allocationsOnThisThread - countAtStart;
}
} // namespace lirado::test

void* operator new (std::size_t n) { return allocateCounted (n); }
void* operator new[] (std::size_t n) { return allocateCounted (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so failure becomes null
    // here.
    try { return allocateCounted (n); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    try { return allocateCounted (n); } catch (...) { return nullptr; }
}
void* operator new (std::size_t n, std::align_val_t a) { return allocateCountedAligned (n, a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocateCountedAligned (n, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
