/*
 * Each constructor composes its full message and hands it to the base class, which stores it, so
 * `what` has nothing to build and cannot fail.
 */
#include "musictheory/Exceptions.h"

#include <utility>

namespace velmora::MusicTheory
{
Exception::Exception (std::string messageText) : message (std::move (messageText)) {}

// The pointer leads into this object's own string, so it must not be used after the exception is
// destroyed.
const char* Exception::what() const noexcept { return message.c_str(); }

InvalidArgumentException::InvalidArgumentException() : Exception ("One or more argument was invalid.") {}

InvalidArgumentException::InvalidArgumentException (const std::string& argumentName, const std::string& detail)
    : Exception ("Argument '" + argumentName + "' was invalid. " + detail)
{
}

OutOfRangeException::OutOfRangeException (const std::string& argumentName, const std::string& detail)
    : Exception ("Argument '" + argumentName + "' was out of range. " + detail)
{
}

InvalidOperationException::InvalidOperationException (std::string messageText) : Exception (std::move (messageText)) {}

InternalErrorException::InternalErrorException (std::string messageText) : Exception (std::move (messageText)) {}
} // namespace velmora::MusicTheory
