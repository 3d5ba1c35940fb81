#include "SleepGuard.h"

#include <dlfcn.h>
#include <time.h>

namespace
{
// Plain thread-local counter: constant-initialised, so counting works during static initialisation.
thread_local std::size_t sleepsOnThisThread = 0;

using SleepFunction = int (*) (const timespec*, timespec*);

SleepFunction findLibrarySleep() noexcept
{
    // The next definition after this executable's: the C library's.
    return reinterpret_cast<SleepFunction> (::dlsym (RTLD_NEXT, "nanosleep"));
}
} // namespace

namespace lirado::test
{
SleepGuard::SleepGuard() noexcept : countAtStart (sleepsOnThisThread) {}

SleepGuard::~SleepGuard() = default;

std::size_t SleepGuard::getSleepCount() const noexcept { return sleepsOnThisThread - countAtStart; }
} // namespace lirado::test

extern "C" int nanosleep (const timespec* duration, timespec* remaining)
{
    static const SleepFunction librarySleep = findLibrarySleep();
    ++sleepsOnThisThread;
    return librarySleep (duration, remaining);
}
