/*
 * Turns failed statuses and conditions into one exception type whose fixed text carries no status
 * value.
 */
#include "processors/ThrowIfError.h"

namespace velmora
{
const char* AnalysisStatusError::what() const noexcept
{
    return "analysis library status";
}

void throwIfError (int status)
{
    if (status != 0)
        throw AnalysisStatusError();
}

void throwIfFalse (bool condition)
{
    if (! condition)
        throw AnalysisStatusError();
}
} // namespace velmora
