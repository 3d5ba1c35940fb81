#pragma once

#include <exception>

namespace velmora
{
/** The failure of an analysis-library call as the processors report it: carries no message of its own;
    the caller shows its own text for the operation that failed. [any thread] */
class AnalysisStatusError : public std::exception
{
public:
    const char* what() const noexcept override;
};

/** Throws AnalysisStatusError when `status` is not 0. [any thread] */
void throwIfError (int status);

/** Throws AnalysisStatusError when `condition` is false. [any thread] */
void throwIfFalse (bool condition);
} // namespace velmora
