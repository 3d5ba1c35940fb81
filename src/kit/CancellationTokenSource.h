#pragma once

#include "kit/CancellationToken.h"

namespace velmora
{
/** The owner's side of cooperative cancellation. The owner hands each background job a token from
    `getToken`; to stop or restart the work it calls `cancel`, then `waitUntilTokensReleased`, then
    `reset`, and only then hands out new tokens. Destroying the source cancels the tokens still out.
    [owner's thread, usually the message thread; `cancel` and `isCancellationRequested` from any thread] */
class CancellationTokenSource
{
public:
    /** A source that is not cancelled and has no tokens out. Allocates the shared state. */
    CancellationTokenSource();

    /** Cancels the tokens still out (they read cancelled from now on) and lets go of the shared state. */
    ~CancellationTokenSource();

    CancellationTokenSource (const CancellationTokenSource&) = delete;
    CancellationTokenSource& operator= (const CancellationTokenSource&) = delete;

    /** Requests cancellation. Returns true when it had been requested already. [any thread] */
    bool cancel() noexcept;

    /** True once `cancel` has been called and `reset` has not been called since. [any thread] */
    bool isCancellationRequested() const noexcept;

    /** A new token for one job, counted until it (and each of its copies) is destroyed. */
    CancellationToken getToken() noexcept;

    /** Number of tokens out at this moment. [any thread] */
    int getNumTokensOut() const noexcept;

    /** Blocks the calling thread until every token handed out has been released; returns at once
        when none is out. With a non-negative `timeoutMs` gives up after that many milliseconds.
        Returns true when no token is out. Never call it from a thread that a job holding a token
        waits for. */
    bool waitUntilTokensReleased (int timeoutMs = -1);

    /** Clears the cancellation request so that new tokens read not cancelled. Tokens still out stay
        counted, so `waitUntilTokensReleased` keeps waiting for them; owners wait before they reset. */
    void reset() noexcept;

private:
    std::shared_ptr<detail::CancellationTokenSourceContext> context;
};
} // namespace velmora
