#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace velmora
{
namespace detail
{
/** State shared by one CancellationTokenSource and every token it has handed out. Deleted when the
    last source or token lets go of it. [any thread] */
class CancellationTokenSourceContext
{
public:
    /** Sets the cancelled flag and returns its previous value. [any thread] */
    bool cancel() noexcept;

    /** Clears the cancelled flag; tokens that are still out keep being counted. [any thread] */
    void clearCancellation() noexcept;

    /** True once cancellation has been requested (and not cleared since). [any thread] */
    bool isCancelled() const noexcept { return cancelled.load(); }

    /** Counts one more token out. [any thread] */
    void acquireToken() noexcept;

    /** Counts one token back in and wakes the waiters when it was the last. [any thread] */
    void releaseToken() noexcept;

    /** Number of tokens out. [any thread] */
    int getTokenCount() const noexcept { return tokenCount.load(); }

    /** Blocks until no token is out, or until `timeoutMs` milliseconds have passed (a negative
        value waits without limit). Returns true when no token is out. [any thread] */
    bool waitUntilAllReleased (int timeoutMs);

private:
    std::atomic<bool> cancelled { false };
    std::atomic<int> tokenCount { 0 };

    // The count changes under this mutex so that a release racing with a new token can never
    // wake a waiter while a token is out.
    std::mutex releaseMutex;
    std::condition_variable allReleased;
};
} // namespace detail

/** A background job's view of its owner's cancellation request. A job polls
    `isCancellationRequested` between steps and returns early when it reads true; destroying the
    token tells the owner that the job has let go of it. Each copy counts as one token held, so a
    token may be captured by value in a callable. An empty (default-constructed) token never reads
    cancelled. [any thread; copying and destroying do not allocate] */
class CancellationToken
{
public:
    /** An empty token: not tied to any source, never cancelled. */
    CancellationToken() = default;

    /** Another token of the same source, counted separately. */
    CancellationToken (const CancellationToken& other) noexcept;

    /** Takes over `other`'s place in the count; `other` becomes empty. */
    CancellationToken (CancellationToken&& other) noexcept = default;

    CancellationToken& operator= (const CancellationToken& other) noexcept;
    CancellationToken& operator= (CancellationToken&& other) noexcept;

    /** Releases the token (wakes the owner when it was the last one out). */
    ~CancellationToken();

    /** True when the source has been cancelled or destroyed; false for an empty token. */
    bool isCancellationRequested() const noexcept;

    /** True when this token is tied to a source. */
    bool isEmpty() const noexcept { return context == nullptr; }

private:
    friend class CancellationTokenSource;
    explicit CancellationToken (std::shared_ptr<detail::CancellationTokenSourceContext> sharedContext) noexcept;
    void release() noexcept;

    std::shared_ptr<detail::CancellationTokenSourceContext> context;
};
} // namespace velmora
