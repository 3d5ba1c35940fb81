/*
 * Implements the token side of cooperative cancellation: an atomic flag that jobs poll and a count
 * of tokens that an owner can wait on. Every token tied to a context adds one on construction or
 * copy and gives it back on release, while a move leaves the count alone. Cancelling only sets the
 * flag; it neither wakes a waiter nor interrupts a job.
 */
#include "kit/CancellationToken.h"

#include <chrono>

namespace velmora
{
namespace detail
{
bool CancellationTokenSourceContext::cancel() noexcept
{
    return cancelled.exchange (true);
}

void CancellationTokenSourceContext::clearCancellation() noexcept
{
    cancelled.exchange (false);
}

void CancellationTokenSourceContext::acquireToken() noexcept
{
    const std::lock_guard<std::mutex> lock (releaseMutex);
    tokenCount.fetch_add (1);
}

void CancellationTokenSourceContext::releaseToken() noexcept
{
    bool wasLast = false;
    {
        const std::lock_guard<std::mutex> lock (releaseMutex);
        wasLast = tokenCount.fetch_sub (1) <= 1;
    }

    // Notifies after unlocking, so a woken waiter need not block on the mutex. The caller's shared
    // pointer keeps this object alive meanwhile.
    if (wasLast)
        allReleased.notify_all();
}

bool CancellationTokenSourceContext::waitUntilAllReleased (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (releaseMutex);
    // Checked before sleeping and after each wake-up, so spurious wakes are harmless and a zero
    // count returns at once.
    const auto noneOut = [this] { return tokenCount.load() <= 0; };

    if (timeoutMs < 0)
    {
        allReleased.wait (lock, noneOut);
        return true;
    }

    return allReleased.wait_for (lock, std::chrono::milliseconds (timeoutMs), noneOut);
}
} // namespace detail

//==============================================================================
CancellationToken::CancellationToken (std::shared_ptr<detail::CancellationTokenSourceContext> sharedContext) noexcept
    : context (std::move (sharedContext))
{
    if (context != nullptr)
        context->acquireToken();
}

CancellationToken::CancellationToken (const CancellationToken& other) noexcept
    : CancellationToken (other.context)
{
}

CancellationToken& CancellationToken::operator= (const CancellationToken& other) noexcept
{
    // On self-assignment, release would empty the very context about to be copied.
    if (this != &other)
    {
        release();
        context = other.context;

        if (context != nullptr)
            context->acquireToken();
    }

    return *this;
}

CancellationToken& CancellationToken::operator= (CancellationToken&& other) noexcept
{
    if (this != &other)
    {
        release();
        context = std::move (other.context);
        other.context = nullptr;
    }

    return *this;
}

CancellationToken::~CancellationToken()
{
    release();
}

void CancellationToken::release() noexcept
{
    if (context != nullptr)
    {
        // Must precede dropping the pointer, which may delete the context.
        context->releaseToken();
        context = nullptr;
    }
}

bool CancellationToken::isCancellationRequested() const noexcept
{
    return context != nullptr && context->isCancelled();
}
} // namespace velmora
