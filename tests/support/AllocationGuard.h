#pragma once

#include <cstddef>

namespace lirado::test
{
/** Counts calls to the global operator new made on the constructing thread while the guard lives.

    Linking this file replaces the global allocation functions of the test executable with counting
    versions that forward to malloc. Guards nest; each sees the allocations made during its own life.
    [any thread] Creating a guard allocates nothing. */
class AllocationGuard
{
public:
    AllocationGuard() noexcept;
    ~AllocationGuard();

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;

    /** Allocations made on this thread since the guard was created. */
    [[nodiscard]] std::size_t getAllocationCount() const noexcept;

private:
    std::size_t countAtStart;
};

/** Allocations counted on the calling thread since it started (monotonic). [any thread] */
std::size_t getThreadAllocationCount() noexcept;
} // namespace lirado::test

/** Fails the current test when `statement` allocates on the calling thread. */
#define EXPECT_NO_ALLOCATION(statement)                                                                \
    do                                                                                                 \
    {                                                                                                  \
        ::lirado::test::AllocationGuard allocationGuard_;                                              \
        statement;                                                                                     \
        EXPECT_EQ (allocationGuard_.getAllocationCount(), 0u) << "allocated in: " #statement;          \
    } while (false)
