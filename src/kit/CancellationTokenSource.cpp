/*
 * Forwards the owner's calls to state shared with its tokens, which stays alive until the last
 * holder lets go. A restart runs in order: cancel, wait for the tokens, reset, then hand out new
 * ones.
 */
#include "kit/CancellationTokenSource.h"

namespace velmora
{
CancellationTokenSource::CancellationTokenSource()
    : context (std::make_shared<detail::CancellationTokenSourceContext>())
{
}

CancellationTokenSource::~CancellationTokenSource()
{
    // A job that outlives its owner must stop rather than carry on for nobody.
    context->cancel();
}

bool CancellationTokenSource::cancel() noexcept
{
    return context->cancel();
}

bool CancellationTokenSource::isCancellationRequested() const noexcept
{
    return context->isCancelled();
}

CancellationToken CancellationTokenSource::getToken() noexcept
{
    // The constructor counts the token, so a wait started afterwards includes it.
    return CancellationToken (context);
}

int CancellationTokenSource::getNumTokensOut() const noexcept
{
    return context->getTokenCount();
}

bool CancellationTokenSource::waitUntilTokensReleased (int timeoutMs)
{
    return context->waitUntilAllReleased (timeoutMs);
}

void CancellationTokenSource::reset() noexcept
{
    context->clearCancellation();
}
} // namespace velmora
