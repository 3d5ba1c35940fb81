#include "LockGuard.h"

#include <dlfcn.h>
#include <pthread.h>

namespace
{
// Plain thread-local counter: constant-initialised, so counting works during static initialisation.
thread_local std::size_t locksOnThisThread = 0;

using LockFunction = int (*) (pthread_mutex_t*);

LockFunction findLibraryLock() noexcept
{
    // The next definition after this executable's: the C library's.
    return reinterpret_cast<LockFunction> (::dlsym (RTLD_NEXT, "pthread_mutex_lock"));
}
} // namespace

namespace lirado::test
{
LockGuard::LockGuard() noexcept : countAtStart (locksOnThisThread) {}

LockGuard::~LockGuard() = default;

std::size_t LockGuard::getLockCount() const noexcept { return locksOnThisThread - countAtStart; }
} // namespace lirado::test

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) __THROWNL
{
    static const LockFunction libraryLock = findLibraryLock();
    ++locksOnThisThread;
    return libraryLock (mutex);
}
