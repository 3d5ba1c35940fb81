#pragma once

#include <exception>
#include <string>

namespace velmora::MusicTheory
{
/** Base of every exception the music-theory library throws. Holds an English message built once when the
    exception is made; `what` returns it. [any thread] Allocates the message. */
class Exception : public std::exception
{
public:
    /** Makes an exception carrying `messageText` as it is. */
    explicit Exception (std::string messageText);

    /** The message given at construction. */
    const char* what() const noexcept override;

private:
    std::string message;
};

/** An argument failed a check. Message: "Argument '<name>' was invalid. <detail>", or without arguments
    "One or more argument was invalid.". */
class InvalidArgumentException : public Exception
{
public:
    /** "One or more argument was invalid." */
    InvalidArgumentException();

    /** "Argument '" + argumentName + "' was invalid. " + detail */
    InvalidArgumentException (const std::string& argumentName, const std::string& detail);
};

/** An argument lay outside its range. Message: "Argument '<name>' was out of range. <detail>" (the library
    always passes an empty detail, so the text ends with a blank). */
class OutOfRangeException : public Exception
{
public:
    /** "Argument '" + argumentName + "' was out of range. " + detail */
    explicit OutOfRangeException (const std::string& argumentName, const std::string& detail = {});
};

/** An operation is not defined for the value it was called on; the message is the text passed in. */
class InvalidOperationException : public Exception
{
public:
    /** Carries `messageText` unchanged. */
    explicit InvalidOperationException (std::string messageText);
};

/** A value broke an invariant that its own constructor guards; the message is the text passed in. */
class InternalErrorException : public Exception
{
public:
    /** Carries `messageText` unchanged. */
    explicit InternalErrorException (std::string messageText = {});
};
} // namespace velmora::MusicTheory
